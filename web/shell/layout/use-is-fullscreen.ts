import { useEffect, useState } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { isMacUserAgent } from "../../ui/widgets/shortcuts";
import { isFullscreen, onResized } from "../../foundation/plugins/window";

// The macOS window buttons sit over the tab strip unless the window is fullscreen.
export const IS_MAC_DESKTOP = isDesktopShell() && typeof navigator !== "undefined" && isMacUserAgent(navigator.userAgent);

export function useIsFullscreen(): boolean {
  const [fullscreen, setFullscreen] = useState(false);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    const read = () => {
      isFullscreen().then(
        (value) => live && setFullscreen(value),
        () => {},
      );
    };
    read();
    const unlisten = onResized(read);
    return () => {
      live = false;
      unlisten();
    };
  }, []);
  return fullscreen;
}
