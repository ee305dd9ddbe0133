import { GeoPoint, Timestamp } from "firebase/firestore";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { loadFirebaseSdk } from "../../connections/firebase-sdk";
import { parseSearchTerm } from "../../ui/helpers/search-term";
import { keptMembers, membersOf } from "../../foundation/storage/kept-members";
import { firestoreDataCacheSchema } from "../../foundation/storage/schemas";
import {
  collectionMembers,
  type FirestoreDataTree,
  diffIdSets,
  filterFirestoreTree,
  firstDocumentHint,
  getCollectionNode,
  insertSortedId,
  listSubcollectionIds,
  madeLayout,
  mergeDocumentNode,
  mergeFetchedDocuments,
  putCollectionNode,
  putDocumentNode,
  removeCollectionNode,
  serializeFirestoreDataCache,
  setDocumentData,
  setDocumentsData,
  deleteDocuments,
  warmSearchTexts,
} from "./tree-logic";

// The SDK's own values are recognised once it has loaded, as in the application.
beforeAll(() => loadFirebaseSdk());

const node = (data: Record<string, unknown>, subCollections: FirestoreDataTree = {}) => ({ data, subCollections });

const TREE: FirestoreDataTree = {
  users: {
    alice: node({ name: "Alice", tags: ["x", "y"] }, { orders: { o1: node({ total: 1 }) } }),
    bob: node({ name: "Bob", city: "Berlin" }),
  },
  products: { p1: node({ title: "Lamp" }) },
};

describe("tree operations", () => {
  it("deletes the only document of a nested collection with the collection, and again changes nothing", () => {
    const once = setDocumentData(TREE, ["users", "alice", "orders", "o1"], null);
    expect(once.users.alice.subCollections).toEqual({});
    expect(setDocumentData(once, ["users", "alice", "orders", "o1"], null)).toBe(once);
    expect(TREE.users.alice.subCollections.orders.o1).toBeDefined();
  });

  it("creates missing ancestors, stores wire form, keeps subcollections and shares the rest", () => {
    const tree = setDocumentData(TREE, ["a", "b", "c", "d"], { at: new Timestamp(1, 5), where: new GeoPoint(1, 2) });
    expect(tree.a.b).toEqual(node({}, { c: { d: node({ at: { type: "firestore/timestamp/1.0", seconds: 1, nanoseconds: 5 }, where: { type: "firestore/geoPoint/1.0", latitude: 1, longitude: 2 } }) } }));
    expect(tree.users).toBe(TREE.users);
    const updated = setDocumentData(TREE, ["users", "alice"], { name: "A" });
    expect(updated.users.alice.subCollections).toBe(TREE.users.alice.subCollections);
    expect(updated.users.bob).toBe(TREE.users.bob);
  });

  it("puts nodes and collections only where their shape and parent fit", () => {
    expect(putDocumentNode(TREE, ["users"], node({}))).toBe(TREE);
    expect(putCollectionNode(TREE, ["ghost", "doc", "sub"], { x: node({}) })).toBe(TREE);
    expect(getCollectionNode(putCollectionNode(TREE, ["users", "bob", "pets"], { rex: { data: { born: new Date(0) } } as never }), ["users", "bob", "pets"])).toEqual({
      rex: node({ born: { type: "firestore/timestamp/1.0", seconds: 0, nanoseconds: 0 } }),
    });
    expect(removeCollectionNode(TREE, ["users", "carol", "orders"])).toBe(TREE);
    expect(listSubcollectionIds(removeCollectionNode(TREE, ["users", "alice", "orders"]), ["users", "alice"])).toEqual([]);
  });

  it("merges a fetched page into a cached collection", () => {
    const cached = { a: node({ v: 1 }, { sub: {} }), c: node({ v: 3 }) };
    expect(mergeFetchedDocuments(cached, { a: node({ v: 10 }), b: node({ v: 2 }) })).toEqual({
      a: node({ v: 10 }, { sub: {} }),
      c: node({ v: 3 }),
      b: node({ v: 2 }),
    });
    const merged = mergeDocumentNode(node({}, { keep: { x: node({}) }, gone: {} }), node({ v: 1 }, { keep: {}, fresh: {} }));
    expect(merged).toEqual(node({ v: 1 }, { keep: { x: node({}) }, fresh: {} }));
    expect(diffIdSets(["a", "b"], ["b", "c", "d"])).toEqual({ addedCount: 2, removedCount: 1, mismatchCount: 3 });
  });

  it("inserts an id into its sorted place once", () => {
    expect(insertSortedId(["a", "c"], "b")).toEqual(["a", "b", "c"]);
    const ids = ["a", "b"];
    expect(insertSortedId(ids, "b")).toBe(ids);
  });

  it.each([
    [["alpha", "beta", "gamma"], "gamma"],
    [["beta", "alpha"], "alpha"],
  ])("hints the first collection of %j", (ids, expected) => {
    const tree = Object.fromEntries(ids.map((id) => [id, { z: node({}), m: node({}) }]));
    expect(firstDocumentHint(tree)).toEqual({ hasData: true, firstCollectionId: expected, firstDocumentId: "m" });
  });
});

