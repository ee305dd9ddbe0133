import { describe, expect, it } from "vitest";
import { decodeRestValue } from "../rest/firestore-rest";
import { applyScan, syncRootCollections } from "./load-atoms";
import { keptMembers } from "../../foundation/storage/kept-members";
import type { FirestoreDataTree } from "../cache/tree-logic";
import { type AddedMembers, addToTree, keepAddedMembers } from "./mirror";

const node = (data: Record<string, unknown>, subCollections = {}) => ({ data, subCollections });

describe("REST values in wire form", () => {
  it.each([
    [{ integerValue: "42" }, 42],
    [{ doubleValue: 1 }, 1],
    [{ doubleValue: "NaN" }, NaN],
    [{ nullValue: null }, null],
    [{ timestampValue: "2024-03-01T09:30:00.123456Z" }, { type: "firestore/timestamp/1.0", seconds: 1709285400, nanoseconds: 123456000 }],
    [{ timestampValue: "1969-12-31T23:59:59.000999999Z" }, { type: "firestore/timestamp/1.0", seconds: -1, nanoseconds: 999999 }],
    [{ referenceValue: "projects/p/databases/(default)/documents/users/a>b" }, { type: "firestore/documentReference/1.0", referencePath: "users/a>b" }],
    [{ geoPointValue: { latitude: 1.5 } }, { type: "firestore/geoPoint/1.0", latitude: 1.5, longitude: 0 }],
    [{ bytesValue: "AAE=" }, { type: "firestore/bytes/1.0", bytes: "AAE=" }],
    [{ arrayValue: {} }, []],
    [{ mapValue: { fields: { "a.b": { arrayValue: { values: [{ booleanValue: true }] } } } } }, { "a.b": [true] }],
  ])("%j", (value, expected) => {
    expect(decodeRestValue(value)).toEqual(expected);
  });
});

describe("the mirrored tree", () => {
  it("builds parents before children and leaves out what lies below a missing document", () => {
    const tree = {};
    expect(addToTree(tree, ["users", "a"], { n: 1 })).toBe(true);
    expect(addToTree(tree, ["users", "a", "orders", "o1"], { t: 1 })).toBe(true);
    expect(addToTree(tree, ["archive", "2023", "orders", "o1"], { t: 2 })).toBe(false);
    expect(tree).toEqual({ users: { a: node({ n: 1 }, { orders: { o1: node({ t: 1 }) } }) }, archive: {} });
  });

  it("keeps each collection's ids and documents in key order as they arrive", () => {
    const tree: FirestoreDataTree = {};
    const added: AddedMembers = new Map();
    for (const path of [["users", "b"], ["users", "10"], ["users", "10", "orders", "x"], ["users", "a"], ["users", "2"], ["users", "10"], ["users", "007"], ["users", "10", "orders", "3"]])
      addToTree(tree, path, { at: path.join("/") }, added);
    keepAddedMembers(added);
    for (const collection of [tree.users, tree.users["10"].subCollections.orders]) {
      const kept = keptMembers(collection)!;
      expect(kept.keys).toEqual(Object.keys(collection));
      expect(kept.values).toEqual(Object.values(collection));
      kept.values.forEach((value, i) => expect(value).toBe(collection[kept.keys[i]]));
    }
  });

  it("applies a scan: changes with their before, removals emptying collections, nothing below missing documents", () => {
    const tree = { users: { a: node({ n: 1 }, { orders: { o1: node({}) } }), b: node({ n: 2 }) }, settings: { app: node({}) } };
    const result = applyScan(tree, {
      changed: [
        { path: ["users", "a"], data: { n: 5 } },
        { path: ["users", "b"], data: { n: 2 } },
        { path: ["users", "c"], data: { n: 3 } },
        { path: ["ghost", "x", "sub", "y"], data: {} },
      ],
      removed: [["settings", "app"], ["users", "a", "orders", "o1"], ["users", "zz"]],
    });
    expect(result.modified).toEqual([{ path: ["users", "a"], before: { n: 1 }, after: { n: 5 } }]);
    expect(result.emptied).toEqual([["settings"], ["users", "a", "orders"]]);
    expect(result.tree).toEqual({ users: { a: node({ n: 5 }), b: node({ n: 2 }), c: node({ n: 3 }) } });
    expect(result.tree.users.b).toBe(tree.users.b);
  });

  it("keeps the tree when the root listing is unchanged", () => {
    const tree = { a: {}, b: {} };
    expect(syncRootCollections(tree, ["b", "a"])).toBe(tree);
    expect(syncRootCollections(tree, ["a", "c"])).toEqual({ a: {}, c: {} });
  });
});
