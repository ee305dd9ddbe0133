import { renderHook } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection, makeLiveConnection } from "../../connections/connections";
import { TabScopeProvider } from "../../ui/widgets/tab-scope";
import { collectionFiltersAtom } from "../query/query-atoms";
import {
  collectionDeletedAtom,
  connectedDatabasesAtom,
  documentCreatedAtom,
  documentDeletedAtom,
  firestoreDataAtom,
  firestoreDataCacheAtom,
  livePaginationAtom,
  missingDocumentsAtom,
  selectedDatabaseIdAtom,
  useCollectionDocumentIds,
  useDocumentPresence,
} from "./cache-atoms";

const emu = makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 });
const live = makeLiveConnection("prod", "me@example.com", "readwrite");

function storeWith(connection: typeof emu | typeof live | null) {
  const store = createStore();
  store.set(connectionsAtom, [emu, live]);
  store.set(currentConnectionIdAtom, connection?.connectionId ?? null);
  return store;
}

beforeEach(() => localStorage.clear());

describe("database selection", () => {
  it("reads the default database and no list without a connection, and writes nothing", () => {
    const store = storeWith(null);
    store.set(selectedDatabaseIdAtom, "orders");
    store.set(firestoreDataAtom, { users: {} });
    expect(store.get(selectedDatabaseIdAtom)).toBe("(default)");
    expect(store.get(connectedDatabasesAtom)).toEqual([]);
    expect(store.get(firestoreDataCacheAtom)).toEqual({});
  });

  it("stores a blank selection as the default database and normalises the connected list", () => {
    const store = storeWith(emu);
    store.set(selectedDatabaseIdAtom, "   ");
    expect(JSON.parse(localStorage.getItem("tarnel:firestoreSelectedDatabaseByProject")!)).toEqual({ "emu:demo": "(default)" });
    store.set(connectedDatabasesAtom, [" b ", "a", "", "b"]);
    expect(store.get(connectedDatabasesAtom)).toEqual(["a", "b"]);
  });

  it("switches the tree with the selected database", () => {
    const store = storeWith(emu);
    store.set(firestoreDataAtom, { users: {} });
    store.set(selectedDatabaseIdAtom, "other");
    expect(store.get(firestoreDataAtom)).toEqual({});
    expect(Object.keys(store.get(firestoreDataCacheAtom))).toEqual(["emu:demo:(default)"]);
  });
});

describe("cache events", () => {
  it("keeps a live collection's ordered ids and missing marks in step", () => {
    const store = storeWith(live);
    const key = "live:prod:(default)";
    store.set(livePaginationAtom, { [key]: { users: { hasMore: false, orderedIds: ["a", "c"] } } });
    store.set(missingDocumentsAtom, { [key]: { "users/b": true } });
    store.set(documentCreatedAtom, { documentPath: ["users", "b"], data: { n: 1 } });
    expect(store.get(livePaginationAtom)[key].users.orderedIds).toEqual(["a", "b", "c"]);
    expect(store.get(missingDocumentsAtom)[key]).toEqual({});
    store.set(documentDeletedAtom, ["users", "a"]);
    expect(store.get(livePaginationAtom)[key].users.orderedIds).toEqual(["b", "c"]);
    expect(store.get(missingDocumentsAtom)[key]).toEqual({ "users/a": true });
    expect(store.get(firestoreDataAtom)).toEqual({ users: { b: { data: { n: 1 }, subCollections: {} } } });
  });

  it("prunes the stored queries of a deleted collection", () => {
    const store = storeWith(emu);
    const state = { filters: [], sorts: [], limit: 3 };
    store.set(collectionFiltersAtom, { users: state, "users/a/orders": state, posts: state });
    store.set(firestoreDataAtom, { users: { a: { data: {}, subCollections: {} } } });
    store.set(collectionDeletedAtom, ["users"]);
    expect(store.get(firestoreDataAtom)).toEqual({});
    expect(store.get(collectionFiltersAtom)).toEqual({ posts: state });
  });
});

describe("read hooks on a live connection", () => {
  it("shows the recorded server order, narrowed by the search", () => {
    const store = storeWith(live);
    const key = "live:prod:(default)";
    store.set(livePaginationAtom, { [key]: { users: { hasMore: true, orderedIds: ["x", "y", "z"] } } });
    store.set(firestoreDataAtom, { users: { x: { data: { name: "Xena" }, subCollections: {} } } });
    const wrapper = ({ children }: { children: ReactNode }) => <Provider store={store}>{children}</Provider>;
    expect(renderHook(() => useCollectionDocumentIds(["users"]), { wrapper }).result.current).toEqual(["x", "y", "z"]);
    expect(renderHook(() => useDocumentPresence(["users", "y"]), { wrapper }).result.current).toBe("pending");
    expect(renderHook(() => useDocumentPresence(["users"]), { wrapper }).result.current).toBeNull();
    const pageFilter = { text: "XENA", setText: () => {}, open: true, setOpen: () => {} };
    const searching = ({ children }: { children: ReactNode }) => (
      <Provider store={store}>
        <TabScopeProvider value={{ tabId: null, isActive: true, overlayId: null, pageFilter }}>{children}</TabScopeProvider>
      </Provider>
    );
    expect(renderHook(() => useCollectionDocumentIds(["users"]), { wrapper: searching }).result.current).toEqual(["x"]);
  });
});
