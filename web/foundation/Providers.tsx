import { Toast } from "@heroui/react";
import { Provider as AtomProvider } from "jotai";
import { type ReactNode, useEffect, useLayoutEffect } from "react";
import {
  syncMenuBarIconSetting,
  syncMissingIndexNotificationsSetting,
  useShowMenuBarIcon,
  useShowMissingIndexNotifications,
  useTheme,
} from "./settings";
import { appStore } from "./storage/appStore";

/** Puts the theme's class on the root element and the body, before the first paint. */
export function useThemeClass(): void {
  const theme = useTheme();
  useLayoutEffect(() => {
    const active = theme === "dark" ? "dark" : "light";
    const inactive = active === "dark" ? "light" : "dark";
    for (const element of [document.documentElement, document.body]) {
      element.classList.add(active);
      element.classList.remove(inactive);
    }
  }, [theme]);
}

function NativeSettingsSync({ children }: { children: ReactNode }) {
  useThemeClass();
  const showMenuBarIcon = useShowMenuBarIcon();
  const showMissingIndexNotifications = useShowMissingIndexNotifications();
  useEffect(() => {
    syncMenuBarIconSetting(showMenuBarIcon).catch((error: unknown) =>
      console.debug("Failed to sync menu bar icon setting:", error),
    );
  }, [showMenuBarIcon]);
  useEffect(() => {
    syncMissingIndexNotificationsSetting(showMissingIndexNotifications).catch((error: unknown) =>
      console.debug("Failed to sync missing index notifications setting:", error),
    );
  }, [showMissingIndexNotifications]);
  return (
    <>
      <Toast.Provider />
      {children}
    </>
  );
}

/** Wraps every window's interface: the shared atom store, theme, native settings and toasts. */
export function Providers({ children }: { children: ReactNode }) {
  return (
    <AtomProvider store={appStore}>
      <NativeSettingsSync>{children}</NativeSettingsSync>
    </AtomProvider>
  );
}