describe("search filter", () => {
  const search = (text: string) => filterFirestoreTree(TREE, parseSearchTerm(text));

  it("keeps matching documents with their subcollections filtered, and parents of matches", () => {
    expect(search("alice")).toEqual({ users: { alice: node(TREE.users.alice.data, {}) } });
    expect(search("TOTAL")).toEqual({ users: { alice: TREE.users.alice } });
    expect(search("berlin")).toEqual({ users: { bob: TREE.users.bob } });
    // Array indices count as keys: tags has an index 1 (and p1 matches by its id).
    expect(search("1")).toEqual({ users: { alice: TREE.users.alice }, products: TREE.products });
  });

  it("drops matching documents with their whole subtree for a negative term", () => {
    expect(search("-alice")).toEqual({ users: { bob: TREE.users.bob }, products: TREE.products });
    expect(search("-lamp")).toEqual({ users: TREE.users });
  });

  it("follows edits made after a term was searched, in the documents' own order", () => {
    // Each edit is searched on the tree the last edit made, as the page does.
    let tree: FirestoreDataTree = { c: Object.fromEntries(["d", "b", "a", "c"].map((id) => [id, node({ city: id === "b" ? "Berlin" : "Oslo" })])) };
    const fresh = (t: FirestoreDataTree) => JSON.parse(JSON.stringify(t)) as FirestoreDataTree;
    const edits: [string, Record<string, unknown> | null][] = [
      ["a", { city: "berlin" }],
      ["b", { city: "Rome" }],
      ["a", { city: "Paris", note: "was berlin" }],
      ["c", null],
      ["d", { city: "Berlin" }],
    ];
    expect(Object.keys(filterFirestoreTree(tree, parseSearchTerm("berlin")).c)).toEqual(["b"]);
    for (const [id, data] of edits) {
      tree = setDocumentData(tree, ["c", id], data);
      for (const text of ["berlin", "-berlin"]) {
        const filtered = filterFirestoreTree(tree, parseSearchTerm(text));
        expect(filtered).toEqual(filterFirestoreTree(fresh(tree), parseSearchTerm(text)));
        expect(Object.keys(filtered.c ?? {})).toEqual(Object.keys(filterFirestoreTree(fresh(tree), parseSearchTerm(text)).c ?? {}));
      }
    }
    expect(Object.keys(filterFirestoreTree(tree, parseSearchTerm("berlin")).c)).toEqual(["d", "a"]);
  });

  describe("warm-up", () => {
    afterEach(() => vi.restoreAllMocks());

    it("lays out every collection, nested ones too, in many small steps, and a search made midway finds what a cold one finds", () => {
      // A clock that moves on each reading: each slice takes one chunk of documents.
      let now = 0;
      vi.spyOn(performance, "now").mockImplementation(() => (now += 1));
      const ids = Array.from({ length: 2345 }, (_, i) => `d${(i * 7919) % 2345}`);
      const big = Object.fromEntries(ids.map((id, i) => [id, node({ city: i % 3 ? "Oslo" : "Berlin" }, i === 5 ? { notes: { n1: node({ text: "berlin wall" }) } } : {})]));
      const tree: FirestoreDataTree = { big, small: { s: node({ city: "Berlin" }) } };
      const fresh = (t: FirestoreDataTree) => JSON.parse(JSON.stringify(t)) as FirestoreDataTree;
      const expected = filterFirestoreTree(fresh(tree), parseSearchTerm("berlin"));

      const steps: (() => void)[] = [];
      warmSearchTexts(tree, (step) => steps.push(step), 2);
      for (let i = 0; i < 4; i++) steps.shift()!();
      expect(filterFirestoreTree(tree, parseSearchTerm("berlin"))).toEqual(expected);
      let taken = 4;
      while (steps.length > 0) {
        steps.shift()!();
        taken++;
      }
      expect(taken).toBeGreaterThan(4);
      const nested = tree.big[ids[5]].subCollections.notes;
      for (const collection of [tree.big, tree.small, nested]) expect(madeLayout(collection)?.joined).toBeTruthy();
      expect(madeLayout(tree.big)?.ids).toEqual(ids);
      expect(filterFirestoreTree(tree, parseSearchTerm("berlin"))).toEqual(expected);
      expect(filterFirestoreTree(tree, parseSearchTerm("-oslo"))).toEqual(filterFirestoreTree(fresh(tree), parseSearchTerm("-oslo")));
    });
  });

  it("searches typed values in their wire form, never numbers, and shares what it keeps", () => {
    const tree = setDocumentData({}, ["c", "d"], { at: new Timestamp(1, 0), n: 12345 });
    expect(filterFirestoreTree(tree, parseSearchTerm("firestore/timestamp"))).toBe(tree);
    expect(filterFirestoreTree(tree, parseSearchTerm("12345"))).toEqual({});
    expect(search("")).toBe(TREE);
  });
});

