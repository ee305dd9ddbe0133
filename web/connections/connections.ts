import { atom, useAtomValue, useSetAtom } from "jotai";
import { useCallback } from "react";
import { appStore } from "../foundation/storage/appStore";
import { atomWithLocalStorage } from "../foundation/storage/localStorageAtom";
import type { Connection } from "../foundation/storage/schemas";
import { disposeFirestoreClients } from "./firestore-clients";
import { forgetEmulatorConfig } from "./emulator-config-store";

export type { Connection };
export type AccessMode = Connection["accessMode"];
export type ConnectionKind = Connection["kind"];
export type EmulatorConnection = Extract<Connection, { kind: "emu" }>;
export type LiveConnection = Extract<Connection, { kind: "live" }>;
export interface EmulatorUiAddress {
  host: string;
  port: number;
}

// Nothing is escaped: one project has at most one emulator and one live connection.
export function makeConnectionId(kind: ConnectionKind, projectId: string): string {
  return `${kind}:${projectId}`;
}

export function makeEmulatorConnection(
  projectId: string,
  ui: EmulatorUiAddress,
  accessMode: AccessMode = "readwrite",
): EmulatorConnection {
  return { connectionId: makeConnectionId("emu", projectId), projectId, kind: "emu", ui, accessMode };
}

export function makeLiveConnection(projectId: string, accountEmail: string, accessMode: AccessMode = "readonly"): LiveConnection {
  return { connectionId: makeConnectionId("live", projectId), projectId, kind: "live", accountEmail, accessMode };
}

export function isEmulatorConnection(connection: Connection | null | undefined): connection is EmulatorConnection {
  return connection?.kind === "emu";
}

export function isLiveConnection(connection: Connection | null | undefined): connection is LiveConnection {
  return connection?.kind === "live";
}

interface AuthEndpoint {
  auth?: { host?: string; port?: number };
}

export function connectionHasAuthAdmin(connection: Connection | null | undefined, config: AuthEndpoint | null | undefined): boolean {
  if (isEmulatorConnection(connection)) return Boolean(config?.auth?.host && config.auth.port);
  if (isLiveConnection(connection)) return connection.accountEmail.length > 0;
  return false;
}

export function emulatorPortsOf(connections: readonly Connection[]): number[] {
  const ports = new Set<number>();
  for (const connection of connections) {
    if (isEmulatorConnection(connection) && connection.ui.port !== 0) ports.add(connection.ui.port);
  }
  return [...ports].sort((a, b) => a - b);
}

export interface SavedEmulatorPort {
  port: number;
  savedProjectId: string;
}

export function savedEmulatorPorts(connections: readonly Connection[]): SavedEmulatorPort[] {
  const byPort = new Map<number, string>();
  for (const connection of connections) {
    if (isEmulatorConnection(connection)) byPort.set(connection.ui.port, connection.projectId);
  }
  return [...byPort]
    .map(([port, savedProjectId]) => ({ port, savedProjectId }))
    .sort((a, b) => a.port - b.port);
}

export function findEmulatorConnectionByPort(connections: readonly Connection[], port: number): EmulatorConnection | null {
  return connections.find((c): c is EmulatorConnection => isEmulatorConnection(c) && c.ui.port === port) ?? null;
}

/**
 * The list after saving `connection`: at most one element per id and one emulator
 * connection per Emulator UI port, the saved one last. Answers the ids of the
 * other emulator connections it pushed off their port.
 */
export function withSavedConnection(
  connections: readonly Connection[],
  connection: Connection,
): { connections: Connection[]; displacedIds: string[] } {
  const displacedIds: string[] = [];
  const kept = connections.filter((existing) => {
    if (existing.connectionId === connection.connectionId) return false;
    if (isEmulatorConnection(connection) && isEmulatorConnection(existing) && existing.ui.port === connection.ui.port) {
      displacedIds.push(existing.connectionId);
      return false;
    }
    return true;
  });
  return { connections: [...kept, connection], displacedIds };
}

const projectsAtom = atomWithLocalStorage("projects", []);
const currentConnectionIdStorageAtom = atomWithLocalStorage("currentConnectionId", null);

export const connectionsAtom = atom(
  (get) => get(projectsAtom),
  (_get, set, next: Connection[] | ((previous: Connection[]) => Connection[])) => set(projectsAtom, next),
);

export const currentConnectionIdAtom = atom(
  (get) => get(currentConnectionIdStorageAtom),
  (_get, set, id: string | null) => set(currentConnectionIdStorageAtom, id),
);

// The stored id is kept even when it names no connection any more.
export const currentConnectionAtom = atom<Connection | null>((get) => {
  const id = get(currentConnectionIdAtom);
  if (id === null) return null;
  return get(connectionsAtom).find((c) => c.connectionId === id) ?? null;
});

export function getConnections(): Connection[] {
  return appStore.get(connectionsAtom);
}

export function getCurrentConnection(): Connection | null {
  return appStore.get(currentConnectionAtom);
}

export function setCurrentConnectionId(id: string | null): void {
  appStore.set(currentConnectionIdAtom, id);
}

/** Upserts one connection; never changes the current id. */
export function saveConnection(connection: Connection): void {
  const { connections, displacedIds } = withSavedConnection(getConnections(), connection);
  for (const id of displacedIds) forgetEmulatorConfig(id);
  appStore.set(connectionsAtom, connections);
}

export function setConnectionAccessMode(connectionId: string, accessMode: AccessMode): void {
  appStore.set(connectionsAtom, (previous) =>
    previous.some((c) => c.connectionId === connectionId)
      ? previous.map((c) => (c.connectionId === connectionId ? { ...c, accessMode } : c))
      : previous,
  );
}

/** Forgets the connection's clients and configuration, then drops it; the current id stays. */
export function removeConnection(connectionId: string): void {
  disposeFirestoreClients(connectionId);
  forgetEmulatorConfig(connectionId);
  appStore.set(connectionsAtom, (previous) => previous.filter((c) => c.connectionId !== connectionId));
}

export function useConnections(): Connection[] {
  return useAtomValue(connectionsAtom);
}

export function useCurrentConnection(): Connection | null {
  return useAtomValue(currentConnectionAtom);
}

export function useSetCurrentConnectionId(): (id: string | null) => void {
  return useSetAtom(currentConnectionIdAtom);
}

export function useSaveConnection(): (connection: Connection) => void {
  return saveConnection;
}

export function useSetConnectionAccessMode(): (connectionId: string, accessMode: AccessMode) => void {
  return setConnectionAccessMode;
}

export function useRemoveConnection(): (connectionId: string) => void {
  return useCallback((connectionId: string) => removeConnection(connectionId), []);
}
