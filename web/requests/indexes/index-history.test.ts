import { createStore } from "jotai";
import { beforeEach, describe, expect, it } from "vitest";
import { indexKey, type FirestoreIndex } from "./index-model";
import { clearIndexHistoryAtom, indexUsageHistoryAtom, recordIndexUsage, removeIndexEntryAtom, setIndexStatusAtom, type IndexHistories } from "./index-history";

const index = (fieldPath: string): FirestoreIndex => ({ collectionGroup: "c", queryScope: "COLLECTION", fields: [{ fieldPath, order: "ASCENDING" }, { fieldPath: "z", order: "DESCENDING" }] });
const [a, b, c] = [index("a"), index("b"), index("c")];
const base = { connectionId: "emu:p", databaseId: "(default)", projectRoot: "/root", indexesPath: "firestore.indexes.json" };
const statuses = (histories: IndexHistories) =>
  Object.fromEntries(Object.values(histories["emu:p:(default)"].indexesByKey).map((e) => [e.index.fields[0].fieldPath, [e.status, e.firstSeenAt, e.lastSeenAt]]));

beforeEach(() => localStorage.clear());

describe("index history", () => {
  it("marks configured entries applied, keeps dismissals, makes a reported applied entry pending and leaves the rest", () => {
    let histories = recordIndexUsage({}, { ...base, configuredIndexes: [], missingIndexes: [a, b, c] }, 1);
    histories = { "emu:p:(default)": { ...histories["emu:p:(default)"], indexesByKey: { ...histories["emu:p:(default)"].indexesByKey, [indexKey(b)]: { index: b, firstSeenAt: 1, lastSeenAt: 1, status: "dismissed" } } } };
    histories = recordIndexUsage(histories, { ...base, configuredIndexes: [a], missingIndexes: [b] }, 2);
    expect(statuses(histories)).toEqual({ a: ["applied", 1, 1], b: ["dismissed", 1, 2], c: ["pending", 1, 1] });
    histories = recordIndexUsage(histories, { ...base, projectRoot: "/moved", configuredIndexes: [], missingIndexes: [a] }, 3);
    expect(statuses(histories).a).toEqual(["pending", 1, 3]);
    expect(histories["emu:p:(default)"].projectRoot).toBe("/moved");
  });

  it("changes, removes and clears entries; the last removal drops the history", () => {
    const store = createStore();
    store.set(indexUsageHistoryAtom, recordIndexUsage({}, { ...base, configuredIndexes: [], missingIndexes: [a, b] }, 1));
    const target = { connectionId: "emu:p", databaseId: "(default)" };
    store.set(setIndexStatusAtom, { ...target, indexKey: indexKey(a), status: "dismissed" });
    store.set(setIndexStatusAtom, { ...target, indexKey: "unknown", status: "applied" });
    expect(statuses(store.get(indexUsageHistoryAtom))).toEqual({ a: ["dismissed", 1, 1], b: ["pending", 1, 1] });
    store.set(removeIndexEntryAtom, { ...target, indexKey: indexKey(a) });
    expect(Object.keys(store.get(indexUsageHistoryAtom)["emu:p:(default)"].indexesByKey)).toEqual([indexKey(b)]);
    store.set(removeIndexEntryAtom, { ...target, indexKey: indexKey(b) });
    expect(store.get(indexUsageHistoryAtom)).toEqual({});
    store.set(indexUsageHistoryAtom, recordIndexUsage({}, { ...base, configuredIndexes: [], missingIndexes: [a] }, 1));
    store.set(clearIndexHistoryAtom, target);
    expect(store.get(indexUsageHistoryAtom)).toEqual({});
  });
});
