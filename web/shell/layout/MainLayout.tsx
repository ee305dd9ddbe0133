import { cn } from "@heroui/react";
import { lazy, Suspense, useCallback, useEffect, useMemo } from "react";
import { CommandMenuEnvironmentProvider, loadCommandSources, useCommandMenuOpen, useSetCommandMenuOpen } from "../command-menu/environment";
import { AppRoutes } from "../routes/AppRoutes";
import { defaultRouteForConnection } from "../routes/default-route";
import { Sidebar } from "../sidebar/Sidebar";
import { SidebarCollapseToggle } from "../sidebar/SidebarCollapseToggle";
import { useDockBadge } from "../sidebar/nav-events";
import { useActiveTabPath } from "../tabs/tab-hooks";
import { navigateActiveTab, openTab } from "../tabs/tab-store";
import { shellSlots } from "../slots";
import { WINDOW_DRAG_REGION_ATTRIBUTE } from "../../foundation/plugins/window";
import { BugReportProvider, FloatingBugReportButton } from "../../ui/widgets/bug-report-button";
import { GlobalContextMenu } from "../../ui/widgets/context-menu";
import { WorkspaceTabStrip } from "../workspace/WorkspaceTabStrip";
import { TabOverlayLayers, TabPanels } from "./TabPanels";
import { IS_MAC_DESKTOP, useIsFullscreen } from "./use-is-fullscreen";
import { useWindowShortcuts } from "./use-window-shortcuts";

const dragRegion = { [WINDOW_DRAG_REGION_ATTRIBUTE]: "" };

// The command menu, its dialog kit and the features' sources load once a connection is current.
const CommandMenu = lazy(async () => {
  const [menu] = await Promise.all([import("../command-menu/CommandMenu"), loadCommandSources()]);
  return { default: menu.CommandMenu };
});

// The header's search field opens the menu; like the menu it is shown only while connected,
// and its field kit loads with it.
const HeaderSearchButton = lazy(async () => ({ default: (await import("../../ui/widgets/header-search")).HeaderSearchButton }));

// The floating button holds a bug report form of its own.
function BugReportButton() {
  const report = shellSlots.useBugReport();
  if (!report) return <FloatingBugReportButton />;
  return (
    <BugReportProvider value={report}>
      <FloatingBugReportButton />
    </BugReportProvider>
  );
}

function WindowBadge() {
  useDockBadge(shellSlots.useWindowBadgeCount());
  return null;
}

function WindowCommandMenu() {
  const connection = shellSlots.useCommandMenuConnection();
  const activeTabPath = useActiveTabPath();
  const setOpen = useSetCommandMenuOpen();
  const environment = useMemo(
    () =>
      connection && {
        queueName: shellSlots.commandMenuQueueName ?? undefined,
        ...connection,
        activeTabPath,
        navigateActiveTab,
        openTab,
      },
    [connection, activeTabPath],
  );
  if (!environment) return null;
  return (
    <CommandMenuEnvironmentProvider value={environment}>
      <Suspense fallback={null}>
        <CommandMenu onClose={() => setOpen(false)} />
      </Suspense>
    </CommandMenuEnvironmentProvider>
  );
}

/** The window: tab strip, header, sidebar and the tabs' content. */
export function MainLayout() {
  const connection = shellSlots.useConnectionState();
  const connected = connection.isProjectConnected;
  const fullscreen = useIsFullscreen();
  const commandMenuOpen = useCommandMenuOpen();
  const setCommandMenuOpen = useSetCommandMenuOpen();
  const open = useCallback(() => setCommandMenuOpen(true), [setCommandMenuOpen]);
  const openCommandMenu = connected ? open : undefined;
  useWindowShortcuts({ openCommandMenu });
  useEffect(() => {
    if (commandMenuOpen) shellSlots.trackEvent("command_menu_open");
  }, [commandMenuOpen]);

  return (
    <div className="flex h-screen flex-col" data-testid="app-root">
      <div
        className="relative z-40 flex h-9 shrink-0 items-center border-b border-border bg-background px-2 select-none"
        data-workspace-tab-strip=""
        data-react-aria-top-layer="true"
        {...dragRegion}
      >
        <div className={cn("flex h-full min-w-0 flex-1 items-center", IS_MAC_DESKTOP && !fullscreen && "pl-[5.25rem]")} {...dragRegion}>
          <WorkspaceTabStrip />
        </div>
      </div>
      <div className="relative flex min-h-0 flex-1">
        <TabOverlayLayers />
        <div className="flex min-h-0 min-w-0 flex-1 flex-col" data-react-aria-top-layer="true">
          <header className="relative z-40 flex h-10 shrink-0 items-center gap-4 border-b border-border bg-surface/80 px-4 backdrop-blur select-none">
            <div className="flex items-center gap-2">
              <SidebarCollapseToggle />
              {connected && <div id="header-filter" />}
            </div>
            {connected && (
              <div
                id="header-search"
                className="pointer-events-none absolute left-1/2 w-full max-w-[28rem] -translate-x-1/2 [&>*]:pointer-events-auto"
              >
                <Suspense fallback={null}>
                  <HeaderSearchButton onOpen={open} />
                </Suspense>
              </div>
            )}
            <div id="action-buttons" className="ml-auto flex items-center gap-2" />
          </header>
          <div className="flex min-h-0 flex-1">
            <Sidebar />
            <main className="flex min-w-0 flex-1 flex-col bg-background">
              <BugReportButton />
              <div className="flex min-h-0 flex-1 flex-col overflow-hidden">
                <TabPanels>
                  <AppRoutes isProjectConnected={connected} defaultRoute={defaultRouteForConnection(connection)} />
                </TabPanels>
              </div>
              <GlobalContextMenu />
              {connected && <WindowCommandMenu />}
              {connected && connection.hasAuthAdmin && (
                <Suspense fallback={null}>
                  {shellSlots.authAdminEffects.map((Effect, i) => (
                    <Effect key={i} />
                  ))}
                </Suspense>
              )}
            </main>
          </div>
        </div>
      </div>
      {connected && shellSlots.connectedEffects.map((Effect, i) => <Effect key={i} />)}
      {shellSlots.windowEffects.map((Effect, i) => (
        <Effect key={i} />
      ))}
      <WindowBadge />
    </div>
  );
}
