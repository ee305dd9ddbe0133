import { describe, expect, it, vi } from "vitest";
import {
  buildCommandMenu,
  commandActions,
  collectionOnScreen,
  currentCategoryOf,
  currentDatabaseOf,
  EMPTY_SOURCES,
  firestoreCollectionItems,
  firestoreDocumentItem,
  firestoreDocumentPaths,
  firestorePathJumpItem,
  functionItems,
  recordRecentItem,
  storageFileItems,
  storageFolderItems,
  storageSearchScope,
  triggerKindOf,
  type CommandItem,
  type RecentCommandItem,
} from "./items";
import { parseFirestoreRoute, parseStorageRoute } from "../routes/route-paths";

const labels = { callFunction: "Call Function", publishMessage: "Publish Message" };
const ids = (items: CommandItem[]) => items.map((i) => i.id);

describe("triggerKindOf", () => {
  it.each([
    [{ name: "a", httpsTrigger: {}, labels: { "deployment-callable": "true" } }, "callable"],
    [{ name: "a", httpsTrigger: {}, taskQueueTrigger: {} }, "taskqueue"],
    [{ name: "a", httpsTrigger: {} }, "http"],
    [{ name: "a", eventTrigger: { eventType: "google.cloud.pubsub.topic.v1.messagePublished" } }, "pubsub"],
    [{ name: "a", eventTrigger: { eventType: "providers/cloud.firestore/eventTypes/document.write" } }, "firestore"],
    [{ name: "a", eventTrigger: { eventType: "google.storage.object.finalize" } }, "event"],
    [{ name: "a", blockingTrigger: {} }, "auth"],
    [{ name: "a" }, "unknown"],
  ])("%j -> %s", (trigger, kind) => expect(triggerKindOf(trigger)).toBe(kind));
});

describe("buildCommandMenu", () => {
  const fns = functionItems(
    [
      { name: "sendMail", httpsTrigger: {} },
      { name: "resend", eventTrigger: { eventType: "google.pubsub.topic.publish" } },
    ],
    labels,
  );

  it("ranks actions and functions together, actions first among equal scores", () => {
    const menu = buildCommandMenu({ ...EMPTY_SOURCES, functions: fns }, { query: "send", category: null, currentCategory: null, recent: [] });
    expect(menu.groups.map((g) => g.category)).toEqual(["functions"]);
    expect(ids(menu.groups[0].items)).toEqual([
      "action-function-call-sendMail",
      "function-sendMail",
      "action-function-push-resend",
      "function-resend",
    ]);
  });

  const collections = firestoreCollectionItems(["users", "orders", "audit", "zeta"], "(default)");
  const sources = {
    ...EMPTY_SOURCES,
    functions: fns,
    firestoreCollections: collections,
    firestoreDocuments: [firestoreDocumentItem(["users", "u1"], "(default)"), firestoreDocumentItem(["users", "u2"], "(default)")],
    firestorePathJump: firestorePathJumpItem("users/u1", "(default)"),
  };

  it("browses the first three of each list, the current category first", () => {
    const menu = buildCommandMenu(sources, { query: "", category: null, currentCategory: "firestore", recent: [] });
    expect(menu.groups.map((g) => g.category)).toEqual(["firestore", "functions"]);
    expect(ids(menu.groups[0].items)).toEqual(["firestore-collection-audit", "firestore-collection-orders", "firestore-collection-users"]);
    expect(ids(menu.groups[1].items)).toEqual(["function-resend", "function-sendMail"]);
  });

  it("keeps only the applied category and removes duplicate ids", () => {
    const menu = buildCommandMenu(sources, { query: "users/u1", category: "firestore", currentCategory: null, recent: [] });
    expect(menu.groups.map((g) => g.category)).toEqual(["firestore"]);
    const found = ids(menu.groups[0].items);
    expect(found.filter((id) => id === "firestore-users-u1")).toHaveLength(1);
    expect(found).toContain("firestore-path-jump-users-u1");
  });

  it("shows recent items newest first, at most five, skipping those not found, and takes them out of their groups", () => {
    const recent: RecentCommandItem[] = [
      { id: "firestore-collection-users", category: "firestore", timestamp: 1 },
      { id: "function-resend", category: "functions", timestamp: 3 },
      { id: "firestore-collection-gone", category: "firestore", timestamp: 5 },
    ];
    const menu = buildCommandMenu(sources, { query: "", category: null, currentCategory: null, recent });
    expect(ids(menu.recent)).toEqual(["function-resend", "firestore-collection-users"]);
    expect(menu.groups.flatMap((g) => ids(g.items))).not.toContain("function-resend");
  });

  it("filters and ranks actions, at most five", () => {
    const action = (id: string, category: "auth" | "storage", label: string): CommandItem => ({ id, label, path: [], category, keywords: ["add"], action: () => {} });
    const actions = [action("action-auth-add-user", "auth", "Add User"), action("action-storage-upload", "storage", "Upload File")];
    expect(ids(buildCommandMenu({ ...EMPTY_SOURCES, actions }, { query: "", category: "storage", currentCategory: null, recent: [] }).actions)).toEqual(["action-storage-upload"]);
    expect(ids(buildCommandMenu({ ...EMPTY_SOURCES, actions }, { query: "user", category: null, currentCategory: null, recent: [] }).actions)).toEqual(["action-auth-add-user"]);
  });

  it("records recent choices: one entry per item, newest first, ten at most, never actions", () => {
    const item = (n: number) => ({ ...collections[0], id: `x-${n}` });
    let recent: RecentCommandItem[] = [];
    for (let n = 0; n < 11; n++) recent = recordRecentItem(recent, item(n), n);
    expect(recent).toHaveLength(10);
    expect(recent[0].id).toBe("x-10");
    expect(recent.map((r) => r.id)).not.toContain("x-0");
    recent = recordRecentItem(recent, item(5), 99);
    expect(recent.filter((r) => r.id === "x-5")).toEqual([{ id: "x-5", category: "firestore", timestamp: 99 }]);
    expect(recent[0].id).toBe("x-5");
    expect(recordRecentItem(recent, fns[0], 100)).toEqual(recent);
  });
});

