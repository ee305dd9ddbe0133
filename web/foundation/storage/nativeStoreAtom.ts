import { type Atom, atom, useAtomValue, type WritableAtom } from "jotai";
import { isDesktopShell } from "../desktop";
import { type StoreChange, store } from "./nativeStore";
import { appStore } from "./appStore";
import { type NativeStoreKey, nativeStoreSchemas } from "./schemas";
import { appLog } from "../logging";

export const AUTOSAVE_INTERVAL_MS = 5000;
export const NATIVE_STORE_SAVE_MEASURE = "native store save";
export const NATIVE_STORE_SAVE_PIECE_MEASURE = "native store save piece";
export const NATIVE_STORE_READ_MEASURE = "native store read";
export const NATIVE_STORE_CHECK_MEASURE = "native store check";

interface RegisteredAtom {
  key: NativeStoreKey;
  current: () => unknown;
  serialize: (value: unknown) => unknown;
  defaultValue: unknown;
  changes?: (previous: unknown, next: unknown) => Iterator<StoreChange | null>;
  loading: boolean;
  // The stored value could not be read: this window never writes the key,
  // so what the file holds is not replaced by what the window happens to have.
  unread: boolean;
  // The value the file holds for this key as far as this window knows (as
  // read, or as last written); null when that is not known.
  written: { value: unknown } | null;
}

// Per window: the registered atoms in creation order, the dirty flag, the unload
// flush flag, the save under way and the autosave timer.
const registered: RegisteredAtom[] = [];
let dirty = false;
let unloadFlushStarted = false;
let flushing: Promise<void> | null = null;
let autosaveTimer: ReturnType<typeof setInterval> | null = null;

// Per key: the atoms of this window whose stored value has not arrived yet.
const pendingLoadsAtom = atom<Readonly<Partial<Record<NativeStoreKey, number>>>>({});
const countPending = (key: NativeStoreKey, by: number) => appStore.set(pendingLoadsAtom, (pending) => ({ ...pending, [key]: (pending[key] ?? 0) + by }));
const anyPendingAtom = atom((get) => Object.values(get(pendingLoadsAtom)).some((count) => count > 0));
const pendingOfKey = new Map<NativeStoreKey, Atom<boolean>>();

/** How long a piece of a large save may hold the page before it lets other work run. */
export const WRITE_SLICE_MS = 8;
/** The most changes one call to the store carries. */
export const CHANGES_PER_CALL = 1000;
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

// Sends the changes in calls of at most CHANGES_PER_CALL; when sliced, each
// piece of work between two calls (or two turns of the event loop) stays near
// WRITE_SLICE_MS, so a save of a large value never holds the page for long.
async function sendChanges(key: NativeStoreKey, changes: Iterator<StoreChange | null>, sliced: boolean): Promise<void> {
  let batch: StoreChange[] = [];
  let began = performance.now();
  // Each piece is marked on the page's timeline, from its start to its call.
  const send = async () => {
    const call = batch.length > 0 ? store.patch(key, batch) : nextTask();
    performance.measure?.(NATIVE_STORE_SAVE_PIECE_MEASURE, { start: began, end: performance.now() });
    await call;
    batch = [];
    began = performance.now();
  };
  for (let looked = 1; ; looked++) {
    const step = changes.next();
    if (step.done) break;
    if (step.value !== null) batch.push(step.value);
    const sliceOver = sliced && looked % 16 === 0 && performance.now() - began >= WRITE_SLICE_MS;
    if (batch.length >= CHANGES_PER_CALL || sliceOver) await send();
  }
  if (batch.length > 0) await send();
}

async function writeEntry(entry: RegisteredAtom, sliced: boolean): Promise<void> {
  const value = entry.current();
  if (entry.written?.value === value) return;
  if (!entry.changes) {
    await store.set(entry.key, entry.serialize(value));
    entry.written = { value };
    return;
  }
  // Until every change has arrived the file's value is not known; a save that
  // fails half-way begins again from the default on the next save.
  let base = entry.written;
  entry.written = null;
  if (!base) {
    await store.set(entry.key, entry.serialize(entry.defaultValue));
    base = { value: entry.defaultValue };
  }
  await sendChanges(entry.key, entry.changes(base.value, value), sliced);
  entry.written = { value };
}

// A key whose stored value has not been read (yet) is left as it is.
async function writeAllAndSave(sliced: boolean): Promise<void> {
  for (const entry of registered) {
    if (entry.unread) continue;
    if (entry.loading) dirty = true;
    else await writeEntry(entry, sliced);
  }
  await store.save();
}

