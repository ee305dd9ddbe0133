import { describe, expect, it } from "vitest";
import {
  applyStreamMessage,
  compareTimes,
  filterRequests,
  fromFirestoreRestValue,
  isEmptyConverted,
  lastSeenAfter,
  normalizeRequestList,
  requestDetailSections,
  ruleLineTints,
  unseenFailedCount,
  type FirestoreRequestRecord,
} from "./request-logic";

const T = "2026-12-17T10:00:00";
let next = 0;
function record(outcome: FirestoreRequestRecord["outcome"], extra: Partial<FirestoreRequestRecord> & { method?: string; path?: string; request?: unknown } = {}): FirestoreRequestRecord {
  const { method = "create", path = "/databases/(default)/documents/a/b", request, ...rest } = extra;
  next += 1;
  return { requestId: `r${next}`, time: `${T}.000Z`, outcome, rulesContext: { method, path, request }, ...rest };
}
const withResource = { mapValue: { fields: { resource: { mapValue: { fields: { data: { mapValue: { fields: {} } } } } } } } };
const undefinedResource = { mapValue: { fields: { resource: { undefined: true } } } };

describe("normalising the list", () => {
  it.each([
    ["an error echo of a denied evaluation is dropped", [record("deny"), record("error")], ["deny"]],
    ["an error echo of an error with a payload is dropped", [record("error", { request: withResource }), record("error")], ["error"]],
    ["a payload of only undefined does not count", [record("error", { request: undefinedResource }), record("error")], ["error", "error"]],
    ["two bare errors of one key both stay", [record("error"), record("error")], ["error", "error"]],
    ["an error of another path stays", [record("deny"), record("error", { path: "/other" })], ["deny", "error"]],
    ["an error of another method stays", [record("deny"), record("error", { method: "get" })], ["deny", "error"]],
  ])("%s", (_name, list, outcomes) => {
    expect(normalizeRequestList(list).map((r) => r.outcome)).toEqual(outcomes);
  });

  it("keeps the newest 1000 records, the 1001st pushing the oldest out", () => {
    const list = Array.from({ length: 1001 }, (_, i) => record("allow", { path: `/p${i}` }));
    const kept = normalizeRequestList(list);
    expect(kept).toHaveLength(1000);
    expect(kept[0].rulesContext.path).toBe("/p1");
  });

  it("replaces the list with a list message, appends an object and ignores other shapes", () => {
    const old = [record("allow")];
    const fresh = record("deny");
    expect(applyStreamMessage(old, [fresh, { nonsense: true }, 3])).toEqual([fresh]);
    expect(applyStreamMessage(old, fresh)).toEqual([...old, fresh]);
    for (const message of [{ requestId: "x" }, "text", null, { ...fresh, outcome: "maybe" }]) expect(applyStreamMessage(old, message)).toBeNull();
  });
});

describe("times of the stream", () => {
  it.each([
    ["3 and 6 fraction digits of one instant", `${T}.120Z`, `${T}.120000Z`, 0],
    ["microseconds beyond the millisecond", `${T}.120001Z`, `${T}.120Z`, 1],
    ["no fraction against a fraction", `${T}Z`, `${T}.000001Z`, -1],
    ["an offset against UTC", "2026-12-17T11:00:00.5+01:00", `${T}.5Z`, 0],
  ])("%s", (_name, a, b, sign) => {
    expect(Math.sign(compareTimes(a, b))).toBe(sign);
  });

  it("counts failures newer than the last seen time; an equal time is seen", () => {
    const list = [record("deny", { time: `${T}.100000Z` }), record("error", { time: `${T}.100001Z` }), record("allow", { time: `${T}.2Z` })];
    expect(unseenFailedCount(list, null)).toBe(2);
    expect(unseenFailedCount(list, `${T}.100Z`)).toBe(1);
    expect(unseenFailedCount(list, `${T}.100001Z`)).toBe(0);
  });

  it("marks seen up to the newest time of the given records, never backwards", () => {
    const list = [record("deny", { time: `${T}.300Z` }), record("deny", { time: `${T}.200000Z` })];
    expect(lastSeenAfter(list, [list[1].requestId], null)).toBe(`${T}.200000Z`);
    expect(lastSeenAfter(list, list.map((r) => r.requestId), `${T}.250Z`)).toBe(`${T}.300Z`);
    expect(lastSeenAfter(list, [list[1].requestId, "gone"], `${T}.250Z`)).toBe(`${T}.250Z`);
  });
});

