// Whether the page runs inside the desktop host (which injects the command
// bridge) or in a plain browser, where native calls are skipped.
export function isDesktopShell(): boolean {
  return typeof window !== "undefined" && "__TARNEL__" in window;
}
