import { atom, createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { firestoreDataCacheAtom, selectedDatabaseIdAtom } from "../cache/cache-atoms";
import { beginLocalWrite } from "./change-flash";
import { firestoreLoadErrorAtom, firestoreLoadedAtom, loadFirestoreAtom, selfHealCollectionAtom, stopFirestoreListenersAtom, watchLiveDocumentAtom } from "./load-atoms";

// The emulator's answers stand in here; the real reads run in Chromium against it.
const reads = vi.hoisted(() => ({ mirror: vi.fn(), scan: vi.fn(), document: vi.fn(), page: vi.fn() }));
vi.mock("./mirror", () => ({ mirrorDatabase: reads.mirror, scanDatabase: reads.scan }));
vi.mock("../rest/firestore-rest", async (original) => ({
  ...(await original<typeof import("../rest/firestore-rest")>()),
  requireMeta: (client: { databaseId: string }) => client,
  readRestDocument: reads.document,
  runQueryPage: reads.page,
}));
vi.mock("../../connections/firebase-clients", () => ({
  firebaseClientsAtom: atom({ getAdminFirestore: (databaseId: string) => ({ databaseId }) }),
}));

const emu = makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 });
const node = (data: Record<string, unknown>) => ({ data, subCollections: {} });
const deferred = <T,>() => {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
};
const mirrorOf = (tree: Record<string, unknown>) => ({ tree, updateTimes: new Map(), documentCount: 1 });

beforeEach(() => {
  vi.useFakeTimers();
  reads.mirror.mockReset();
  reads.scan.mockReset().mockResolvedValue({ changed: [], removed: [], updateTimes: new Map() });
});
afterEach(() => vi.useRealTimers());

describe("loading an emulator database", () => {
  it("a load that settles after a switch fills its own entry and keeps no scans going", async () => {
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    const first = deferred<ReturnType<typeof mirrorOf>>();
    reads.mirror.mockReturnValueOnce(first.promise).mockResolvedValueOnce(mirrorOf({ b: { x: node({}) } }));
    const slow = store.set(loadFirestoreAtom);
    store.set(stopFirestoreListenersAtom);
    store.set(selectedDatabaseIdAtom, "other");
    await store.set(loadFirestoreAtom);
    first.resolve(mirrorOf({ a: { y: node({}) } }));
    await slow;
    expect(store.get(firestoreDataCacheAtom)).toEqual({ "emu:demo:(default)": { a: { y: node({}) } }, "emu:demo:other": { b: { x: node({}) } } });
    expect(store.get(firestoreLoadedAtom)).toBe(true);

    await vi.advanceTimersByTimeAsync(60_000);
    expect(reads.scan.mock.calls.every(([meta]) => meta.databaseId === "other")).toBe(true);
    expect(reads.scan).toHaveBeenCalled();
    store.set(stopFirestoreListenersAtom);
    const calls = reads.scan.mock.calls.length;
    await vi.advanceTimersByTimeAsync(120_000);
    expect(reads.scan).toHaveBeenCalledTimes(calls);
  });

  it("a failed read keeps the cached tree and reports the error", async () => {
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    store.set(firestoreDataCacheAtom, { "emu:demo:(default)": { kept: { d: node({ a: 1 }) } } });
    reads.mirror.mockRejectedValue(new TypeError("Failed to fetch"));
    await store.set(loadFirestoreAtom);
    expect(store.get(firestoreLoadErrorAtom)).toBe("Failed to fetch");
    expect(store.get(firestoreLoadedAtom)).toBe(false);
    expect(store.get(firestoreDataCacheAtom)["emu:demo:(default)"]).toEqual({ kept: { d: node({ a: 1 }) } });
    store.set(stopFirestoreListenersAtom);
  });
});

