// How shortcuts written in the binding notation ("mod+shift+F") are shown.

export function isMacUserAgent(userAgent: string): boolean {
  return /Mac|iPod|iPhone|iPad/.test(userAgent);
}

// The desktop host runs on Linux, whose user agent never names a Mac, so the
// user agent answers for both the desktop shell and a plain browser.
const IS_MAC = typeof navigator !== "undefined" && isMacUserAgent(navigator.userAgent);

export function formatShortcutFor(shortcut: string, isMac: boolean): string {
  if (isMac) return shortcut.replace("mod+", "⌘").replace("alt+", "⌥").replace("shift+", "⇧");
  return shortcut.replace("mod+", "Ctrl+").replace("alt+", "Alt+").replace("shift+", "Shift+");
}

export function formatShortcut(shortcut: string): string {
  return formatShortcutFor(shortcut, IS_MAC);
}

export const MOD_KEY_LABEL = IS_MAC ? "Cmd" : "Ctrl";
