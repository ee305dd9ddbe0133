import { renderHook } from "@testing-library/react";
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeBridge, installFakeBridge } from "../testing/fakeBridge";

// The layer keeps per-window state (registered atoms, timer), so each test
// starts from freshly evaluated modules, as a new window would.
async function freshLayer() {
  vi.resetModules();
  const layer = await import("./nativeStoreAtom");
  const { appStore } = await import("./appStore");
  return { ...layer, appStore };
}

const users = { "emu:demo": [{ localId: "u1", email: "a@b.c" }] };
const cache = { "emu:demo:(default)": { people: { ada: { data: { n: 1 }, subCollections: {} } } } };

let fake: FakeBridge | undefined;
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("native-store atoms in the desktop shell", () => {
  it("loads stored values, replaces invalid ones by the default and deletes them", async () => {
    fake = installFakeBridge({ storeFile: { authUsersByProject: users, firestoreDataCache: { "emu:x": "bad" } } });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const { atomWithNativeStore, appStore } = await freshLayer();
    const usersAtom = atomWithNativeStore("authUsersByProject", {});
    const cacheAtom = atomWithNativeStore("firestoreDataCache", {});
    await vi.advanceTimersByTimeAsync(0);

    expect(appStore.get(usersAtom)).toEqual(users);
    expect(appStore.get(cacheAtom)).toEqual({});
    expect(warn).toHaveBeenCalledWith(expect.stringContaining("firestoreDataCache"));
    expect(fake.callsOf("plugin:store|delete")).toEqual([
      { command: "plugin:store|delete", args: { rid: 1, key: "firestoreDataCache" } },
    ]);
    expect(fake.callsOf("plugin:store|load")[0]?.args).toEqual({
      path: "store.json",
      options: { defaults: {}, autoSave: false },
    });
    // Loading alone never writes the file.
    await vi.advanceTimersByTimeAsync(20_000);
    expect(fake.callsOf("plugin:store|save")).toHaveLength(0);
  });

  it("writes every registered key, serialized, once per period after a change", async () => {
    fake = installFakeBridge({ storeFile: { authUsersByProject: users } });
    const { atomWithNativeStore, appStore, AUTOSAVE_INTERVAL_MS } = await freshLayer();
    const usersAtom = atomWithNativeStore("authUsersByProject", {});
    const cacheAtom = atomWithNativeStore("firestoreDataCache", {}, {
      serialize: (value) => ({ ...value, serialized: {} }),
    });
    await vi.advanceTimersByTimeAsync(0);

    appStore.set(cacheAtom, cache);
    appStore.set(cacheAtom, (prev) => ({ ...prev }));
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS - 1);
    expect(fake.storeFile).toEqual({ authUsersByProject: users });

    await vi.advanceTimersByTimeAsync(1);
    expect(fake.storeFile).toEqual({ authUsersByProject: users, firestoreDataCache: { ...cache, serialized: {} } });
    expect(fake.callsOf("plugin:store|save")).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS * 3);
    expect(fake.callsOf("plugin:store|save")).toHaveLength(1);
    expect(appStore.get(usersAtom)).toEqual(users);
  });

  it("leaves a key alone while its stored value is still being read", async () => {
    fake = installFakeBridge({ storeFile: { firestoreDataCache: cache } });
    let releaseCache: () => void = () => {};
    const held = new Promise<void>((resolve) => (releaseCache = resolve));
    fake.handle("plugin:store|get", async ({ key }) => {
      if (key === "firestoreDataCache") await held;
      return key === "firestoreDataCache" ? [cache, true] : [null, false];
    });
    const { atomWithNativeStore, appStore, AUTOSAVE_INTERVAL_MS } = await freshLayer();
    const usersAtom = atomWithNativeStore("authUsersByProject", {});
    const cacheAtom = atomWithNativeStore("firestoreDataCache", {});
    await vi.advanceTimersByTimeAsync(0);

    appStore.set(usersAtom, users);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
    expect(fake.storeFile).toEqual({ firestoreDataCache: cache, authUsersByProject: users });
    expect(fake.callsOf("plugin:store|set").map((call) => call.args.key)).toEqual(["authUsersByProject"]);

    releaseCache();
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
    expect(appStore.get(cacheAtom)).toEqual(cache);
    expect(fake.storeFile.firestoreDataCache).toEqual(cache);
  });

  it("makes changes made while the stored value was being read again on top of it", async () => {
    fake = installFakeBridge({ storeFile: { firestoreDataCache: cache } });
    let releaseCache: () => void = () => {};
    const held = new Promise<void>((resolve) => (releaseCache = resolve));
    fake.handle("plugin:store|get", async ({ key }) => {
      await held;
      return key === "firestoreDataCache" ? [cache, true] : [null, false];
    });
    const { atomWithNativeStore, appStore, AUTOSAVE_INTERVAL_MS } = await freshLayer();
    const cacheAtom = atomWithNativeStore<Record<string, unknown>>("firestoreDataCache", {});
    await vi.advanceTimersByTimeAsync(0);

    // A database mirrored before the stored cache arrived, and a replaced entry of the stored one.
    const mirrored = { fresh: { x: { data: { n: 2 }, subCollections: {} } } };
    appStore.set(cacheAtom, (prev) => ({ ...prev, "emu:demo:other": mirrored }));
    appStore.set(cacheAtom, (prev) => ({ ...prev, "emu:demo:(default)": mirrored }));
    releaseCache();
    await vi.advanceTimersByTimeAsync(0);
    const expected = { "emu:demo:(default)": mirrored, "emu:demo:other": mirrored };
    expect(appStore.get(cacheAtom)).toEqual(expected);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
    expect(fake.storeFile.firestoreDataCache).toEqual(expected);
  });

  it("never writes a key over a stored value it could not read", async () => {
    fake = installFakeBridge({ storeFile: { firestoreDataCache: cache } });
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake.handle("plugin:store|get", ({ key }) => {
      if (key === "firestoreDataCache") throw "the answer was lost";
      return [null, false];
    });
    const { atomWithNativeStore, appStore, AUTOSAVE_INTERVAL_MS } = await freshLayer();
    const usersAtom = atomWithNativeStore("authUsersByProject", {});
    const cacheAtom = atomWithNativeStore("firestoreDataCache", {});
    await vi.advanceTimersByTimeAsync(0);

    appStore.set(cacheAtom, { "emu:demo:(default)": {} });
    appStore.set(usersAtom, users);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS * 2);
    expect(fake.storeFile).toEqual({ firestoreDataCache: cache, authUsersByProject: users });
    expect(fake.callsOf("plugin:store|set").map((call) => call.args.key)).toEqual(["authUsersByProject"]);
  });

  it("keeps a change pending when the save fails", async () => {
    fake = installFakeBridge();
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { atomWithNativeStore, appStore, AUTOSAVE_INTERVAL_MS } = await freshLayer();
    const usersAtom = atomWithNativeStore("authUsersByProject", {});
    await vi.advanceTimersByTimeAsync(0);
    let failures = 1;
    fake.handle("plugin:store|save", () => {
      if (failures-- > 0) throw "Failed to write store.json";
      return null;
    });

    appStore.set(usersAtom, users);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
    expect(console.error).toHaveBeenCalledWith("Failed to save native store:", expect.any(Error));
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
    expect(fake.callsOf("plugin:store|save")).toHaveLength(2);
  });

  it("reports loading until every atom has finished, failed loads included", async () => {
    fake = installFakeBridge();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let releaseLoad: () => void = () => {};
    fake.handle("plugin:store|load", () => new Promise((resolve) => (releaseLoad = () => resolve(1))));
    fake.handle("plugin:store|get", () => {
      throw "store.json is not JSON";
    });
    const { atomWithNativeStore, useIsStorageLoading, appStore } = await freshLayer();
    const usersAtom = atomWithNativeStore("authUsersByProject", { keep: [] });
    const { result } = renderHook(() => useIsStorageLoading());
    expect(result.current).toBe(true);

    await act(async () => {
      releaseLoad();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(result.current).toBe(false);
    expect(error).toHaveBeenCalledWith("Failed to load authUsersByProject from storage:", expect.any(Error));
    expect(appStore.get(usersAtom)).toEqual({ keep: [] });
  });

  it("reports one key loading until its own atoms have finished, whatever other keys do later", async () => {
    fake = installFakeBridge({ storeFile: { authUsersByProject: users, firestoreDataCache: cache } });
    const { atomWithNativeStore, useIsStorageLoading } = await freshLayer();
    atomWithNativeStore("firestoreDataCache", {});
    const { result } = renderHook(() => ({ cache: useIsStorageLoading("firestoreDataCache"), any: useIsStorageLoading() }));
    expect(result.current).toEqual({ cache: true, any: true });
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current).toEqual({ cache: false, any: false });

    // An atom of another key, made when its feature loads, leaves the first key loaded.
    let releaseUsers: () => void = () => {};
    fake.handle("plugin:store|get", ({ key }) => (key === "authUsersByProject" ? new Promise((resolve) => (releaseUsers = () => resolve([users, true]))) : [cache, true]));
    act(() => void atomWithNativeStore("authUsersByProject", {}));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(result.current).toEqual({ cache: false, any: true });
    await act(async () => {
      releaseUsers();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(result.current).toEqual({ cache: false, any: false });
  });
});

describe("native-store atoms in a plain browser", () => {
  it("keep the store in local storage and flush once more when the page goes away", async () => {
    localStorage.setItem("tarnel:nativeStoreFallbackKey", JSON.stringify({ authUsersByProject: users, other: 1 }));
    const { atomWithNativeStore, appStore, AUTOSAVE_INTERVAL_MS } = await freshLayer();
    const usersAtom = atomWithNativeStore("authUsersByProject", {});
    const cacheAtom = atomWithNativeStore("firestoreDataCache", {});
    await vi.advanceTimersByTimeAsync(0);
    expect(appStore.get(usersAtom)).toEqual(users);

    const stored = () => JSON.parse(localStorage.getItem("tarnel:nativeStoreFallbackKey") ?? "null") as unknown;
    appStore.set(cacheAtom, cache);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
    expect(stored()).toEqual({ authUsersByProject: users, other: 1, firestoreDataCache: cache });

    // The unload flush writes even without a change, and no timed flush follows it.
    localStorage.removeItem("tarnel:nativeStoreFallbackKey");
    window.dispatchEvent(new Event("pagehide"));
    await vi.advanceTimersByTimeAsync(0);
    expect(stored()).toEqual({ authUsersByProject: users, other: 1, firestoreDataCache: cache });

    localStorage.removeItem("tarnel:nativeStoreFallbackKey");
    appStore.set(cacheAtom, {});
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS * 2);
    expect(stored()).toBeNull();
  });

  it("tries a value that local storage has no room for once, not every period, until the next change", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { atomWithNativeStore, appStore, AUTOSAVE_INTERVAL_MS } = await freshLayer();
    const cacheAtom = atomWithNativeStore("firestoreDataCache", {});
    await vi.advanceTimersByTimeAsync(0);
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    appStore.set(cacheAtom, { big: "x".repeat(6_000_000) });
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS * 3);
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(console.error).toHaveBeenCalledWith("Failed to save native store:", expect.objectContaining({ name: "QuotaExceededError" }));
    appStore.set(cacheAtom, cache);
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
    expect(JSON.parse(localStorage.getItem("tarnel:nativeStoreFallbackKey") ?? "null")).toEqual({ firestoreDataCache: cache });
  });

  it("starts from an empty store when the stored stand-in is unreadable", async () => {
    localStorage.setItem("tarnel:nativeStoreFallbackKey", "[1,2");
    const { atomWithNativeStore, appStore } = await freshLayer();
    const usersAtom = atomWithNativeStore("authUsersByProject", { none: [] });
    await vi.advanceTimersByTimeAsync(0);
    expect(appStore.get(usersAtom)).toEqual({ none: [] });
  });
});
