import { useAtomValue } from "jotai";
import { fillShellSlots, type ShellConnectionState, NO_CONNECTION } from "../shell/slots";
import { currentConnectionAtom, isLiveConnection } from "./connections";
import { ProjectSwitcher } from "./components/ProjectSwitcher";
import { currentEmulatorConfigAtom } from "./emulator-ports";
import { firebaseClientsAtom } from "./firebase-clients";
import { useEmulatorDisconnectHandler, useEmulatorPortPolling } from "./port-polling";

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

// Every window polls its emulator and handles disconnects, connected or not.
function EmulatorConnectionEffects() {
  useEmulatorPortPolling();
  useEmulatorDisconnectHandler();
  return null;
}

function SidebarProjectSwitcher({ isCompact }: { isCompact: boolean }) {
  return <ProjectSwitcher isCollapsed={isCompact} />;
}

export function wireConnectionsIntoShell(): void {
  fillShellSlots({
    useConnectionState,
    projectSwitcher: SidebarProjectSwitcher,
    windowEffects: [EmulatorConnectionEffects],
  });
}
