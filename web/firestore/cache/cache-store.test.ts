import { afterEach, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../foundation/testing/fakeBridge";

// store.json as the desktop shell keeps it, each test in a fresh window.
let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function freshWindow(storeFile: Record<string, unknown>) {
  vi.useFakeTimers();
  fake = installFakeBridge({ storeFile });
  vi.resetModules();
  const atoms = await import("./cache-atoms");
  const { appStore } = await import("../../foundation/storage/appStore");
  const { AUTOSAVE_INTERVAL_MS } = await import("../../foundation/storage/nativeStoreAtom");
  await vi.advanceTimersByTimeAsync(0);
  return { ...atoms, appStore, AUTOSAVE_INTERVAL_MS };
}

const users = { "emu:demo": [{ localId: "u1" }] };
const node = (data: Record<string, unknown>) => ({ data, subCollections: {} });

it("discards a stored cache that fails its schema with a warning and keeps the rest of the store", async () => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  const { appStore, firestoreDataCacheAtom } = await freshWindow({ authUsersByProject: users, firestoreDataCache: { "emu:demo:(default)": { people: { ada: { data: 5 } } } } });
  expect(appStore.get(firestoreDataCacheAtom)).toEqual({});
  expect(warn).toHaveBeenCalledWith(expect.stringContaining("firestoreDataCache"));
  expect(fake!.storeFile.authUsersByProject).toEqual(users);
});

it("saves emulator databases in wire form and keeps live projects out of the file", async () => {
  const { appStore, firestoreDataCacheAtom, AUTOSAVE_INTERVAL_MS } = await freshWindow({ authUsersByProject: users });
  appStore.set(firestoreDataCacheAtom, {
    "emu:demo:(default)": { people: { ada: node({ born: new Date(1000) }), odd: node({ n: NaN }) } },
    "live:prod:(default)": { secrets: { s: node({ token: "x" }) } },
  });
  await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
  expect(fake!.storeFile.firestoreDataCache).toEqual({
    "emu:demo:(default)": { people: { ada: node({ born: { type: "firestore/timestamp/1.0", seconds: 1, nanoseconds: 0 } }) } },
  });
  expect(fake!.storeFile.authUsersByProject).toEqual(users);
});

it("writes a large cache in calls of bounded size, then only what changed, and after a failed call starts again from empty", async () => {
  const people = Object.fromEntries(Array.from({ length: 2500 }, (_, i) => [`p${i}`, node({ i })]));
  const key = "emu:demo:(default)";
  const { appStore, firestoreDataCacheAtom, AUTOSAVE_INTERVAL_MS } = await freshWindow({ firestoreDataCache: { [key]: { people } } });
  const { CHANGES_PER_CALL } = await import("../../foundation/storage/nativeStoreAtom");
  const changeCalls = () => fake!.callsOf("plugin:store|set").filter((call) => call.args.changes !== undefined);
  const save = async () => {
    fake!.calls.length = 0;
    await vi.advanceTimersByTimeAsync(AUTOSAVE_INTERVAL_MS);
  };

  // Every document read again with new content: several calls, none over the bound.
  const renewed = Object.fromEntries(Object.keys(people).map((id, i) => [id, node({ i, seen: true })]));
  appStore.set(firestoreDataCacheAtom, { [key]: { people: renewed } });
  await save();
  expect(changeCalls().length).toBeGreaterThanOrEqual(3);
  expect(Math.max(...changeCalls().map((call) => (call.args.changes as unknown[]).length))).toBeLessThanOrEqual(CHANGES_PER_CALL);
  expect(fake!.storeFile.firestoreDataCache).toEqual({ [key]: { people: renewed } });

  // One edit: one call with that document's data.
  appStore.set(firestoreDataCacheAtom, { [key]: { people: { ...renewed, p7: node({ i: 70 }) } } });
  await save();
  expect(changeCalls().map((call) => call.args.changes)).toEqual([[[[key, "people", "p7", "data"], { i: 70 }]]]);

  // A call that fails leaves the file's value unknown: the next save writes it whole, from empty.
  const original = fake!.bridge.invoke;
  let failOnce = true;
  fake!.bridge.invoke = async (command, args = {}) => {
    if (command === "plugin:store|set" && args.changes !== undefined && failOnce) {
      failOnce = false;
      throw "disk full";
    }
    return original(command, args);
  };
  vi.spyOn(console, "error").mockImplementation(() => {});
  appStore.set(firestoreDataCacheAtom, { [key]: { people: { ...renewed, p8: node({ i: 80 }) } } });
  await save();
  await save();
  expect(fake!.callsOf("plugin:store|set")[0].args).toEqual({ rid: 1, key: "firestoreDataCache", value: {} });
  expect(fake!.storeFile.firestoreDataCache).toEqual({ [key]: { people: { ...renewed, p8: node({ i: 80 }) } } });
});
