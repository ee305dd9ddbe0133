import { isDesktopShell } from "../desktop";
import { NATIVE_STORE_FALLBACK_KEY, runBeforeOtherUses } from "./nativeStore";
import { isPlainObject, prefixedKey } from "./keys";
import { readStored, readStoredObject, removeStored, writeStored } from "./storedJson";

// This module runs before any persisted atom exists; it must not import one.

export const CURRENT_STORAGE_VERSION = 2;
export const NATIVE_STORE_KEYS = ["authUsersByProject", "firestoreDataCache"] as const;

/** The stored layout's version; anything absent or unusable reads as 1. */
export function readStorageVersion(): number {
  const version = readStored("storageVersion");
  return typeof version === "number" && version >= 1 ? version : 1;
}

export const STORAGE_MIGRATIONS: { version: number; migrate: () => void }[] = [
  { version: 2, migrate: () => migrateToV2() },
];

/** Brings web local storage to the current layout; true when a migration ran. */
export function runStorageMigrations(): boolean {
  let version = readStorageVersion();
  if (version >= CURRENT_STORAGE_VERSION) return false;
  let ran = false;
  for (const { version: target, migrate } of STORAGE_MIGRATIONS) {
    if (version >= target) continue;
    migrate();
    version = target;
    writeStored("storageVersion", target);
    ran = true;
  }
  return ran;
}

/**
 * The caches of the old layout are keyed by project; they refill on their own.
 * Every other use of store.json waits until this has settled, so the window's
 * modules may load meanwhile.
 */
export function runNativeStoreMigrations(): Promise<void> {
  if (!isDesktopShell()) return Promise.resolve();
  return runBeforeOtherUses(async (direct) => {
    for (const key of NATIVE_STORE_KEYS) await direct.delete(key);
    await direct.save();
  });
}

const OLD_ID_PREFIXES = ["prod:", "live:", "emu:"];

export function stripConnectionPrefix(id: string): string {
  const prefix = OLD_ID_PREFIXES.find((p) => id.startsWith(p));
  return prefix ? id.slice(prefix.length) : id;
}

interface EmulatorConnectionV2 {
  connectionId: string;
  projectId: string;
  kind: "emu";
  ui: Record<string, unknown>;
  accessMode: "readwrite";
}
interface LiveConnectionV2 {
  connectionId: string;
  projectId: string;
  kind: "live";
  accountEmail: string;
  accessMode: "readonly";
}

function uiPort(record: Record<string, unknown>): unknown {
  return isPlainObject(record.ui) ? record.ui.port : undefined;
}

// The host the Emulator UI is probed on. Records of the first layout may lack
// `ui.host`, which the connection list requires of every emulator connection:
// one such record would otherwise cost every stored connection.
const DEFAULT_UI_HOST = "localhost";

function migratedUi(record: Record<string, unknown>): Record<string, unknown> {
  const ui = record.ui as Record<string, unknown>;
  return typeof ui.host === "string" ? ui : { ...ui, host: DEFAULT_UI_HOST };
}

function isOldEmulatorRecord(record: Record<string, unknown>): boolean {
  if (record.isEmulator === true) return true;
  if (record.isEmulator === false) return false;
  return uiPort(record) != null && record.accountEmail == null;
}

/** Re-keys a map from old project ids to new connection ids; unmapped entries go. */
export function remapProjectRecordMap(map: Record<string, unknown>, idMap: Map<string, string>) {
  const result: Record<string, unknown> = {};
  for (const [oldId, value] of Object.entries(map)) {
    const newId = idMap.get(oldId);
    if (newId !== undefined) result[newId] = value;
  }
  return result;
}

/** Re-keys "<old id>[:<rest>]" to "<new id>[:<rest>]", the longest old id winning. */
export function remapBucketRecordMap(map: Record<string, unknown>, idMap: Map<string, string>) {
  const oldIds = [...idMap.keys()].sort((a, b) => b.length - a.length);
  const result: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(map)) {
    const oldId = oldIds.find((id) => key === id || key.startsWith(`${id}:`));
    if (oldId !== undefined) result[idMap.get(oldId) + key.slice(oldId.length)] = value;
  }
  return result;
}

/** Moves paths keyed by a bare database id under "<connection id>:<database id>". */
export function remapFirestorePathByDatabaseMap(
  map: Record<string, unknown>,
  context: {
    idMap: Map<string, string>;
    connectedDatabases: Record<string, unknown>;
    selectedDatabases: Record<string, unknown>;
    currentId: unknown;
  },
) {
  const { idMap, connectedDatabases, selectedDatabases, currentId } = context;
  const newIds = [...new Set(idMap.values())];
  const result: Record<string, unknown> = {};
  for (const [key, path] of Object.entries(map)) {
    if (newIds.some((id) => key.startsWith(`${id}:`))) {
      result[key] = path;
      continue;
    }
    const owners = newIds.filter((id) => {
      const connected = connectedDatabases[id];
      return (Array.isArray(connected) && connected.includes(key)) || selectedDatabases[id] === key;
    });
    for (const id of owners) result[`${id}:${key}`] = path;
    if (owners.length > 0 || typeof currentId !== "string") continue;
    if (newIds.includes(currentId) && !idMap.has(currentId)) result[`${currentId}:${key}`] = path;
    else if (idMap.has(currentId)) result[`${idMap.get(currentId)}:${key}`] = path;
  }
  return result;
}

