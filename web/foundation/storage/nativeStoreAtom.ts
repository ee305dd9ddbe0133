import { atom, useAtomValue, type WritableAtom } from "jotai";
import { isDesktopShell } from "../desktop";
import { store } from "./nativeStore";
import { appStore } from "./appStore";
import { type NativeStoreKey, nativeStoreSchemas } from "./schemas";
import { appLog } from "../logging";

export const AUTOSAVE_INTERVAL_MS = 5000;
export const NATIVE_STORE_SAVE_MEASURE = "native store save";

interface RegisteredAtom {
  key: NativeStoreKey;
  valueToWrite: () => unknown;
}

// Per window: the registered atoms in creation order, the dirty flag, the unload
// flush flag and the autosave timer.
const registered: RegisteredAtom[] = [];
let dirty = false;
let unloadFlushStarted = false;
let autosaveTimer: ReturnType<typeof setInterval> | null = null;

const pendingLoadsAtom = atom(0);

async function writeAllAndSave(): Promise<void> {
  for (const entry of registered) await store.set(entry.key, entry.valueToWrite());
  await store.save();
}

export async function flushNativeStore(): Promise<void> {
  if (!dirty || unloadFlushStarted) return;
  dirty = false;
  const started = performance.now();
  try {
    await writeAllAndSave();
  } catch (error) {
    // Keep the change pending so that the next period tries again.
    dirty = true;
    appLog.error("Failed to save native store:", error);
  } finally {
    // On the page's timeline, where profilers and the benchmarks find each save.
    performance.measure?.(NATIVE_STORE_SAVE_MEASURE, { start: started, end: performance.now() });
  }
}

function flushOnUnload(): void {
  if (unloadFlushStarted) return;
  unloadFlushStarted = true;
  void writeAllAndSave().catch((error: unknown) => appLog.error("Failed to save native store:", error));
}

function startAutosave(): void {
  if (autosaveTimer !== null) return;
  autosaveTimer = setInterval(() => void flushNativeStore(), AUTOSAVE_INTERVAL_MS);
  // The native file outlives the page in the desktop shell; in a plain browser
  // the stand-in lives in local storage and is written once more on the way out.
  if (!isDesktopShell()) window.addEventListener("pagehide", flushOnUnload);
}

export interface NativeStoreAtomOptions<V> {
  serialize?: (value: V) => unknown;
}

export type NativeStoreAtom<V> = WritableAtom<V, [V | ((prev: V) => V)], void>;

/** A persisted atom over one key of `store.json`; loads in the background. */
export function atomWithNativeStore<V>(
  key: NativeStoreKey,
  defaultValue: V,
  options: NativeStoreAtomOptions<V> = {},
): NativeStoreAtom<V> {
  const valueAtom = atom<V>(defaultValue);
  const persisted = atom(
    (get) => get(valueAtom),
    (get, set, update: V | ((prev: V) => V)) => {
      const next = typeof update === "function" ? (update as (prev: V) => V)(get(valueAtom)) : update;
      set(valueAtom, next);
      dirty = true;
    },
  );
  registered.push({
    key,
    valueToWrite: () => {
      const value = appStore.get(valueAtom);
      return options.serialize ? options.serialize(value) : value;
    },
  });
  startAutosave();
  appStore.set(pendingLoadsAtom, (count) => count + 1);
  void (async () => {
    try {
      const stored = await store.get(key);
      if (stored !== undefined) {
        const result = nativeStoreSchemas[key].safeParse(stored);
        if (result.success) {
          appStore.set(valueAtom, result.data as V);
        } else {
          appLog.warn(`[Storage Cleanup] Invalid data for native store key ${key}, using the default`);
          await store.delete(key);
        }
      }
    } catch (error) {
      appLog.error(`Failed to load ${key} from storage:`, error);
    } finally {
      appStore.set(pendingLoadsAtom, (count) => count - 1);
    }
  })();
  return persisted;
}

/** True while any native-store atom of this window has not finished loading. */
export function useIsStorageLoading(): boolean {
  return useAtomValue(pendingLoadsAtom, { store: appStore }) > 0;
}