describe("the shown document on an emulator", () => {
  it("drops a read that crossed one of our writes, and takes the next", async () => {
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    store.set(firestoreDataCacheAtom, { "emu:demo:(default)": { c: { d: node({ v: "old" }) } } });
    const stale = deferred<Record<string, unknown>>();
    reads.document.mockReturnValueOnce(stale.promise).mockResolvedValue({ v: "new" });
    store.set(watchLiveDocumentAtom, ["c", "d"]);
    // Our write goes out while the read is on its way and is put in the cache at once.
    const settled = beginLocalWrite(["c", "d"]);
    store.set(firestoreDataCacheAtom, { "emu:demo:(default)": { c: { d: node({ v: "new" }) } } });
    stale.resolve({ v: "old" });
    await vi.advanceTimersByTimeAsync(0);
    settled();
    expect(store.get(firestoreDataCacheAtom)["emu:demo:(default)"]).toEqual({ c: { d: node({ v: "new" }) } });
    await vi.advanceTimersByTimeAsync(1000);
    expect(reads.document).toHaveBeenCalledTimes(2);
    expect(store.get(firestoreDataCacheAtom)["emu:demo:(default)"]).toEqual({ c: { d: node({ v: "new" }) } });
    store.set(stopFirestoreListenersAtom);
  });
});

describe("the mirror's scans", () => {
  it("leave a document we wrote during the scan as we wrote it, and read it again next time", async () => {
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    reads.mirror.mockResolvedValueOnce(mirrorOf({ c: { d: node({ v: "old" }) } }));
    await store.set(loadFirestoreAtom);
    const stale = deferred<{ changed: { path: string[]; data: Record<string, unknown> }[]; removed: string[][]; updateTimes: Map<string, string> }>();
    reads.scan.mockReturnValueOnce(stale.promise).mockResolvedValue({ changed: [{ path: ["c", "d"], data: { v: "new" } }], removed: [], updateTimes: new Map([["c/d", "t2"]]) });
    await vi.advanceTimersByTimeAsync(60_000);
    const settled = beginLocalWrite(["c", "d"]);
    store.set(firestoreDataCacheAtom, { "emu:demo:(default)": { c: { d: node({ v: "new" }) } } });
    stale.resolve({ changed: [{ path: ["c", "d"], data: { v: "old" } }], removed: [], updateTimes: new Map([["c/d", "t1"]]) });
    await vi.advanceTimersByTimeAsync(0);
    settled();
    expect(store.get(firestoreDataCacheAtom)["emu:demo:(default)"]).toEqual({ c: { d: node({ v: "new" }) } });
    await vi.advanceTimersByTimeAsync(60_000);
    // The next scan no longer knows the document's time, so it reads it again.
    expect(reads.scan.mock.calls[1][1].has("c/d")).toBe(false);
    store.set(stopFirestoreListenersAtom);
  });
});

describe("checking a collection's ids on an emulator", () => {
  const documents = (ids: readonly string[]) => ids.map((id) => ({ name: `projects/demo/databases/(default)/documents/c/${id}`, fields: { v: { stringValue: id } } }));
  it.each([
    ["the same ids", ["a", "b"], false],
    ["the same ids in another order", ["b", "a"], false],
    ["as many ids, one of them another", ["a", "x"], true],
    ["one id more", ["b", "a", "x"], true],
    ["one id fewer", ["a"], true],
  ])("%s: the collection read again and replaced: %s", async (_case, fresh, again) => {
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    store.set(firestoreDataCacheAtom, { "emu:demo:(default)": { c: { a: node({ v: "a" }), b: node({ v: "b" }) } } });
    reads.page.mockReset().mockResolvedValue(documents(fresh));
    await store.set(selfHealCollectionAtom, ["c"]);
    expect(reads.page).toHaveBeenCalledTimes(again ? 2 : 1);
    const ids = Object.keys(store.get(firestoreDataCacheAtom)["emu:demo:(default)"].c).sort();
    expect(ids).toEqual(again ? [...fresh].sort() : ["a", "b"]);
  });
});