describe("saving the cache", () => {
  it("keeps emulator databases in wire form and live projects in memory only", () => {
    const saved = serializeFirestoreDataCache({ "emu:demo:(default)": TREE, "live:prod:(default)": TREE });
    expect(Object.keys(saved)).toEqual(["emu:demo:(default)"]);
    expect(saved["emu:demo:(default)"]).toEqual(TREE);
  });

  it("leaves out documents holding NaN or Infinity, which JSON would turn into null", () => {
    const tree = setDocumentData(TREE, ["users", "bob"], { score: NaN, name: "Bob" });
    const saved = serializeFirestoreDataCache({ "emu:demo:(default)": tree })["emu:demo:(default)"];
    expect(Object.keys(saved.users)).toEqual(["alice"]);
    expect(JSON.stringify(saved)).not.toContain("null");
  });

  it("converts only the branch that changed since the last save", () => {
    const first = serializeFirestoreDataCache({ k: TREE }).k;
    const changed = setDocumentData(TREE, ["users", "bob"], { name: "Robert" });
    const second = serializeFirestoreDataCache({ k: changed }).k;
    expect(second.products).toBe(first.products);
    expect(second.users.alice).toBe(first.users.alice);
    expect(second.users.bob.data).toEqual({ name: "Robert" });
  });
});

