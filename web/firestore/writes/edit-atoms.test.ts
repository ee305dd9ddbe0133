import { createStore } from "jotai";
import { atom } from "jotai";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { documentEditHistoryAtom, firestoreDataCacheAtom } from "../cache/cache-atoms";
import { FIELD_PATCH_MISSING as MISSING } from "../values/wire-logic";
import { editsBeingWritten, restoreDocument, undoRedoDocumentEditAtom, updateDocumentAtom } from "./edit-atoms";
import { EDIT_HISTORY_LIMIT } from "./edit-logic";

// The services stand in for the emulator here; the real ones are exercised in Chromium against it.
const services = vi.hoisted(() => ({ fieldPatches: vi.fn(), document: vi.fn() }));
vi.mock("./write-services", async (original) => ({
  ...(await original<typeof import("./write-services")>()),
  runFirestoreFieldPatches: services.fieldPatches,
  writeFirestoreDocument: services.document,
}));
const client = vi.hoisted(() => ({ fake: "client" }));
vi.mock("../../connections/firebase-clients", () => ({
  firebaseClientsAtom: atom({ getAdminFirestore: () => client }),
}));

const emu = makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 });
const KEY = "emu:demo:(default)";
const node = (data: Record<string, unknown>) => ({ data, subCollections: {} });

function storeWith(tree: Record<string, unknown>) {
  const store = createStore();
  store.set(connectionsAtom, [emu]);
  store.set(currentConnectionIdAtom, emu.connectionId);
  store.set(firestoreDataCacheAtom, { [KEY]: tree as never });
  return store;
}
const dataOf = (store: ReturnType<typeof storeWith>, collection: string, id: string) =>
  (store.get(firestoreDataCacheAtom)[KEY] as Record<string, Record<string, { data: unknown }>>)[collection]?.[id]?.data;

beforeEach(() => {
  localStorage.clear();
  services.fieldPatches.mockReset().mockResolvedValue(undefined);
  services.document.mockReset().mockResolvedValue(undefined);
});

