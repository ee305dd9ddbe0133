import { atom, useAtomValue } from "jotai";
import { useMemo } from "react";
import { appStore } from "../foundation/storage/appStore";
import {
  connectionsAtom,
  currentConnectionAtom,
  emulatorPortsOf,
  type EmulatorConnection,
  findEmulatorConnectionByPort,
  getConnections,
  getCurrentConnection,
  isEmulatorConnection,
  makeEmulatorConnection,
  saveConnection,
  savedEmulatorPorts,
  setCurrentConnectionId,
} from "./connections";
import { type EmulatorConfig, normalizeEmulatorConfig, type ProbeResult, probeEmulator, type RawEmulatorConfig } from "./emulator-config";
import { emulatorConfigByConnectionAtom, getEmulatorConfig, setEmulatorConfig } from "./emulator-config-store";

export interface PortStatus {
  isUp: boolean;
  projectId: string | null;
  lastChecked: number;
}

export interface PortWithStatus {
  port: number;
  projectId: string;
  isUp: boolean | null;
  lastChecked: number;
}

export const portStatusesAtom = atom<Record<number, PortStatus>>({});
export const portCheckStateAtom = atom({ isCheckingPorts: false, hasCompletedInitialCheck: false });

export const portsWithStatusAtom = atom<PortWithStatus[]>((get) => {
  const statuses = get(portStatusesAtom);
  return savedEmulatorPorts(get(connectionsAtom)).map(({ port, savedProjectId }) => {
    const status = statuses[port];
    return {
      port,
      projectId: status?.isUp && status.projectId ? status.projectId : savedProjectId,
      isUp: status ? status.isUp : null,
      lastChecked: status?.lastChecked ?? 0,
    };
  });
});

export const currentEmulatorConfigAtom = atom<EmulatorConfig | null>((get) => {
  const connection = get(currentConnectionAtom);
  if (!isEmulatorConnection(connection)) return null;
  return get(emulatorConfigByConnectionAtom)[connection.connectionId] ?? null;
});

export function connectionFromEmulatorConfig(config: RawEmulatorConfig): EmulatorConnection | null {
  const { projectId, ui } = config;
  if (!projectId || !ui?.host || !ui.port) return null;
  return makeEmulatorConnection(projectId, { host: ui.host, port: ui.port });
}

/** Writes a batch of probe results at once, all with the same check time. */
export function recordPortStatuses(results: ReadonlyMap<number, ProbeResult>): void {
  const now = Date.now();
  appStore.set(portStatusesAtom, (previous) => {
    const next = { ...previous };
    for (const [port, result] of results) {
      next[port] = { isUp: result.up, projectId: result.up ? (result.config.projectId ?? null) : null, lastChecked: now };
    }
    return next;
  });
}

export function updatePortStatus(port: number, result: ProbeResult): void {
  recordPortStatuses(new Map([[port, result]]));
}

export async function checkAllPorts(given?: ReadonlyMap<number, ProbeResult>): Promise<void> {
  const ports = emulatorPortsOf(getConnections());
  if (ports.length === 0) return;
  const results = await Promise.all(ports.map(async (port) => [port, given?.get(port) ?? (await probeEmulator(port))] as const));
  recordPortStatuses(new Map(results));
}

/** Stores the probe's configuration under its connection id without saving the connection. */
export function storeConfigFromProbe(result: ProbeResult): EmulatorConnection | null {
  if (!result.up) return null;
  const connection = connectionFromEmulatorConfig(result.config);
  if (connection) setEmulatorConfig(connection.connectionId, normalizeEmulatorConfig(result.config));
  return connection;
}

export function saveEmulatorFromProbe(result: ProbeResult): EmulatorConnection | null {
  if (!result.up) return null;
  const connection = connectionFromEmulatorConfig(result.config);
  if (!connection) return null;
  setEmulatorConfig(connection.connectionId, normalizeEmulatorConfig(result.config));
  // An update keeps the access mode the user chose for this connection.
  const existing = getConnections().find((c) => c.connectionId === connection.connectionId);
  const saved = existing ? { ...connection, accessMode: existing.accessMode } : connection;
  saveConnection(saved);
  return saved;
}

export function selectEmulatorPort(port: number): EmulatorConnection | null {
  const connection = findEmulatorConnectionByPort(getConnections(), port);
  if (!connection) return null;
  setCurrentConnectionId(connection.connectionId);
  if (!getEmulatorConfig(connection.connectionId)) {
    void probeEmulator(port).then((result) => {
      if (result.up && getCurrentConnection()?.connectionId === connection.connectionId) storeConfigFromProbe(result);
    });
  }
  return connection;
}

export async function switchToEmulatorPort(port: number): Promise<boolean> {
  const current = getCurrentConnection();
  if (isEmulatorConnection(current) && current.ui.port === port) return true;
  const entry = appStore.get(portsWithStatusAtom).find((p) => p.port === port);
  if (!entry || entry.isUp === false) return false;
  if (entry.isUp === null) {
    const result = await probeEmulator(port);
    updatePortStatus(port, result);
    if (!result.up) return false;
  }
  const connection = selectEmulatorPort(port);
  if (!connection) return false;
  if (getEmulatorConfig(connection.connectionId)) return true;
  const result = await probeEmulator(port);
  if (result.up) storeConfigFromProbe(result);
  return result.up;
}

export function useEmulatorConfig(): EmulatorConfig | null {
  return useAtomValue(currentEmulatorConfigAtom);
}

export function useSwitchToEmulatorPort() {
  return useMemo(() => ({ switchToEmulatorPort }), []);
}

export async function probeAndRecord(port: number): Promise<boolean> {
  const result = await probeEmulator(port);
  updatePortStatus(port, result);
  return result.up;
}

export function usePortStatus() {
  const portStatuses = useAtomValue(portStatusesAtom);
  const portsWithStatus = useAtomValue(portsWithStatusAtom);
  const { isCheckingPorts, hasCompletedInitialCheck } = useAtomValue(portCheckStateAtom);
  const hasAnyPortUp = Object.values(portStatuses).some((s) => s.isUp);
  return {
    isCheckingPorts,
    hasCompletedInitialCheck,
    portsWithStatus,
    portStatuses,
    hasAnyPortUp,
    updatePortStatus: probeAndRecord,
    checkAllPortStatuses: () => checkAllPorts(),
  };
}
