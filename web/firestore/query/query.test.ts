import { initializeApp } from "firebase/app";
import { GeoPoint, Timestamp, getFirestore } from "firebase/firestore";
import { beforeAll, describe, expect, it } from "vitest";
import { loadFirebaseSdk } from "../../connections/firebase-sdk";
import { readStoredValue } from "../../foundation/storage/localStorageAtom";
import { localStorageSchemas } from "../../foundation/storage/schemas";
import { filterFirestoreTree, setDocumentData, type FirestoreDataTree } from "../cache/tree-logic";
import { bytesMarker, geoPointMarker, referenceMarker, timestampMarker } from "../values/wire-logic";
import { localQueryFor, prepareQueryColumns } from "./query-atoms";
import {
  type FirestoreFilterClause,
  type FirestoreQueryState,
  FILTER_OPERATORS,
  activeFilters,
  activeSorts,
  applyQueryLocally,
  buildLiveQueryConstraints,
  collectFieldPaths,
  compareFirestoreValues,
  compareForSort,
  getFieldByDotPath,
  matchesFilter,
  parseFilterValue,
  parseFilterValueList,
  pruneCollectionFilters,
  runLocalQuery,
  toQueryValue,
} from "./query-logic";

// The SDK's own values are recognised once it has loaded, as in the application.
beforeAll(() => loadFirebaseSdk());

const db = getFirestore(initializeApp({ projectId: "demo-query", apiKey: "x" }, "query-test"));
const docs = (entries: Record<string, Record<string, unknown>>) => Object.entries(entries).map(([id, data]) => ({ id, data }));
const filter = (field: string, op: FirestoreFilterClause["op"], value: string, type: FirestoreFilterClause["type"] = "string"): FirestoreQueryState => ({
  filters: [{ field, op, value, type }],
  sorts: [],
  limit: null,
});

describe("order across kinds", () => {
  it("ranks every kind in its place", () => {
    const ordered = [
      null,
      false,
      true,
      -1,
      2.5,
      new Date(0),
      { type: "firestore/timestamp/1.0", seconds: 1, nanoseconds: 0 },
      "a",
      "B",
      { type: "firestore/bytes/1.0", bytes: "AA==" },
      { type: "firestore/documentReference/1.0", referencePath: "a/b" },
      new GeoPoint(1, 2),
      new GeoPoint(1, 3),
      [1],
      [2],
      { a: 1 },
      Symbol.for("x"),
    ];
    for (let i = 0; i + 1 < ordered.length; i++) expect(compareFirestoreValues(ordered[i], ordered[i + 1]), `${i}`).toBeLessThan(0);
    expect(compareFirestoreValues("a", "A")).toBe(0);
    expect(compareFirestoreValues({ b: 1, a: 2 }, { a: 2, b: 1 })).toBe(0);
    expect(compareFirestoreValues(new Timestamp(1, 500_000), { type: "firestore/timestamp/1.0", seconds: 1, nanoseconds: 500_000 })).toBe(0);
  });

  it("puts null and absent last in both directions", () => {
    expect(compareForSort(undefined, 1, "ascending")).toBeGreaterThan(0);
    expect(compareForSort(undefined, 1, "descending")).toBeGreaterThan(0);
    expect(compareForSort(null, undefined, "descending")).toBe(0);
  });
});

describe("filter values", () => {
  it.each<[string, string, unknown]>([
    ["", "null", null],
    ["", "string", undefined],
    ["Yes", "boolean", true],
    ["abc", "number", 0],
    ["2024-01-02T00:00:00Z", "timestamp", new Date("2024-01-02T00:00:00Z")],
    ['{"type":"firestore/timestamp/1.0","seconds":1,"nanoseconds":0}', "timestamp", { type: "firestore/timestamp/1.0", seconds: 1, nanoseconds: 0 }],
    ["not a date", "timestamp", "not a date"],
    [" users/a ", "reference", { type: "firestore/documentReference/1.0", referencePath: "users/a" }],
    ["true", "string", true],
    ["42", "string", "42"],
    ["[1,2]", "string", [1, 2]],
    ["{oops}", "string", "{oops}"],
  ])("%j as %s", (text, type, expected) => expect(parseFilterValue(text, type)).toEqual(expected));

  it("splits lists at commas and drops empty parts", () => {
    expect(parseFilterValueList(" a, ,b ,", "string")).toEqual(["a", "b"]);
    expect(parseFilterValueList(",,", "string")).toEqual([]);
  });
});

