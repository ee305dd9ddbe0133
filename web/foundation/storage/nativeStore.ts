import { isDesktopShell } from "../desktop";
import { invoke } from "../native";
import { isPlainObject, prefixedKey } from "./keys";

// The key-value file of the native side. Only this module knows the store
// plug-in's command names and argument shapes.
export interface KeyValueStore {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  delete(key: string): Promise<boolean>;
  keys(): Promise<string[]>;
  save(): Promise<void>;
}

export const NATIVE_STORE_FILE = "store.json";
export const NATIVE_STORE_FALLBACK_KEY = "nativeStoreFallbackKey";

function createPluginStore(): KeyValueStore {
  let resourceId: Promise<number> | null = null;
  // Opened on first use, with no defaults and the plug-in's autosave off, so the
  // file changes only when the persisted-state layer asks for a save.
  const rid = (): Promise<number> => {
    resourceId ??= invoke<number>("plugin:store|load", {
      path: NATIVE_STORE_FILE,
      options: { defaults: {}, autoSave: false },
    }).catch((error: unknown) => {
      resourceId = null;
      throw error;
    });
    return resourceId;
  };
  return {
    async get(key) {
      const answer = await invoke<[unknown, boolean]>("plugin:store|get", { rid: await rid(), key });
      return Array.isArray(answer) && answer[1] ? answer[0] : undefined;
    },
    async set(key, value) {
      await invoke("plugin:store|set", { rid: await rid(), key, value });
    },
    async delete(key) {
      return Boolean(await invoke<boolean>("plugin:store|delete", { rid: await rid(), key }));
    },
    async keys() {
      const answer = await invoke<unknown>("plugin:store|keys", { rid: await rid() });
      return Array.isArray(answer) ? answer.filter((k): k is string => typeof k === "string") : [];
    },
    async save() {
      await invoke("plugin:store|save", { rid: await rid() });
    },
  };
}

// Outside the desktop shell the native file is replaced by one object kept in
// web local storage.
function createFallbackStore(): KeyValueStore {
  const fullKey = prefixedKey(NATIVE_STORE_FALLBACK_KEY);
  let data: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(fullKey) ?? "{}");
    if (isPlainObject(parsed)) data = parsed;
  } catch {
    data = {};
  }
  return {
    async get(key) {
      return Object.prototype.hasOwnProperty.call(data, key) ? data[key] : undefined;
    },
    async set(key, value) {
      data[key] = value;
    },
    async delete(key) {
      delete data[key];
      return true;
    },
    async keys() {
      return Object.keys(data);
    },
    async save() {
      localStorage.setItem(fullKey, JSON.stringify(data));
    },
  };
}

let backend: KeyValueStore | null = null;
function currentBackend(): KeyValueStore {
  backend ??= isDesktopShell() ? createPluginStore() : createFallbackStore();
  return backend;
}

// Work that must reach the file before anything else uses it; while it runs,
// every call through `store` waits for it to settle.
let firstUse: Promise<void> | null = null;

function afterFirstUse<T>(operation: (backend: KeyValueStore) => Promise<T>): Promise<T> {
  return firstUse ? firstUse.then(() => operation(currentBackend())) : operation(currentBackend());
}

/**
 * Runs `work` on the file ahead of every later call through `store`, so the
 * window's modules may load and start their reads while it runs. Answers the
 * work's own outcome; a failure does not hold the later calls back.
 */
export function runBeforeOtherUses(work: (direct: KeyValueStore) => Promise<void>): Promise<void> {
  const run = work(currentBackend());
  const settled = run.then(
    () => {},
    () => {},
  );
  firstUse = settled;
  void settled.then(() => {
    if (firstUse === settled) firstUse = null;
  });
  return run;
}

// The window's one native store; the backend is chosen on first use.
export const store: KeyValueStore = {
  get: (key) => afterFirstUse((b) => b.get(key)),
  set: (key, value) => afterFirstUse((b) => b.set(key, value)),
  delete: (key) => afterFirstUse((b) => b.delete(key)),
  keys: () => afterFirstUse((b) => b.keys()),
  save: () => afterFirstUse((b) => b.save()),
};
