import { isDesktopShell } from "../desktop";
import { invoke } from "../native";

// Opens a link in the system's browser: through the opener plug-in (which
// admits only the links of its allow-list) in the desktop shell, as a new
// browser window otherwise.
export async function openUrl(url: string): Promise<void> {
  if (!isDesktopShell()) {
    window.open(url, "_blank", "noopener,noreferrer");
    return;
  }
  await invoke("plugin:opener|open_url", { url });
}

// Shows the folder that holds the file in the system's file manager.
export async function revealItemInDir(path: string): Promise<void> {
  await invoke("plugin:opener|reveal_item_in_dir", { paths: [path] });
}
