import type { ShellConnectionState } from "../slots";

/** Where a connection lands: the first service it can show, Auth when nothing is known yet. */
export function defaultRouteForConnection(connection: ShellConnectionState): string {
  if (connection.hasAuthAdmin) return "/auth";
  if (connection.hasFirestore) return "/firestore";
  if (connection.hasFunctions) return "/functions";
  if (connection.hasPubSubEmulator || connection.hasTasksEmulator) return "/queues";
  if (connection.hasStorage) return "/storage";
  if (connection.hasLoggingEmulator) return "/logs";
  return "/auth";
}