describe("context of the active tab", () => {
  it.each([
    ["/firestore/(default)/data/users/u1", ["users"]],
    ["/firestore/(default)/data/users/u1/orders", ["users", "u1", "orders"]],
    ["/firestore/(default)/data/users", ["users"]],
    ["/firestore/(default)/requests", []],
    ["/auth", []],
  ])("collection on %s", (path, expected) => expect(collectionOnScreen(path)).toEqual(expected));

  it.each([
    ["/firestore/orders/data", null, "orders"],
    ["/auth", "sel", "sel"],
    ["/auth", null, "(default)"],
  ])("database of %s", (path, selected, expected) => expect(currentDatabaseOf(path, selected)).toBe(expected));

  it.each([
    ["/queues", { pubsub: true, tasks: true }, "pubsub"],
    ["/queues", { tasks: true }, "tasks"],
    ["/queues", {}, null],
    ["/storage/b", {}, "storage"],
    ["/settings", {}, null],
  ])("category of %s", (path, emulators, expected) => expect(currentCategoryOf(path, emulators)).toBe(expected));

  it.each([
    ["notes/2024/", "storage", ["notes", "2024"]],
    ["notes/2024/jan", "storage", ["notes", "2024"]],
    ["notes/2024/jan", null, []],
    ["/notes", "storage", []],
    ["notes", "storage", []],
  ] as const)("storage scope of %j in %s", (query, category, expected) => expect(storageSearchScope(query, category)).toEqual(expected));

  it("walks the cached tree depth first", () => {
    const tree = { users: { u1: { subCollections: { orders: { o1: {} } } }, u2: {} }, audit: { a1: {} } };
    expect(firestoreDocumentPaths(tree)).toEqual([["users", "u1"], ["users", "u1", "orders", "o1"], ["users", "u2"], ["audit", "a1"]]);
  });
});

describe("commandActions", () => {
  const base = {
    labels: { addUser: "Add User", addDocument: "Add Document", uploadFile: "Upload File", newFolder: "New Folder" },
    canAdministerAuth: true,
    isReadWrite: true,
    hasFirestore: true,
    hasStorage: true,
    databaseId: "(default)",
    storageBucket: "bk",
    storageFolder: ["a"],
  };
  it.each([
    ["/firestore/(default)/data/users/u1", true, ["action-auth-add-user", "action-firestore-add-document", "action-storage-upload", "action-storage-new-folder"]],
    ["/firestore/(default)/requests", true, ["action-auth-add-user", "action-storage-upload", "action-storage-new-folder"]],
    ["/firestore/(default)/data/users", false, ["action-storage-upload", "action-storage-new-folder"]],
  ])("on %s (read-write %s)", (activeTabPath, isReadWrite, expected) => {
    expect(ids(commandActions({ ...base, activeTabPath, isReadWrite }))).toEqual(expected);
  });

  it("Add Document navigates to the collection, then asks the page to open its drawer", () => {
    const requests: unknown[] = [];
    const navigate = vi.fn((path: string) => requests.push(path));
    const [, add] = commandActions({
      ...base,
      activeTabPath: "/firestore/(default)/data/users/u1/orders",
      requestAddDocument: (r) => requests.push(r),
      now: () => 42,
    });
    expect(add.label).toBe("Add Document users / u1 / orders");
    add.action(navigate);
    expect(requests).toEqual(["/firestore/(default)/data/users/u1/orders", { databaseId: "(default)", path: ["users", "u1", "orders"], requestId: 42 }]);
  });
});

describe("item routes", () => {
  const routeOf = (item: CommandItem) => {
    let route = "";
    item.action((path) => (route = path));
    return route;
  };

  it("lead to the pages' own routes, which read back the names as given", () => {
    const collection = routeOf(firestoreCollectionItems(["my coll"], "(default)")[0]);
    expect(collection).toBe("/firestore/(default)/data/my%20coll");
    expect(parseFirestoreRoute(collection).dataPathParts).toEqual(["my coll"]);
    expect(parseFirestoreRoute(routeOf(firestoreDocumentItem(["my coll", "doc 1"], "(default)"))).dataPathParts).toEqual(["my coll", "doc 1"]);
    // The tab's own route gives back the same collection and database, odd characters and all.
    expect(collectionOnScreen("/firestore/db%201/data/my coll/doc 1")).toEqual(["my coll"]);
    expect(collectionOnScreen("/firestore/(default)/data/100%")).toEqual(["100%"]);
    expect(currentDatabaseOf("/firestore/db%201/data/my coll", null)).toBe("db 1");

    for (const item of [storageFolderItems(["my files/x y"], "b k")[0], storageFileItems(["my files/x y"], "b k")[0]]) {
      expect(parseStorageRoute(routeOf(item))).toEqual({ bucket: "b k", pathParts: ["my files", "x y"] });
    }
  });
});