describe("updateDocumentAtom", () => {
  it.each([
    [{ path: ["users"], data: {} }, "Invalid document path"],
    [{ path: ["users", "a"], fieldPath: "items[1]", value: 1 }, "Cannot update array elements by index. Update the full document instead."],
    [{ path: ["users", "a"] }, "Either data, fieldPath+value, or patches must be provided"],
  ])("refuses %j", async (request, message) => {
    const store = storeWith({ users: { a: node({ items: [1, 2] }) } });
    await expect(store.set(updateDocumentAtom, request)).rejects.toThrow(message);
    expect(services.fieldPatches).not.toHaveBeenCalled();
  });

  it("refuses without a connection", async () => {
    const store = storeWith({});
    store.set(currentConnectionIdAtom, null);
    await expect(store.set(updateDocumentAtom, { path: ["a", "b"], data: {} })).rejects.toThrow("No active connection");
  });

  it("writes nothing and records nothing for a value the field already holds", async () => {
    const store = storeWith({ users: { a: node({ n: 1, m: { x: 1 } }) } });
    await store.set(updateDocumentAtom, { path: ["users", "a"], fieldPath: "n", value: 1 });
    await store.set(updateDocumentAtom, { path: ["users", "a"], data: { n: 1, m: { x: 1 } } });
    await store.set(updateDocumentAtom, { path: ["users", "a"], patches: [{ fieldPath: "n", before: 1, after: 1 }] });
    expect(services.fieldPatches).not.toHaveBeenCalled();
    expect(services.document).not.toHaveBeenCalled();
    expect(store.get(documentEditHistoryAtom).byKey).toEqual({});
  });

  it("renames a field as one update, journaled both ways, and undoes it as one entry", async () => {
    const store = storeWith({ users: { a: node({ a: 1 }) } });
    const rename = [
      { fieldPath: "a", before: 1, after: MISSING },
      { fieldPath: "b", before: MISSING, after: 1 },
    ];
    await store.set(updateDocumentAtom, { path: ["users", "a"], patches: rename });
    expect(dataOf(store, "users", "a")).toEqual({ b: 1 });
    expect(services.fieldPatches).toHaveBeenCalledWith(emu, client, {
      databaseId: "(default)",
      path: ["users", "a"],
      writes: [{ fieldPath: "a", value: MISSING }, { fieldPath: "b", value: 1 }],
      before: [{ fieldPath: "a", value: 1 }, { fieldPath: "b", value: MISSING }],
      after: [{ fieldPath: "a", value: MISSING }, { fieldPath: "b", value: 1 }],
    });
    expect(await store.set(undoRedoDocumentEditAtom, { path: ["users", "a"], direction: "undo" })).toBe("success");
    expect(dataOf(store, "users", "a")).toEqual({ a: 1 });
    expect(services.fieldPatches.mock.calls[1][2].writes).toEqual([{ fieldPath: "a", value: 1 }, { fieldPath: "b", value: MISSING }]);
    expect(await store.set(undoRedoDocumentEditAtom, { path: ["users", "a"], direction: "redo" })).toBe("success");
    expect(dataOf(store, "users", "a")).toEqual({ b: 1 });
    expect(await store.set(undoRedoDocumentEditAtom, { path: ["users", "a"], direction: "redo" })).toBe("no_history");
  });

  it("answers conflict and drops the history when the field changed elsewhere", async () => {
    const store = storeWith({ users: { a: node({ n: 1 }) } });
    await store.set(updateDocumentAtom, { path: ["users", "a"], fieldPath: "n", value: 2 });
    store.set(firestoreDataCacheAtom, { [KEY]: { users: { a: node({ n: 3 }) } } });
    expect(await store.set(undoRedoDocumentEditAtom, { path: ["users", "a"], direction: "undo" })).toBe("conflict");
    expect(store.get(documentEditHistoryAtom).byKey).toEqual({});
    expect(services.fieldPatches).toHaveBeenCalledTimes(1);
  });

  it("tells of a document's edits being written until they are in its history or have failed", async () => {
    const store = storeWith({ users: { a: node({ n: 1 }) } });
    const key = "emu:demo/(default)/users/a";
    const history = () => store.get(documentEditHistoryAtom).byKey[key]?.past.length ?? 0;
    let answer = (_error?: Error) => {};
    services.fieldPatches.mockImplementation(() => new Promise<void>((resolve, reject) => (answer = (error) => (error ? reject(error) : resolve()))));
    const edit = store.set(updateDocumentAtom, { path: ["users", "a"], fieldPath: "n", value: 2 });
    const written = editsBeingWritten(key);
    expect(written).not.toBeNull();
    expect(editsBeingWritten("emu:demo/(default)/users/b")).toBeNull();
    answer();
    await written;
    expect(history()).toBe(1);
    expect(editsBeingWritten(key)).toBeNull();
    await edit;

    const failing = store.set(updateDocumentAtom, { path: ["users", "a"], fieldPath: "n", value: 3 });
    const settled = editsBeingWritten(key);
    answer(new Error("refused"));
    await expect(failing).rejects.toThrow("refused");
    await settled;
    expect(history()).toBe(1);
    expect(editsBeingWritten(key)).toBeNull();
  });

  it("keeps 50 entries per document", async () => {
    const store = storeWith({ users: { a: node({ n: 0 }) } });
    for (let i = 1; i <= EDIT_HISTORY_LIMIT + 1; i++) await store.set(updateDocumentAtom, { path: ["users", "a"], fieldPath: "n", value: i });
    expect(store.get(documentEditHistoryAtom).byKey["emu:demo/(default)/users/a"].past).toHaveLength(EDIT_HISTORY_LIMIT);
  });

  it("puts the cache back exactly when the write fails, the document's absence included", async () => {
    const store = storeWith({ users: { a: node({ n: 1 }) }, empty: {} });
    services.document.mockRejectedValue(new Error("refused"));
    services.fieldPatches.mockRejectedValue(new Error("refused"));
    const before = store.get(firestoreDataCacheAtom)[KEY];
    await expect(store.set(updateDocumentAtom, { path: ["users", "a"], data: { n: 2 } })).rejects.toThrow("refused");
    await expect(store.set(updateDocumentAtom, { path: ["users", "new"], fieldPath: "x", value: 1 })).rejects.toThrow("refused");
    await expect(store.set(updateDocumentAtom, { path: ["empty", "x", "sub", "y"], data: { z: 1 } })).rejects.toThrow("refused");
    expect(store.get(firestoreDataCacheAtom)[KEY]).toEqual(before);
    expect(store.get(documentEditHistoryAtom).byKey).toEqual({});
  });

  it("saves a whole document with the cached data as before, and none for a document not cached", async () => {
    const store = storeWith({ users: { a: node({ n: 1 }) } });
    await store.set(updateDocumentAtom, { path: ["users", "a"], data: { n: 2 } });
    await store.set(updateDocumentAtom, { path: ["users", "b"], data: { n: 2 } });
    expect(services.document.mock.calls.map((call) => call[2].before)).toEqual([{ n: 1 }, null]);
    expect(services.document.mock.calls[0][2]).toMatchObject({ op: "set", data: { n: 2 } });
  });
});

describe("restoreDocument", () => {
  it("keeps what others changed meanwhile", () => {
    const prior = { a: { x: node({ v: 1 }) } };
    const now = { a: { x: node({ v: 2 }), y: node({ w: 1 }) }, b: { z: node({}) } };
    expect(restoreDocument(now, prior, ["a", "x"])).toEqual({ a: { x: node({ v: 1 }), y: node({ w: 1 }) }, b: { z: node({}) } });
    expect(restoreDocument(now, prior, ["b", "z"])).toEqual({ a: now.a });
  });
});