export function flushNativeStore(): Promise<void> {
  if (flushing) return flushing;
  if (!dirty || unloadFlushStarted) return Promise.resolve();
  dirty = false;
  const started = performance.now();
  flushing = writeAllAndSave(true)
    .catch((error: unknown) => {
      // Keep the change pending so that the next period tries again; local storage that is full
      // would refuse the same value again (after making its whole text each time), so there only
      // the next change tries again.
      if (!(error instanceof DOMException && error.name === "QuotaExceededError")) dirty = true;
      appLog.error("Failed to save native store:", error);
    })
    .finally(() => {
      flushing = null;
      // On the page's timeline, where profilers and the benchmarks find each save.
      performance.measure?.(NATIVE_STORE_SAVE_MEASURE, { start: started, end: performance.now() });
    });
  return flushing;
}

function flushOnUnload(): void {
  if (unloadFlushStarted) return;
  unloadFlushStarted = true;
  void writeAllAndSave(false).catch((error: unknown) => appLog.error("Failed to save native store:", error));
}

function startAutosave(): void {
  if (autosaveTimer !== null) return;
  autosaveTimer = setInterval(() => void flushNativeStore(), AUTOSAVE_INTERVAL_MS);
  // The native file outlives the page in the desktop shell; in a plain browser
  // the stand-in lives in local storage and is written once more on the way out.
  if (!isDesktopShell()) window.addEventListener("pagehide", flushOnUnload);
}

/**
 * Tells the window's atom of `key` that the stored value was changed behind it
 * (the start-up clean-up): its next save writes the key whole.
 */
export function storedValueChanged(key: NativeStoreKey): void {
  for (const entry of registered) if (entry.key === key) entry.written = null;
}

export interface NativeStoreAtomOptions<V> {
  serialize?: (value: V) => unknown;
  /**
   * For a large value: the changes that turn the stored form of `previous`
   * into that of `next` (see `StoreChange`), made as they are asked for, with
   * a null now and then while nothing has changed. A save then sends only
   * these, in small pieces, after the stored default when the file's value is
   * not known.
   */
  changes?: (previous: V, next: V) => Iterator<StoreChange | null>;
}

export type NativeStoreAtom<V> = WritableAtom<V, [V | ((prev: V) => V)], void>;

/** A persisted atom over one key of `store.json`; loads in the background. */
export function atomWithNativeStore<V>(
  key: NativeStoreKey,
  defaultValue: V,
  options: NativeStoreAtomOptions<V> = {},
): NativeStoreAtom<V> {
  const valueAtom = atom<V>(defaultValue);
  const apply = (value: V, update: V | ((prev: V) => V)) => (typeof update === "function" ? (update as (prev: V) => V)(value) : update);
  // Changes made before the stored value arrives are newer than it: they are made again on top of it.
  const madeWhileLoading: (V | ((prev: V) => V))[] = [];
  const persisted = atom(
    (get) => get(valueAtom),
    (get, set, update: V | ((prev: V) => V)) => {
      if (entry.loading) madeWhileLoading.push(update);
      set(valueAtom, apply(get(valueAtom), update));
      dirty = true;
    },
  );
  const entry: RegisteredAtom = {
    key,
    current: () => appStore.get(valueAtom),
    serialize: (value) => (options.serialize ? options.serialize(value as V) : value),
    defaultValue,
    changes: options.changes as RegisteredAtom["changes"],
    loading: true,
    unread: false,
    written: null,
  };
  registered.push(entry);
  startAutosave();
  countPending(key, 1);
  void (async () => {
    try {
      // The read and the check of each key are on the page's timeline.
      const asked = performance.now();
      const stored = await store.get(key);
      const read = performance.now();
      performance.measure?.(NATIVE_STORE_READ_MEASURE, { start: asked, end: read, detail: key });
      if (stored !== undefined) {
        const result = nativeStoreSchemas[key].safeParse(stored);
        performance.measure?.(NATIVE_STORE_CHECK_MEASURE, { start: read, end: performance.now(), detail: key });
        if (result.success) {
          appStore.set(valueAtom, madeWhileLoading.reduce(apply, result.data as V));
          entry.written = { value: result.data };
        } else {
          appLog.warn(`[Storage Cleanup] Invalid data for native store key ${key}, using the default`);
          await store.delete(key);
        }
      }
    } catch (error) {
      entry.unread = true;
      appLog.error(`Failed to load ${key} from storage:`, error);
    } finally {
      entry.loading = false;
      madeWhileLoading.length = 0;
      countPending(key, -1);
    }
  })();
  return persisted;
}

/**
 * True while any native-store atom of this window has not finished loading; with a key, while one
 * of that key has not. A page that reads one key waits for that key alone, so an atom of another
 * key made later (when a feature's module loads) never takes it back to its loading state.
 */
export function useIsStorageLoading(key?: NativeStoreKey): boolean {
  let pending = anyPendingAtom;
  if (key !== undefined) {
    pending = pendingOfKey.get(key) ?? atom((get) => (get(pendingLoadsAtom)[key] ?? 0) > 0);
    pendingOfKey.set(key, pending);
  }
  return useAtomValue(pending, { store: appStore });
}