describe("filters", () => {
  it("groups outcomes, matches the method and orders newest first, ties in list order", () => {
    const a = record("admin", { time: `${T}.1Z`, method: "get" });
    const b = record("deny", { time: `${T}.3Z` });
    const c = record("error", { time: `${T}.300000Z` });
    const d = record("allow", { time: `${T}.2Z` });
    const list = [a, b, c, d];
    expect(filterRequests(list, "all", "all")).toEqual([b, c, d, a]);
    expect(filterRequests(list, "allow", "all")).toEqual([d, a]);
    expect(filterRequests(list, "error", "create")).toEqual([b, c]);
    expect(filterRequests(list, "allow", "get")).toEqual([a]);
  });
});

describe("values of the stream", () => {
  it.each([
    ["text", { stringValue: "s" }, "s"],
    ["integer", { integerValue: "42" }, 42],
    ["the emulator's int", { intValue: "7" }, 7],
    ["double", { doubleValue: 1.5 }, 1.5],
    ["boolean", { boolValue: false }, false],
    ["timestamp", { timestampValue: "2026-01-01T00:00:00Z" }, "2026-01-01T00:00:00Z"],
    ["null", { nullValue: "NULL_VALUE" }, null],
    ["the emulator's null", { nullValue: null }, null],
    ["path", { pathValue: { segments: [{ simple: "databases" }, "x", { simple: "doc" }] } }, "databases/x/doc"],
    ["empty map", { mapValue: {} }, {}],
    ["empty list", { arrayValue: {} }, []],
    [
      "nested map and list",
      { mapValue: { fields: { n: { intValue: "1" }, l: { arrayValue: { values: [{ stringValue: "a" }, { boolValue: true }] } } } } },
      { n: 1, l: ["a", true] },
    ],
    ["another object, member by member", { token: { stringValue: "t" }, uid: "u" }, { token: "t", uid: "u" }],
    ["a plain value", 5, 5],
  ])("%s", (_name, value, expected) => {
    expect(fromFirestoreRestValue(value)).toEqual(expected);
  });

  it.each([
    [null, true],
    [[], true],
    [{}, true],
    [{ undefined: true }, true],
    [{ undefined: true, a: 1 }, false],
    [0, false],
    ["", false],
  ])("%j counts as empty: %s", (value, empty) => {
    expect(isEmptyConverted(value)).toBe(empty);
  });

  it("shows only the sections with something in them", () => {
    const request = { mapValue: { fields: { auth: { nullValue: "NULL_VALUE" }, resource: { mapValue: { fields: { data: { mapValue: { fields: { n: { integerValue: "3" } } } } } } } } } };
    const shown = requestDetailSections({ ...record("deny", { request }), rulesContext: { request, resource: { undefined: true } } });
    expect(shown).toEqual([{ label: "request.resource", value: { data: { n: 3 } } }]);
  });

  it("tints a rules line success when any condition on it held, else danger", () => {
    const granularAllowOutcomes = [
      { line: 3, outcome: false },
      { line: 3, outcome: true },
      { line: 5, outcome: false },
      { line: 0, outcome: false },
    ];
    expect([...ruleLineTints(record("deny", { rules: "r", granularAllowOutcomes }))]).toEqual([
      [3, "success"],
      [5, "danger"],
    ]);
    expect(ruleLineTints(record("deny", { granularAllowOutcomes })).size).toBe(0);
  });
});
