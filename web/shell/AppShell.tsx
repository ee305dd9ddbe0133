import { useEffect } from "react";
import { runStorageCleanup } from "../foundation/storage/cleanup";
import { MainLayout } from "./layout/MainLayout";
import { BugReportHost, SettingsTrayListener, useAppOpenEvent } from "./sidebar/nav-events";
import { shellSlots } from "./slots";
import { UpdateHost } from "./updates/UpdateNotification";
import { installWindowDragRegions } from "../foundation/plugins/window";
import { useAdoptTabListener } from "./workspace/workspace-windows";
import { appLog } from "../foundation/logging";

/** The frame of every window's page; each window runs its own copy. */
export function AppShell() {
  useAppOpenEvent();
  useAdoptTabListener();
  useEffect(() => installWindowDragRegions(), []);
  useEffect(() => {
    runStorageCleanup().catch((error: unknown) => appLog.error("Failed to cleanup storage keys:", error));
  }, []);
  return (
    <>
      <BugReportHost />
      {shellSlots.appShellChildren.map((Child, i) => (
        <Child key={i} />
      ))}
      <SettingsTrayListener />
      <UpdateHost />
      <MainLayout />
    </>
  );
}
