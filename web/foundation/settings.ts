import { useAtomValue, useSetAtom } from "jotai";
import { isDesktopShell } from "./desktop";
import { detectDefaultLocale } from "./locales";
import { invoke } from "./native";
import { atomWithLocalStorage } from "./storage/localStorageAtom";

// The user's settings, shared by every window through web local storage.
export const themeAtom = atomWithLocalStorage("theme", "dark");
export const showBadgeForDeniedRequestsAtom = atomWithLocalStorage("showBadgeForDeniedRequests", true);
export const showMenuBarIconAtom = atomWithLocalStorage("showMenuBarIcon", true);
export const showMissingIndexNotificationsAtom = atomWithLocalStorage("showMissingIndexNotifications", false);
export const hasShownHighErrorCountToastAtom = atomWithLocalStorage("hasShownHighErrorCountToast", false);
export const localeAtom = atomWithLocalStorage("locale", detectDefaultLocale());
export const sidebarWidthAtom = atomWithLocalStorage("sidebarWidth", 208);

export const useTheme = () => useAtomValue(themeAtom);
export const useSetTheme = () => useSetAtom(themeAtom);
export const useShowBadgeForDeniedRequests = () => useAtomValue(showBadgeForDeniedRequestsAtom);
export const useSetShowBadgeForDeniedRequests = () => useSetAtom(showBadgeForDeniedRequestsAtom);
export const useShowMenuBarIcon = () => useAtomValue(showMenuBarIconAtom);
export const useSetShowMenuBarIcon = () => useSetAtom(showMenuBarIconAtom);
export const useShowMissingIndexNotifications = () => useAtomValue(showMissingIndexNotificationsAtom);
export const useSetShowMissingIndexNotifications = () => useSetAtom(showMissingIndexNotificationsAtom);
export const useHasShownHighErrorCountToast = () => useAtomValue(hasShownHighErrorCountToastAtom);
export const useSetHasShownHighErrorCountToast = () => useSetAtom(hasShownHighErrorCountToastAtom);
export const useLocale = () => useAtomValue(localeAtom);
export const useSetLocale = () => useSetAtom(localeAtom);
export const useSidebarWidth = () => useAtomValue(sidebarWidthAtom);
export const useSetSidebarWidth = () => useSetAtom(sidebarWidthAtom);

// The host keeps its own copy of these two in settings.json; every window sends
// its stored value, so the web side's copy rules.
export async function syncMenuBarIconSetting(enabled: boolean): Promise<void> {
  if (!isDesktopShell()) return;
  await invoke("set_menu_bar_icon_enabled", { enabled });
}

export async function syncMissingIndexNotificationsSetting(enabled: boolean): Promise<void> {
  if (!isDesktopShell()) return;
  await invoke("set_missing_index_notifications_enabled", { enabled });
}