describe("operators", () => {
  const cases: [string, unknown, string, string, string, boolean][] = [
    ["> 5 keeps 7", 7, ">", "5", "number", true],
    ["> 5 keeps a text (texts rank above numbers)", "x", ">", "5", "number", true],
    ["> 5 drops absent", undefined, ">", "5", "number", false],
    ["> 5 drops null", null, ">", "5", "number", false],
    ["!= active keeps absent", undefined, "!=", "active", "string", true],
    ["!= null keeps a present value", "x", "!=", "", "null", true],
    ["!= null drops null", null, "!=", "", "null", false],
    ["!= null drops absent", undefined, "!=", "", "null", false],
    ["== null keeps null", null, "==", "", "null", true],
    ["== null drops absent", undefined, "==", "", "null", false],
    ["== null drops a value", 0, "==", "", "null", false],
    ["== true (hint string) is the boolean", true, "==", "true", "string", true],
    ["== true (hint string) is not the text", "true", "==", "true", "string", false],
    ["== 42 (hint string) is the text", "42", "==", "42", "string", true],
    ["== 42 (hint string) is not the number", 42, "==", "42", "string", false],
    ["== is case-sensitive", "A", "==", "a", "string", false],
    ["in a, b", "b", "in", "a, b", "string", true],
    ["in of commas only keeps nothing", "a", "in", ",,", "string", false],
    ["not-in of commas only keeps nothing", "a", "not-in", ",", "string", false],
    ["not-in a, b", "c", "not-in", "a,b", "string", true],
    ["array-contains", ["x", 2], "array-contains", "2", "number", true],
    ["array-contains on a text", "x2", "array-contains", "x", "string", false],
    ["array-contains-any", ["x", "y"], "array-contains-any", "q, y", "string", true],
    ["timestamp >= date", { type: "firestore/timestamp/1.0", seconds: 10, nanoseconds: 0 }, ">=", "1970-01-01T00:00:10Z", "timestamp", true],
  ];
  it.each(cases)("%s", (_name, fieldValue, operator, rawValue, hintType, expected) =>
    expect(matchesFilter({ fieldValue, operator, rawValue, hintType })).toBe(expected),
  );
});

