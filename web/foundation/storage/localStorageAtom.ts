import type { WritableAtom } from "jotai";
import { atomWithStorage, RESET } from "jotai/utils";
import type { z } from "zod/mini";
import { prefixedKey } from "./keys";
import { type LocalStorageKey, type LocalStorageValue, localStorageSchemas } from "./schemas";
import { appLog } from "../logging";

type Parsed = { ok: true; value: unknown } | { ok: false };

function parseJson(text: string): Parsed {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch {
    return { ok: false };
  }
}

/**
 * Reads one key of web local storage through its schema. Text that is not JSON
 * is left alone and the default used; a value of the wrong shape is removed.
 * A bare (unprefixed) entry of an earlier version is moved under the prefix.
 */
export function readStoredValue<S extends z.ZodMiniType>(key: string, schema: S, fallback: z.output<S>): z.output<S> {
  const fullKey = prefixedKey(key);
  const current = localStorage.getItem(fullKey);
  if (current !== null) {
    const parsed = parseJson(current);
    if (!parsed.ok) return fallback;
    const result = schema.safeParse(parsed.value);
    if (result.success) return result.data;
    appLog.warn(`[Storage Cleanup] Invalid data for storage key ${key}, discarding`);
    localStorage.removeItem(fullKey);
    return fallback;
  }
  const legacy = localStorage.getItem(key);
  if (legacy !== null) {
    const parsed = parseJson(legacy);
    if (!parsed.ok) return fallback;
    const result = schema.safeParse(parsed.value);
    if (result.success) {
      localStorage.setItem(fullKey, legacy);
      localStorage.removeItem(key);
      return result.data;
    }
    appLog.warn(`[Storage Cleanup] Invalid legacy data for storage key ${key}, discarding`);
    localStorage.removeItem(key);
  }
  return fallback;
}

// Follows the writes of other windows; a removed, unparsable or invalid entry
// leaves the value as it is.
function subscribeToOtherWindows<S extends z.ZodMiniType>(key: string, schemaOf: () => S, onValue: (value: z.output<S>) => void) {
  const fullKey = prefixedKey(key);
  const onStorage = (event: StorageEvent) => {
    if (event.key !== fullKey || event.newValue === null) return;
    if (event.storageArea && event.storageArea !== localStorage) return;
    const parsed = parseJson(event.newValue);
    if (!parsed.ok) return;
    const result = schemaOf().safeParse(parsed.value);
    if (result.success) onValue(result.data);
  };
  window.addEventListener("storage", onStorage);
  return () => window.removeEventListener("storage", onStorage);
}

export type PersistedAtom<V> = WritableAtom<V, [V | typeof RESET | ((prev: V) => V | typeof RESET)], void>;

/** A persisted atom over one web-local-storage key validated by the schema `schemaOf` answers when a value is read. */
export function atomWithValidatedLocalStorage<S extends z.ZodMiniType>(
  key: string,
  schemaOf: () => S,
  defaultValue: z.output<S>,
): PersistedAtom<z.output<S>> {
  type V = z.output<S>;
  return atomWithStorage<V>(
    key,
    defaultValue,
    {
      // A key never written needs no schema.
      getItem: (k, initial) => (localStorage.getItem(prefixedKey(k)) === null && localStorage.getItem(k) === null ? initial : readStoredValue(k, schemaOf(), initial)),
      // Written values are trusted; they are checked again only when read.
      setItem: (k, value) => localStorage.setItem(prefixedKey(k), JSON.stringify(value)),
      removeItem: (k) => localStorage.removeItem(prefixedKey(k)),
      subscribe: (k, callback) => subscribeToOtherWindows(k, schemaOf, callback),
    },
    { getOnInit: true },
  );
}

/** A persisted atom for one key of the registry. */
export function atomWithLocalStorage<K extends LocalStorageKey>(
  key: K,
  defaultValue: LocalStorageValue<K>,
): PersistedAtom<LocalStorageValue<K>> {
  return atomWithValidatedLocalStorage(key, () => localStorageSchemas[key], defaultValue) as PersistedAtom<
    LocalStorageValue<K>
  >;
}
