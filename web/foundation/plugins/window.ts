import { isDesktopShell } from "../desktop";
import { EVENT } from "../events";
import { currentWindowLabel, invoke, listen } from "../native";
import { appLog } from "../logging";

// The page side of the window plug-in as the shell uses it: this window's
// close, its close request, fullscreen state, resize events and badge. Only
// this module knows the plug-in's command and event names.

export const WINDOW_CLOSE_REQUESTED_EVENT = EVENT.windowCloseRequested;
export const WINDOW_RESIZED_EVENT = EVENT.windowResized;

export async function closeWindow(): Promise<void> {
  if (!isDesktopShell()) return;
  await invoke("plugin:window|close", { label: currentWindowLabel() });
}

// A window whose page listens for its close request closes only when the page
// says so; the handler runs first and then the window is destroyed.
export function onCloseRequested(handler: () => void | Promise<void>): () => void {
  const label = currentWindowLabel();
  return listen(WINDOW_CLOSE_REQUESTED_EVENT, () => {
    void (async () => {
      try {
        await handler();
      } finally {
        await invoke("plugin:window|destroy", { label }).catch((error: unknown) =>
          appLog.warn("Failed to close window:", error),
        );
      }
    })();
  });
}

export async function isFullscreen(): Promise<boolean> {
  if (!isDesktopShell()) return false;
  return Boolean(await invoke("plugin:window|is_fullscreen", { label: currentWindowLabel() }));
}

export function onResized(handler: () => void): () => void {
  return listen(WINDOW_RESIZED_EVENT, handler);
}

/** The window's badge: a count above 0, or none to remove it. */
export async function setBadgeCount(count: number | null): Promise<void> {
  if (!isDesktopShell()) return;
  await invoke("plugin:window|set_badge_count", { label: currentWindowLabel(), value: count });
}

// Elements marked with this attribute move the window when dragged; their
// children (tabs, buttons) do not, unless marked themselves.
export const WINDOW_DRAG_REGION_ATTRIBUTE = "data-window-drag-region";

export function installWindowDragRegions(): () => void {
  if (!isDesktopShell()) return () => {};
  const onMouseDown = (event: MouseEvent) => {
    if (event.button !== 0 || event.detail > 1) return;
    const target = event.target;
    if (!(target instanceof Element) || !target.hasAttribute(WINDOW_DRAG_REGION_ATTRIBUTE)) return;
    event.preventDefault();
    invoke("plugin:window|start_dragging", { label: currentWindowLabel() }).catch((error: unknown) =>
      console.debug("Failed to start dragging the window:", error),
    );
  };
  document.addEventListener("mousedown", onMouseDown);
  return () => document.removeEventListener("mousedown", onMouseDown);
}
