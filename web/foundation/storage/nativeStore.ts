import { isDesktopShell } from "../desktop";
import { invoke } from "../native";
import { isPlainObject, prefixedKey } from "./keys";

// The key-value file of the native side. Only this module knows the store
// plug-in's command names and argument shapes.
export interface KeyValueStore {
  get(key: string): Promise<unknown>;
  set(key: string, value: unknown): Promise<void>;
  /** Changes parts of an object stored under `key`, in order; see `applyStoreChanges`. */
  patch(key: string, changes: readonly StoreChange[]): Promise<void>;
  delete(key: string): Promise<boolean>;
  /** The stored keys; with `of`, the member names of the object stored under that key. */
  keys(of?: string): Promise<string[]>;
  save(): Promise<void>;
}

/**
 * One change inside a stored value: the member names below the key, and the
 * value to put there (objects on the way are made as needed), or none to
 * remove that member.
 */
export type StoreChange = readonly [path: readonly string[], value?: unknown];

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

/** The value with the changes made, as the native store makes them; the value itself is changed. */
export function applyStoreChanges(value: unknown, changes: readonly StoreChange[]): Record<string, unknown> {
  const root = isObject(value) ? value : {};
  for (const [path, ...rest] of changes) {
    let node = root;
    for (const name of path.slice(0, -1)) {
      if (!isObject(node[name])) node[name] = {};
      node = node[name] as Record<string, unknown>;
    }
    const last = path[path.length - 1];
    if (rest.length > 0) node[last] = rest[0];
    else delete node[last];
  }
  return root;
}

export const NATIVE_STORE_FILE = "store.json";
export const NATIVE_STORE_FALLBACK_KEY = "nativeStoreFallbackKey";

function createPluginStore(): KeyValueStore {
  let resourceId: Promise<number> | null = null;
  let openId: number | null = null;
  // Opened on first use, with no defaults and the plug-in's autosave off, so the
  // file changes only when the persisted-state layer asks for a save.
  const rid = (): Promise<number> => {
    resourceId ??= invoke<number>("plugin:store|load", {
      path: NATIVE_STORE_FILE,
      options: { defaults: {}, autoSave: false },
    }).then((id) => (openId = id)).catch((error: unknown) => {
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
    patch(key, changes) {
      // Once the store is open the call goes out at once, so that its encoding
      // is part of the caller's own piece of work.
      if (openId !== null) return invoke("plugin:store|set", { rid: openId, key, changes });
      return rid().then((id) => invoke("plugin:store|set", { rid: id, key, changes }));
    },
    async delete(key) {
      return Boolean(await invoke<boolean>("plugin:store|delete", { rid: await rid(), key }));
    },
    async keys(of) {
      const answer = await invoke<unknown>("plugin:store|keys", of === undefined ? { rid: await rid() } : { rid: await rid(), key: of });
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
    async patch(key, changes) {
      // In place: the value was made by the store's writer, which patches only what it set itself.
      data[key] = applyStoreChanges(data[key], changes);
    },
    async delete(key) {
      delete data[key];
      return true;
    },
    async keys(of) {
      if (of === undefined) return Object.keys(data);
      const value = data[of];
      return isObject(value) ? Object.keys(value) : [];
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
  patch: (key, changes) => afterFirstUse((b) => b.patch(key, changes)),
  delete: (key) => afterFirstUse((b) => b.delete(key)),
  keys: (of) => afterFirstUse((b) => b.keys(of)),
  save: () => afterFirstUse((b) => b.save()),
};
