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
