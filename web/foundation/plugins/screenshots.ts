import { invoke } from "../native";

export interface ScreenshotableWindow {
  id: number;
  name: string;
  title: string;
  appName: string;
}

export const getScreenshotableWindows = () => invoke<ScreenshotableWindow[]>("plugin:screenshots|get_screenshotable_windows");
// Writes a PNG of the window into the plug-in's folder and answers its path.
export const getWindowScreenshot = (id: number) => invoke<string>("plugin:screenshots|get_window_screenshot", { id });
export const clearScreenshots = async () => void (await invoke("plugin:screenshots|clear_screenshots"));