describe("local evaluation", () => {
  const people = docs({
    d: { name: "dora", score: 7 },
    b: { name: "Bea", score: "high" },
    c: { score: 1 },
    a: { name: "bea", score: null },
    e: { name: "eve", address: { city: "Rome" }, "dotted.key": 1 },
  });

  it.each<[string, FirestoreQueryState, string[]]>([
    ["no query keeps the cache order", { filters: [], sorts: [], limit: null }, ["d", "b", "c", "a", "e"]],
    ["score > 5 (number)", filter("score", ">", "5", "number"), ["d", "b"]],
    ["sort by name, absent last, ties by id", { filters: [], sorts: [{ field: "name", direction: "ascending" }], limit: null }, ["a", "b", "d", "e", "c"]],
    ["descending keeps absent last", { filters: [], sorts: [{ field: "name", direction: "descending" }], limit: null }, ["e", "d", "a", "b", "c"]],
    ["limit", { filters: [], sorts: [{ field: "$id", direction: "ascending" }], limit: 2 }, ["a", "b"]],
    ["a nested field", filter("address.city", "==", "Rome"), ["e"]],
    ["a top-level key holding a dot", filter("`dotted.key`", "==", "1", "number"), ["e"]],
    ["the document id", filter("$id", "in", "a, c"), ["c", "a"]],
  ])("%s", (_name, state, expected) => {
    expect(applyQueryLocally(people, state)).toEqual(expected);
    const result = runLocalQuery(people, state);
    expect(result.count).toBe(expected.length);
    expect(result.idsInRange(0, 100)).toEqual(expected);
  });

  it("finds any window of a large result in the same order as a full sort", () => {
    const many = Array.from({ length: 5000 }, (_, i) => ({ id: `doc-${(i * 7919) % 5000}`, data: { n: (i * 31) % 97, s: i % 3 === 0 ? null : `T${i % 11}` } }));
    const state: FirestoreQueryState = { filters: [{ field: "n", op: ">", value: "10", type: "number" }], sorts: [{ field: "s", direction: "descending" }, { field: "n", direction: "ascending" }], limit: null };
    // The reference: every comparison made from the values themselves.
    const full = many
      .filter((d) => typeof d.data.n === "number" && d.data.n > 10)
      .sort((a, b) => compareForSort(a.data.s, b.data.s, "descending") || compareForSort(a.data.n, b.data.n, "ascending") || a.id.localeCompare(b.id))
      .map((d) => d.id);
    expect(applyQueryLocally(many, state)).toEqual(full);
    const lazy = runLocalQuery(many, state);
    expect(lazy.idsInRange(0, 50)).toEqual(full.slice(0, 50));
    expect(lazy.idsInRange(120, 170)).toEqual(full.slice(120, 170));
    expect(lazy.idsInRange(full.length - 10, full.length + 10)).toEqual(full.slice(-10));
  });

  it("reads fields through maps only", () => {
    expect(getFieldByDotPath({ a: [{ b: 1 }] }, "a.0.b")).toBeUndefined();
    expect(getFieldByDotPath({ a: { type: "firestore/timestamp/1.0", seconds: 1, nanoseconds: 0 } }, "a.seconds")).toBeUndefined();
    expect(getFieldByDotPath({ "a.b": 2, a: { b: 3 } }, "`a.b`")).toBe(2);
  });

  it("offers the field paths of the documents, quoting keys that hold dots", () => {
    expect(collectFieldPaths([{ a: { b: 1 }, c: [] }])).toEqual(["$id", "a.b", "c"]);
    expect(collectFieldPaths([{ "dotted.key": 1, m: { "x]": 2 }, t: new Timestamp(1, 0), e: {} }])).toEqual(["$id", "`dotted.key`", "m.`x]`", "t"]);
    expect(collectFieldPaths([{ a: { b: { c: 1 } } }], { maxDepth: 2, includeDocumentId: false })).toEqual([]);
    // A path that holds only maps across the documents is left out; anything else in one keeps it.
    const bare = { g: { latitude: 1, longitude: 2 } };
    expect(collectFieldPaths([bare, { g: { x: 1 } }])).toEqual(["$id", "g.x"]);
    expect(collectFieldPaths([bare, { g: { x: 1 } }, { g: 5 }])).toEqual(["$id", "g", "g.x"]);
  });
});

