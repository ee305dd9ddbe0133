import { Provider as AtomProvider } from "jotai";
import { lazy, type ReactNode, Suspense, useEffect, useLayoutEffect, useState } from "react";
import {
  syncMenuBarIconSetting,
  syncMissingIndexNotificationsSetting,
  useShowMenuBarIcon,
  useShowMissingIndexNotifications,
  useTheme,
} from "./settings";
import { appStore } from "./storage/appStore";
import { afterNextPaint } from "./waits";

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

/**
 * False until the window's first frame has been painted; a window that paints no
 * frame while hidden turns it true a moment after its first commit instead.
 */
export function useFirstFramePainted(): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => afterNextPaint(() => setPainted(true), FIRST_FRAME_WAIT_MS), []);
  return painted;
}

const FIRST_FRAME_WAIT_MS = 500;

const ToastRegion = lazy(async () => ({ default: (await import("./toast-region")).ToastRegion }));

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
  // The toast region shows nothing until a toast is queued, and the queue keeps
  // what is queued meanwhile: its kit loads after the first frame instead of with it.
  const painted = useFirstFramePainted();
  return (
    <>
      {painted && (
        <Suspense fallback={null}>
          <ToastRegion />
        </Suspense>
      )}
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