/** From the layout keyed by project (version 1) to the one keyed by connection. */
export function migrateToV2(): void {
  const storedProjects = readStored("projects");
  const oldRecords = (Array.isArray(storedProjects) ? storedProjects : []).filter(isPlainObject);
  const storedPort = readStored("emulatorPort");
  const emulatorPort = storedPort === undefined ? 4000 : storedPort;
  const oldCurrentId = readStored("currentProjectId");

  const idMap = new Map<string, string>();
  const keptEmulators = new Map<string, Record<string, unknown>>();
  const liveRecords: { projectId: string; record: Record<string, unknown> }[] = [];
  for (const record of oldRecords) {
    if (typeof record.id !== "string") continue;
    const projectId = stripConnectionPrefix(record.id);
    if (projectId === "") continue;
    if (isOldEmulatorRecord(record)) {
      // A port that is no number cannot be probed; only that record is left behind.
      if (typeof uiPort(record) !== "number") continue;
      idMap.set(record.id, `emu:${projectId}`);
      const kept = keptEmulators.get(projectId);
      if (!kept || (uiPort(record) === emulatorPort && uiPort(kept) !== emulatorPort)) {
        keptEmulators.set(projectId, record);
      }
    } else {
      idMap.set(record.id, `live:${projectId}`);
      liveRecords.push({ projectId, record });
    }
  }

  const connections: (EmulatorConnectionV2 | LiveConnectionV2)[] = [];
  const seen = new Set<string>();
  const add = (connection: EmulatorConnectionV2 | LiveConnectionV2) => {
    if (seen.has(connection.connectionId)) return;
    seen.add(connection.connectionId);
    connections.push(connection);
  };
  for (const [projectId, record] of keptEmulators) {
    add({ connectionId: `emu:${projectId}`, projectId, kind: "emu", ui: migratedUi(record), accessMode: "readwrite" });
  }
  for (const { projectId, record } of liveRecords) {
    const accountEmail = typeof record.accountEmail === "string" ? record.accountEmail : "";
    if (accountEmail === "") continue;
    add({ connectionId: `live:${projectId}`, projectId, kind: "live", accountEmail, accessMode: "readonly" });
  }
  writeStored("projects", connections);

  if (typeof oldCurrentId === "string") {
    const stripped = stripConnectionPrefix(oldCurrentId);
    const currentId =
      idMap.get(oldCurrentId) ??
      idMap.get(stripped) ??
      (oldCurrentId.startsWith("prod:") ? `live:${oldCurrentId.slice("prod:".length)}` : undefined) ??
      connections.find((c) => c.projectId === stripped)?.connectionId;
    writeStored("currentConnectionId", currentId !== undefined && seen.has(currentId) ? currentId : null);
    removeStored("currentProjectId");
  }
  const currentId = readStored("currentConnectionId");

  const connectedDatabases = remapProjectRecordMap(readStoredObject("firestoreConnectedDatabasesByProject") ?? {}, idMap);
  const selectedDatabases = remapProjectRecordMap(readStoredObject("firestoreSelectedDatabaseByProject") ?? {}, idMap);
  const lastBuckets = readStoredObject("storageLastBucketByProject");
  if (lastBuckets) writeStored("storageLastBucketByProject", remapProjectRecordMap(lastBuckets, idMap));

  for (const key of ["storageCurrentPathByBucket", "storageExpandedFoldersByBucket"]) {
    const map = readStoredObject(key);
    if (map) writeStored(key, remapBucketRecordMap(map, idMap));
  }

  const paths = readStoredObject("firestoreCurrentPathByDatabase");
  if (paths) {
    writeStored(
      "firestoreCurrentPathByDatabase",
      remapFirestorePathByDatabaseMap(paths, { idMap, connectedDatabases, selectedDatabases, currentId }),
    );
  }

  writeStored("firestoreConnectedDatabasesByProject", connectedDatabases);
  writeStored("firestoreSelectedDatabaseByProject", selectedDatabases);

  for (const key of [
    "firestoreRequestsByProject",
    "firestoreRequestsSeenByProject",
    "firestoreRequestsSearchByProject",
    "firestoreRequestsOutcomeFilterByProject",
    "firestoreRequestsMethodFilterByProject",
    "firestoreIndexUsageHistory",
  ]) {
    removeStored(key);
  }

  if (localStorage.getItem(prefixedKey(NATIVE_STORE_FALLBACK_KEY)) !== null) {
    const fallback = readStoredObject(NATIVE_STORE_FALLBACK_KEY);
    if (fallback) {
      for (const key of NATIVE_STORE_KEYS) delete fallback[key];
      writeStored(NATIVE_STORE_FALLBACK_KEY, fallback);
    }
  }
}