describe("local evaluation against a plain filter and sort", () => {
  // A small deterministic generator, so a failure names a case that comes back.
  const randomFrom = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff);
  const VALUES: unknown[] = [
    null, true, false, 0, -1, 2.5, 7, Number.NaN, "a", "A", "b", "é", "10", "true", "",
    timestampMarker(new Date(5000)), { type: "firestore/timestamp/1.0", seconds: 3, nanoseconds: 0 },
    geoPointMarker(1, 2), geoPointMarker(1, -2), referenceMarker("a/b"), bytesMarker("AA=="),
    [], ["a", 2], [7], { x: 1 }, { x: "a" },
  ];
  const RAW: [string, FirestoreFilterClause["type"]][] = [
    ["5", "number"], ["7", "number"], ["2.5", "number"], ["a", "string"], ["A", "string"], ["true", "boolean"], ["", "null"], ["1970-01-01T00:00:04Z", "timestamp"],
    ["a/b", "reference"], ["a, 7", "string"], ["2.5, b", "number"], ["10", "string"], ["[7]", "string"], ["é", "string"],
  ];
  const FIELDS = ["v", "w", "m.x", "$id"];
  const makeDocuments = (random: () => number, count: number) =>
    Array.from({ length: count }, (_, i) => {
      const data: Record<string, unknown> = {};
      const pick = () => VALUES[Math.floor(random() * VALUES.length)];
      if (random() < 0.85) data.v = pick();
      if (random() < 0.85) data.w = pick();
      if (random() < 0.5) data.m = random() < 0.8 ? { x: pick() } : pick();
      return { id: `${["d", "D", "e", "é"][i % 4]}${Math.floor(random() * 40)}-${i}`, data };
    });
  const makeQuery = (random: () => number): FirestoreQueryState => {
    const pick = <T,>(items: readonly T[]) => items[Math.floor(random() * items.length)];
    return {
      filters: Array.from({ length: Math.floor(random() * 3) }, () => {
        const [value, type] = pick(RAW);
        return { field: pick(FIELDS), op: pick(FILTER_OPERATORS), value, type };
      }),
      sorts: Array.from({ length: Math.floor(random() * 3) }, () => ({ field: pick(FIELDS), direction: random() < 0.5 ? ("ascending" as const) : ("descending" as const) })),
      limit: pick([null, null, 0, 3, 40]),
    };
  };
  const idCollator = new Intl.Collator();
  const read = (document: { id: string; data: Record<string, unknown> }, field: string) => (field === "$id" ? document.id : getFieldByDotPath(document.data, field));
  // Every value tested and compared on its own, the whole list sorted.
  const reference = (documents: { id: string; data: Record<string, unknown> }[], state: FirestoreQueryState) => {
    const filters = activeFilters(state.filters);
    const sorts = activeSorts(state.sorts);
    const kept = documents.filter((d) => filters.every((f) => matchesFilter({ fieldValue: read(d, f.field), operator: f.op, rawValue: f.value, hintType: f.type })));
    if (sorts.length > 0)
      kept.sort((a, b) => {
        for (const s of sorts) {
          const order = compareForSort(read(a, s.field), read(b, s.field), s.direction);
          if (order !== 0) return order;
        }
        return idCollator.compare(a.id, b.id);
      });
    const ids = kept.map((d) => d.id);
    return state.limit !== null && state.limit > 0 ? ids.slice(0, state.limit) : ids;
  };
  const collectionOf = (documents: { id: string; data: Record<string, unknown> }[]): FirestoreDataTree => ({
    people: Object.fromEntries(documents.map((d) => [d.id, { data: d.data, subCollections: {} }])),
  });
  const documentsOf = (tree: FirestoreDataTree) => Object.entries(tree.people ?? {}).map(([id, node]) => ({ id, data: node.data }));

  it("keeps the same documents in the same order for random queries over mixed values", () => {
    const random = randomFrom(7);
    for (let round = 0; round < 300; round++) {
      const documents = makeDocuments(random, 1 + Math.floor(random() * 60));
      const state = makeQuery(random);
      const expected = reference(documents, state);
      expect(applyQueryLocally(documents, state), JSON.stringify(state)).toEqual(expected);
      const lazy = runLocalQuery(documents, state);
      expect([...lazy.idsInRange(0, 2), ...lazy.idsInRange(2, lazy.count)], JSON.stringify(state)).toEqual(expected);
    }
  });

  it("keeps the same documents for every inequality at its bound, across kinds", () => {
    const documents: { id: string; data: Record<string, unknown> }[] = [...VALUES.map((v, i) => ({ id: `d${i}`, data: { v } })), { id: "absent", data: {} }];
    for (const op of [">", ">=", "<", "<="] as const)
      for (const [value, type] of RAW) {
        const state = filter("v", op, value, type);
        expect(applyQueryLocally(documents, state), `${op} ${value} (${type})`).toEqual(reference(documents, state));
      }
  });

  it("finds the first rows of a long list without sorting it, in the same order", () => {
    const random = randomFrom(3);
    for (let round = 0; round < 12; round++) {
      const documents = makeDocuments(random, 2000);
      const state = { ...makeQuery(random), limit: null };
      if (state.sorts.length === 0) state.sorts = [{ field: "v", direction: "descending" }];
      const expected = reference(documents, state);
      const lazy = runLocalQuery(documents, state);
      expect(lazy.idsInRange(0, 50), JSON.stringify(state)).toEqual(expected.slice(0, 50));
      expect(lazy.idsInRange(100, 140), JSON.stringify(state)).toEqual(expected.slice(100, 140));
    }
  });

  it("gives the same results over a cached collection after an edit and under the page filter", () => {
    const random = randomFrom(11);
    for (let round = 0; round < 60; round++) {
      const tree = collectionOf(makeDocuments(random, 5 + Math.floor(random() * 60)));
      const states = [makeQuery(random), makeQuery(random), { filters: [], sorts: [{ field: "v", direction: "ascending" as const }, { field: "w", direction: "descending" as const }], limit: null }];
      // Columns made over the whole collection first (half the time made ahead, as
      // while the page is idle), then taken by the collections made from it.
      if (round % 2 === 1) prepareQueryColumns(tree.people, (step) => step());
      for (const state of states) expect(localQueryFor(`r${round}`, tree.people, state).idsInRange(0, 1000)).toEqual(reference(documentsOf(tree), state));
      const ids = Object.keys(tree.people);
      const edited = setDocumentData(tree, ["people", ids[Math.floor(random() * ids.length)]], { v: VALUES[Math.floor(random() * VALUES.length)], w: "b" });
      const filtered = filterFirestoreTree(edited, { term: "a", isNegative: random() < 0.5 });
      for (const version of [edited, filtered])
        for (const state of states) {
          const result = localQueryFor(`r${round}`, version.people ?? {}, state);
          expect(result.idsInRange(0, result.count), JSON.stringify(state)).toEqual(reference(documentsOf(version), state));
        }
    }
  });
});