describe("ids kept in key order", () => {
  // Array indices come first in key order, by value; around them, texts that only look like one.
  const IDS = ["b", "10", "a", "2", "007", "-1", "4294967294", "4294967295", "1.5", "0"];
  const collectionOf = (ids: readonly string[]) => Object.fromEntries(ids.map((id) => [id, node({ id }, id === "b" ? { sub: { x: node({}) } } : {})]));

  // The collection must have its members kept from the moment it is made, equal to what listing it gives.
  const expectKept = (collection: Record<string, unknown>) => {
    const kept = keptMembers(collection);
    expect(kept).toBeDefined();
    expect(kept!.keys).toEqual(Object.keys(collection));
    expect(kept!.values.every((value, i) => value === collection[kept!.keys[i]])).toBe(true);
  };

  it("are read with the stored cache, and every operation on the tree keeps them", () => {
    const stored = JSON.parse(JSON.stringify({ "emu:p:(default)": { people: collectionOf(IDS) } })) as unknown;
    expect(firestoreDataCacheSchema.safeParse(stored).success).toBe(true);
    let tree = (stored as Record<string, FirestoreDataTree>)["emu:p:(default)"];
    expectKept(tree.people);
    expectKept(tree.people.b.subCollections.sub);
    const fetched = Object.fromEntries(["a", "c", "d", "11", "3", "0", "e", "f", "g", "h"].map((id) => [id, node({ fetched: id })]));
    const steps: [string, (tree: FirestoreDataTree) => FirestoreDataTree][] = [
      ["update", (t) => setDocumentData(t, ["people", "10"], { v: 1 })],
      ["add a text id", (t) => setDocumentData(t, ["people", "c"], {})],
      ["add an index", (t) => setDocumentData(t, ["people", "5"], {})],
      ["add the first index", (t) => putDocumentNode(t, ["people", "00"], node({}))],
      ["add index zero's neighbour", (t) => setDocumentData(t, ["people", "1"], {})],
      ["add past the last index", (t) => setDocumentData(t, ["people", "4294967296"], {})],
      ["add a prototype's name", (t) => setDocumentData(t, ["people", "__proto__"], { own: true })],
      ["add below a document", (t) => setDocumentData(t, ["people", "b", "sub", "7"], {})],
      ["delete below a document", (t) => setDocumentData(t, ["people", "b", "sub", "x"], null)],
      ["delete an index", (t) => setDocumentData(t, ["people", "2"], null)],
      ["delete a text id", (t) => setDocumentData(t, ["people", "a"], null)],
      ["merge a fetched page", (t) => putCollectionNode(t, ["people"], mergeFetchedDocuments(t.people, fetched))],
      ["filter", (t) => filterFirestoreTree(t, parseSearchTerm("7"))],
    ];
    for (const [name, step] of steps) {
      tree = step(tree);
      expect.soft(() => expectKept(tree.people), name).not.toThrow();
      expect.soft(() => expectKept(tree.people.b.subCollections.sub), name).not.toThrow();
    }
  });

  it("setting many documents of a collection at once gives the tree that setting each in turn gives", () => {
    const tree: FirestoreDataTree = { people: collectionOf(IDS), other: collectionOf(["x"]) };
    membersOf(tree.people);
    const entries: [string, Record<string, unknown>][] = [["a", { v: 1 }], ["new", { v: 2 }], ["3", { v: 3 }], ["b", { v: 4 }], ["a", { v: 5 }], ["00", {}]];
    for (const path of [["people"], ["people", "b", "sub"]]) {
      const once = setDocumentsData(tree, path, entries);
      const inTurn = entries.reduce((t, [id, data]) => setDocumentData(t, [...path, id], data), tree);
      expect(once).toEqual(inTurn);
      const collection = getCollectionNode(once, path)!;
      expect(Object.keys(collection)).toEqual(Object.keys(getCollectionNode(inTurn, path)!));
      expectKept(collection);
      expect(once.other).toBe(tree.other);
    }
    expect(setDocumentsData(tree, ["missing"], entries)).toEqual(entries.reduce((t, [id, data]) => setDocumentData(t, ["missing", id], data), tree));
  });

  it("deleting many documents of a collection at once gives the tree that deleting each in turn gives", () => {
    const tree: FirestoreDataTree = { people: collectionOf(IDS), other: collectionOf(["x"]) };
    tree.people.b.subCollections.sub = collectionOf(["x", "y", "1", "z"]);
    membersOf(tree.people);
    const cases: [string[], string[]][] = [
      [["people"], ["a", "10", "gone", "2", "a", "b"]],
      [["people"], IDS],
      [["people", "b", "sub"], ["x", "1", "z"]],
      [["people", "b", "sub"], ["x", "y", "1", "z"]],
      [["missing"], ["a", "b", "c"]],
    ];
    for (const [path, ids] of cases) {
      const once = deleteDocuments(tree, path, ids);
      const inTurn = ids.reduce((t, id) => setDocumentData(t, [...path, id], null), tree);
      expect(once).toEqual(inTurn);
      const collection = getCollectionNode(once, path);
      expect(collection === null).toBe(getCollectionNode(inTurn, path) === null);
      if (collection) {
        expect(Object.keys(collection)).toEqual(Object.keys(getCollectionNode(inTurn, path)!));
        expectKept(collection);
      }
    }
  });

  it("are made for a collection put in whole or fetched into none", () => {
    const put = putCollectionNode({}, ["people"], collectionOf(IDS));
    expect(collectionMembers(put.people).keys).toEqual(Object.keys(put.people));
    expectKept(mergeFetchedDocuments(null, collectionOf(IDS)));
  });
});
