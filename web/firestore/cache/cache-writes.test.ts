import { describe, expect, it } from "vitest";
import { applyStoreChanges, type StoreChange } from "../../foundation/storage/nativeStore";
import { firestoreCacheChanges, sameJson } from "./cache-writes";
import { serializeFirestoreDataCache, type FirestoreDataTree } from "./tree-logic";

type Cache = Record<string, FirestoreDataTree>;
const node = (data: Record<string, unknown>, subCollections: FirestoreDataTree = {}) => ({ data, subCollections });
const changesOf = (previous: Cache, next: Cache) => [...firestoreCacheChanges(previous, next)].filter((c): c is StoreChange => c !== null);
const KEY = "emu:demo:(default)";

const orders = { o1: node({ total: 5 }), o2: node({ total: 7 }) };
const base: Cache = {
  [KEY]: { users: { ada: node({ name: "Ada" }, { orders }), bob: node({ name: "Bob" }) }, tags: { t: node({}) } },
  "emu:demo:other": { a: { x: node({ n: 1 }) } },
  "live:prod:(default)": { secrets: { s: node({ token: "x" }) } },
};
const withUsers = (users: FirestoreDataTree[string]): Cache => ({ ...base, [KEY]: { ...base[KEY], users } });

describe("the changes from one saved cache to the next", () => {
  // Each case: the changes, applied to what the file holds for the first cache, give what it holds for the second.
  it.each<[string, Cache, Cache]>([
    ["from nothing", {}, base],
    ["a document added, one removed, one changed", base, withUsers({ ada: node({ name: "Ada L." }, { orders }), cy: node({ name: "Cy" }) })],
    ["a document's subcollection changed deep down", base, withUsers({ ...base[KEY].users, ada: node({ name: "Ada" }, { orders: { o1: orders.o1, o3: node({ total: 1 }) }, notes: { n: node({}) } }) })],
    ["a database and a collection gone", base, { [KEY]: { users: base[KEY].users } }],
    ["NaN leaves the file and comes back", base, withUsers({ ...base[KEY].users, bob: node({ name: NaN }) })],
    ["NaN replaced by a number", withUsers({ ...base[KEY].users, bob: node({ n: NaN }, { orders }) }), base],
  ])("%s", (_name, previous, next) => {
    const stored = applyStoreChanges(structuredClone(serializeFirestoreDataCache(previous)), changesOf(previous, next));
    expect(stored).toEqual(serializeFirestoreDataCache(next));
  });

  it("names only what changed: one document for one edit, nothing for a fresh read of the same data, nothing of live projects", () => {
    const edited = withUsers({ ...base[KEY].users, bob: node({ name: "Robert" }) });
    expect(changesOf(base, edited)).toEqual([[[KEY, "users", "bob", "data"], { name: "Robert" }]]);
    expect(changesOf(base, structuredClone(base))).toEqual([]);
    expect(changesOf(base, { ...base, "live:prod:(default)": {} })).toEqual([]);
  });
});

describe("two stored forms compared", () => {
  it.each<[string, unknown, unknown, boolean]>([
    ["the same members in another order", { a: 1, b: { c: [1, { d: "x" }] } }, { b: { c: [1, { d: "x" }] }, a: 1 }, true],
    ["a member more on the right", { a: 1 }, { a: 1, b: 2 }, false],
    ["a member more on the left", { a: 1, b: 2 }, { a: 1 }, false],
    ["as many members, one named otherwise", { a: 1, b: 2 }, { a: 1, c: 2 }, false],
    ["a value changed deep down", { a: { b: [1, 2, { c: 3 }] } }, { a: { b: [1, 2, { c: 4 }] } }, false],
    ["arrays of another length", [1, 2], [1, 2, 3], false],
    ["an array and a map with the same members", [1], { 0: 1 }, false],
    ["null and an empty map", null, {}, false],
    ["empty maps", {}, {}, true],
  ])("%s", (_name, a, b, same) => {
    expect(sameJson(a, b)).toBe(same);
    expect(sameJson(b, a)).toBe(same);
  });
});
