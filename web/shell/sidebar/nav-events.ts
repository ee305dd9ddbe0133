import { useEffect, useRef } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { EVENT } from "../../foundation/events";
import { listen } from "../../foundation/native";
import { shellSlots } from "../slots";
import { navigateActiveTab } from "../tabs/tab-store";
import { setBadgeCount } from "../../foundation/plugins/window";

// Sent by the host, with no payload, to every window after it brought one forward.
export const TRAY_OPEN_SETTINGS = EVENT.trayOpenSettings;
export const TRAY_OPEN_BUG_REPORT = EVENT.trayOpenBugReport;
export const TRAY_OPEN_MUTATION_HISTORY = EVENT.trayOpenMutationHistory;
export const TRAY_OPEN_FIRESTORE_INDEXES = EVENT.trayOpenFirestoreIndexes;
export const TRAY_OPEN_FIRESTORE_REQUESTS = EVENT.trayOpenFirestoreRequests;
export const MENU_CHECK_FOR_UPDATES = EVENT.menuCheckForUpdates;

/** In the desktop shell, moves this window's active tab to the path whenever the event arrives. */
export function useTrayNavigation(event: string, path: string): void {
  useEffect(() => {
    if (!isDesktopShell()) return;
    return listen(event, () => navigateActiveTab(path));
  }, [event, path]);
}

export function SettingsTrayListener() {
  useTrayNavigation(TRAY_OPEN_SETTINGS, "/settings");
  return null;
}

/** Opens the bug report when the host's menu or tray asks for it, with a form of its own. */
export function BugReportHost() {
  const report = shellSlots.useBugReport();
  const open = useRef(report?.openBugReportModal);
  open.current = report?.openBugReportModal;
  useEffect(() => {
    if (!isDesktopShell()) return;
    return listen(TRAY_OPEN_BUG_REPORT, () => open.current?.());
  }, []);
  return report?.dialog ?? null;
}

/** One "app_open" per page load of a window. */
export function useAppOpenEvent(): void {
  const sent = useRef(false);
  useEffect(() => {
    if (sent.current) return;
    sent.current = true;
    shellSlots.trackEvent("app_open");
  }, []);
}

export function useDockBadge(count: number): void {
  useEffect(() => {
    if (!isDesktopShell()) return;
    setBadgeCount(count > 0 ? count : null).catch((error: unknown) => console.debug("Failed to set dock badge:", error));
  }, [count]);
}
