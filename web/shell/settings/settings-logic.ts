import { isDesktopShell } from "../../foundation/desktop";
import type { Locale } from "../../foundation/locales";
import { isPermissionGranted, requestPermission } from "../../foundation/plugins/notification";
import { IS_MAC_DESKTOP } from "../layout/use-is-fullscreen";
import { appLog } from "../../foundation/logging";

export const SETTINGS_SECTIONS = ["emulator", "live", "general", "updates"] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

// How far below the top of the scrolling area a section counts as reached.
export const SECTION_SCROLL_OFFSET_PX = 16;

export const LANGUAGE_NAMES: { code: Locale; name: string; flag: string }[] = [
  { code: "en", name: "English", flag: "🇬🇧" },
  { code: "fr", name: "Français", flag: "🇫🇷" },
  { code: "es", name: "Español", flag: "🇪🇸" },
  { code: "de", name: "Deutsch", flag: "🇩🇪" },
  { code: "pt", name: "Português", flag: "🇵🇹" },
];

/** Where the application stays reachable once its window is closed. */
export function backgroundAppLocationKey(showsTrayIcon: boolean, isMacDesktop: boolean = IS_MAC_DESKTOP): string {
  if (isMacDesktop) return showsTrayIcon ? "settings.backgroundAppLocationMenuBar" : "settings.backgroundAppLocationDock";
  return showsTrayIcon ? "settings.backgroundAppLocationSystemTray" : "settings.backgroundAppLocationTaskbar";
}

/** The last section whose top has reached the offset line; the first when none has. */
export function activeSectionAt(sectionTops: readonly number[], containerTop: number): number {
  let active = 0;
  sectionTops.forEach((top, index) => {
    if (top <= containerTop + SECTION_SCROLL_OFFSET_PX) active = index;
  });
  return active;
}

export type MissingIndexNotificationsOutcome = "enabled" | "permission-required" | "failed";

/** Turning the notifications on asks the system for permission first, inside the desktop shell. */
export async function enableMissingIndexNotifications(): Promise<MissingIndexNotificationsOutcome> {
  if (!isDesktopShell()) return "enabled";
  try {
    if (await isPermissionGranted()) return "enabled";
    return (await requestPermission()) === "granted" ? "enabled" : "permission-required";
  } catch (error) {
    appLog.error("Failed to update missing index notifications:", error);
    return "failed";
  }
}
