import { store } from "./nativeStore";
import { storedValueChanged } from "./nativeStoreAtom";
import { isPlainObject, STORAGE_KEY_PREFIX, WORKSPACE_TABS_KEY_PREFIX } from "./keys";
import { NATIVE_STORE_KEYS } from "./migrations";
import { localStorageSchemas, storageMetaSchemas } from "./schemas";
import { readStored, readStoredObject, writeStored } from "./storedJson";
import { appLog } from "../logging";

export const PREFIXED_STORAGE_KEYS: ReadonlySet<string> = new Set(
  [...Object.keys(localStorageSchemas), ...Object.keys(storageMetaSchemas)].map((key) => STORAGE_KEY_PREFIX + key),
);

export const LEGACY_STORAGE_KEYS: readonly string[] = [
  "currentProjectId",
  "projects",
  "theme",
  "emulatorPort",
  "emulatorPortHistory",
  "showBadgeForDeniedRequests",
  "firestoreCurrentPath",
  "firestoreViewMode",
  "firestoreColumnWidths",
  "firestoreRequestsSearch",
  "firestoreRequestsOutcomeFilter",
  "firestoreRequestsMethodFilter",
  "firestoreSubcollectionsCollapsed",
  "firestoreRequestsSeen",
  "storageSelectedBucket",
  "storageCurrentPathByBucket",
  "storageExpandedFoldersByBucket",
  "storageSortDescriptor",
  "firestore-subcollections-collapsed",
  "authUsers",
];

// Local-storage maps whose entries belong to one connection, and how their keys
// name it. A subsystem that adds such a map registers it here so that the
// start-up clean-up drops the entries of removed connections.
export type ConnectionKeyForm = "connectionId" | "connectionIdAndName";
const connectionScopedKeys = new Map<string, ConnectionKeyForm>([
  ["firestoreRequestsSearchByProject", "connectionId"],
  ["firestoreRequestsOutcomeFilterByProject", "connectionId"],
  ["firestoreRequestsMethodFilterByProject", "connectionId"],
  ["storageLastBucketByProject", "connectionId"],
  ["storageCurrentPathByBucket", "connectionIdAndName"],
  ["storageExpandedFoldersByBucket", "connectionIdAndName"],
]);

export function registerConnectionScopedKey(key: string, form: ConnectionKeyForm): void {
  connectionScopedKeys.set(key, form);
}

const log = (...values: unknown[]) => console.log(...values);
const logError = appLog.error;

/** The connection ids of the stored list, read raw. */
export function readKnownConnectionIds(): string[] {
  const projects = readStored("projects");
  if (!Array.isArray(projects)) return [];
  return projects.flatMap((p) => (isPlainObject(p) && typeof p.connectionId === "string" ? [p.connectionId] : []));
}

export async function pruneRemovedConnectionKeys(): Promise<void> {
  const known = readKnownConnectionIds();
  if (known.length === 0) return;
  const knownIds = new Set(known);
  for (const [key, form] of connectionScopedKeys) {
    const map = readStoredObject(key);
    if (!map) continue;
    const keep = (entryKey: string) =>
      form === "connectionId" ? knownIds.has(entryKey) : known.some((id) => entryKey.startsWith(`${id}:`));
    const kept = Object.fromEntries(Object.entries(map).filter(([entryKey]) => keep(entryKey)));
    if (Object.keys(kept).length === Object.keys(map).length) continue;
    writeStored(key, kept);
    log(`[Storage Cleanup] Pruned ${key} for removed projects`);
  }
  try {
    const users = await store.get("authUsersByProject");
    if (isPlainObject(users)) {
      const kept = Object.fromEntries(Object.entries(users).filter(([id]) => knownIds.has(id)));
      if (Object.keys(kept).length !== Object.keys(users).length) {
        await store.set("authUsersByProject", kept);
        await store.save();
        storedValueChanged("authUsersByProject");
        log("[Storage Cleanup] Pruned authUsersByProject for removed projects");
      }
    }
  } catch (error) {
    logError("[Storage Cleanup] Error pruning authUsersByProject:", error);
  }
}

export async function cleanupLocalStorageKeys(): Promise<void> {
  try {
    const keys: string[] = [];
    for (let i = 0; i < localStorage.length; i++) {
      const key = localStorage.key(i);
      if (key !== null) keys.push(key);
    }
    for (const key of keys) {
      if (PREFIXED_STORAGE_KEYS.has(key)) continue;
      if (LEGACY_STORAGE_KEYS.includes(key)) {
        const newKey = STORAGE_KEY_PREFIX + key;
        const text = localStorage.getItem(key);
        if (PREFIXED_STORAGE_KEYS.has(newKey) && !localStorage.getItem(newKey) && text !== null) {
          localStorage.setItem(newKey, text);
          log(`[Storage Cleanup] Migrated localStorage key: ${key} -> ${newKey}`);
        }
        localStorage.removeItem(key);
        log(`[Storage Cleanup] Removed localStorage key: ${key}`);
      } else if (key.startsWith(WORKSPACE_TABS_KEY_PREFIX)) {
        continue;
      } else if (key.startsWith(STORAGE_KEY_PREFIX)) {
        localStorage.removeItem(key);
        log(`[Storage Cleanup] Removed unused localStorage key: ${key}`);
      }
    }
  } catch (error) {
    logError("[Storage Cleanup] Error cleaning up localStorage keys:", error);
  }
}

export async function cleanupNativeStoreKeys(): Promise<void> {
  try {
    for (const key of await store.keys()) {
      if ((NATIVE_STORE_KEYS as readonly string[]).includes(key)) continue;
      await store.delete(key);
      log(`[Storage Cleanup] Removed native store key: ${key}`);
    }
  } catch (error) {
    logError("[Storage Cleanup] Error cleaning up native store keys:", error);
  }
}

export async function pruneFirestoreDataCache(): Promise<void> {
  const known = readKnownConnectionIds();
  if (known.length === 0) return;
  try {
    const connected = readStoredObject("firestoreConnectedDatabasesByProject") ?? {};
    const wanted = new Set<string>();
    for (const id of known) {
      const databases = connected[id];
      if (!Array.isArray(databases)) continue;
      for (const database of databases) if (typeof database === "string") wanted.add(`${id}:${database}`);
    }
    if (wanted.size === 0) return;
    // Only the database keys are read: the cache itself can be large.
    const gone = (await store.keys("firestoreDataCache")).filter((key) => !wanted.has(key));
    if (gone.length === 0) return;
    await store.patch("firestoreDataCache", gone.map((key) => [[key]]));
    await store.save();
    storedValueChanged("firestoreDataCache");
    log("[Storage Cleanup] Pruned Firestore data cache (removed entries for removed projects/databases)");
  } catch (error) {
    logError("[Storage Cleanup] Error pruning Firestore data cache:", error);
  }
}

/** Run once per window after its shell has rendered; see the caller for failures. */
export async function runStorageCleanup(): Promise<void> {
  await pruneRemovedConnectionKeys();
  await Promise.all([cleanupLocalStorageKeys(), cleanupNativeStoreKeys(), pruneFirestoreDataCache()]);
}
