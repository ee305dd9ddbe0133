import { useAtomValue } from "jotai";
import { appStore } from "../foundation/storage/appStore";
import { useMemo } from "react";
import { type BugReportEmulator, type CommandMenuConnection, fillShellSlots, lazyPage, type ShellConnectionState, NO_CONNECTION } from "../shell/slots";
import { connectionsAtom, currentConnectionAtom, isEmulatorConnection, isLiveConnection } from "./connections";
import { ProjectSwitcher } from "./components/ProjectSwitcher";
import { currentEmulatorConfigAtom } from "./emulator-ports";
import { firebaseClientsAtom, loadFirebaseSdkIfConnected } from "./firebase-clients";
import { appLog } from "../foundation/logging";
import { useEmulatorDisconnectHandler, useEmulatorPortPolling } from "./port-polling";
import { getEmulatorProjectInfo, readFunctionsSdkVersion } from "./project-info";

// The current emulator's facts for a bug report.
function bugReportEmulator(): BugReportEmulator | null {
  const connection = appStore.get(currentConnectionAtom);
  if (!connection) return null;
  const hubPort = appStore.get(currentEmulatorConfigAtom)?.hub?.port ?? null;
  if (!isEmulatorConnection(connection)) return { hubPort, uiPort: null, firebaseFunctionsVersion: async () => undefined };
  const uiPort = connection.ui.port;
  return {
    hubPort,
    uiPort,
    firebaseFunctionsVersion: async () => {
      const info = await getEmulatorProjectInfo(connection.projectId, uiPort);
      return info.projectRoot && info.nodeBinary ? readFunctionsSdkVersion(info.projectRoot, info.nodeBinary) : undefined;
    },
  };
}

function useConnectionState(): ShellConnectionState {
  const connection = useAtomValue(currentConnectionAtom);
  const config = useAtomValue(currentEmulatorConfigAtom);
  const clients = useAtomValue(firebaseClientsAtom);
  if (!connection) return NO_CONNECTION;
  return {
    isProjectConnected: true,
    isLive: isLiveConnection(connection),
    projectId: connection.projectId,
    hasAuthAdmin: clients.hasAuthAdmin ?? false,
    hasFirestore: Boolean(clients.firestore),
    hasFunctions: Boolean(clients.functions),
    hasStorage: Boolean(clients.storage),
    hasPubSubEmulator: Boolean(config?.pubsub),
    hasTasksEmulator: Boolean(config?.tasks),
    hasLoggingEmulator: Boolean(config?.logging),
  };
}

// The command menu's part of the current connection: its ids and the three
// emulators whose lists it fetches.
function useCommandMenuConnection(): CommandMenuConnection | null {
  const connection = useAtomValue(currentConnectionAtom);
  const config = useAtomValue(currentEmulatorConfigAtom);
  const { functions, pubsub, tasks } = config ?? {};
  return useMemo(
    () => (connection ? { connectionId: connection.connectionId, projectId: connection.projectId, emulators: { functions, pubsub, tasks } } : null),
    [connection, functions, pubsub, tasks],
  );
}

// Every window polls its emulator and handles disconnects, connected or not.
function EmulatorConnectionEffects() {
  useEmulatorPortPolling();
  useEmulatorDisconnectHandler();
  return null;
}

function SidebarProjectSwitcher({ isCompact }: { isCompact: boolean }) {
  return <ProjectSwitcher isCollapsed={isCompact} />;
}

/** Loads the clients' SDK before the first render when a connection is already current; a failure is logged. */
export async function loadSdkForCurrentConnection(): Promise<void> {
  await loadFirebaseSdkIfConnected().catch((error: unknown) => appLog.error("Failed to load the Firebase SDK:", error));
}

const settingsSections = () => import("./components/SettingsSections");

export function wireConnectionsIntoShell(): void {
  fillShellSlots({
    useConnectionState,
    useCommandMenuConnection,
    projectSwitcher: SidebarProjectSwitcher,
    windowEffects: [EmulatorConnectionEffects],
    bugReportEmulator,
    // They load with the settings page that shows them.
    settingsConnectionSections: {
      EmulatorSection: lazyPage(async () => (await settingsSections()).EmulatorConnectionsSection),
      LiveSection: lazyPage(async () => (await settingsSections()).LiveConnectionsSection),
    },
    useHasAnyConnection: () => useAtomValue(connectionsAtom).length > 0,
  });
}