describe("server queries", () => {
  const describeConstraints = (state: FirestoreQueryState | null) => {
    const built = buildLiveQueryConstraints(db, state);
    return {
      ...built,
      constraints: built.constraints.map((c) => {
        const inner = c as unknown as { type: string; _field?: { toString(): string }; _op?: string; _direction?: string };
        return `${inner.type} ${inner._field?.toString()} ${inner._op ?? inner._direction}`;
      }),
    };
  };

  it("orders by the inequality field first, then the sorts", () => {
    const state: FirestoreQueryState = { filters: [{ field: "age", op: ">=", value: "18", type: "number" }], sorts: [{ field: "name", direction: "ascending" }], limit: null };
    expect(describeConstraints(state)).toEqual({ constraints: ["where age >=", "orderBy age asc", "orderBy name asc"], pageSize: 100, capped: false });
  });

  it("orders by document id without a query and caps a limited one", () => {
    expect(describeConstraints(null).constraints).toEqual(["orderBy __name__ asc"]);
    expect(describeConstraints({ filters: [], sorts: [], limit: 5 })).toMatchObject({ pageSize: 5, capped: true });
    expect(describeConstraints(filter("`dotted.key`", "==", "x")).constraints[0]).toBe("where `dotted.key` ==");
  });

  it("refuses bad reference and timestamp texts", () => {
    expect(() => toQueryValue(db, "reference", "users")).toThrow("Invalid reference path: users");
    expect(() => toQueryValue(db, "timestamp", "whenever")).toThrow("Invalid timestamp: whenever");
    expect(toQueryValue(db, "timestamp", "1970-01-01T00:00:01Z")).toEqual(new Timestamp(1, 0));
  });
});

describe("stored queries", () => {
  it("reads the older single-clause shape", () => {
    localStorage.setItem("tarnel:firestoreCollectionFilters", JSON.stringify({ posts: { sortField: "createdAt", sortDirection: "descending", filterOperator: "==", filterValue: "x" } }));
    expect(readStoredValue("firestoreCollectionFilters", localStorageSchemas.firestoreCollectionFilters, {})).toEqual({
      posts: { filters: [{ field: "createdAt", op: "==", value: "x", type: "string" }], sorts: [{ field: "createdAt", direction: "descending" }], limit: null },
    });
  });

  it("prunes a removed collection and everything below it", () => {
    const state = { filters: [], sorts: [], limit: null };
    expect(Object.keys(pruneCollectionFilters({ users: state, "users/a/orders": state, usersX: state, posts: state }, [["users"], ["users", "a"]]))).toEqual(["usersX", "posts"]);
  });
});
