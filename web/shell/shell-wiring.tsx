import { useBugReportForm } from "./bug-report/BugReportForm";
import { fillShellSlots, lazyPage } from "./slots";

// The shell's own pages and forms that sit in its places like any other
// subsystem's; the entry calls this before the first render.
export function wireShellModules(): void {
  fillShellSlots({ pages: { settings: lazyPage(async () => (await import("./settings/SettingsPage")).SettingsPage) }, useBugReport: useBugReportForm });
}
