import { describe, expect, it } from "vitest";
import { EMPTY_QUERY_STATE } from "../query/query-logic";
import { addFilter, consoleLinkOf, fieldChangePatch, operatorsForField, parseLimitText, patchFilter, queryCollectionPathOf, shownFilters } from "./builder-logic";

const LINK = "https://console.firebase.google.com/v1/r/project/p/firestore/indexes?create_composite=Cg1";
const docs = [
  { id: "a", data: { tags: ["x"], title: "t", n: 1 } },
  { id: "b", data: { tags: [], title: "u", n: 2 } },
];

describe("query bar choices", () => {
  it.each([
    [`The query requires an index. You can create it here: ${LINK}`, LINK],
    [`index (${LINK}) please`, LINK],
    [`"${LINK}"`, LINK],
    ["https://console.firebase.google.com.evil.tld/x", null],
    ["https://console.firebase.google.com@evil.tld/x", null],
    ["https://evil@console.firebase.google.com/x", null],
    ["http://console.firebase.google.com/x", null],
    ["https://console.firebase.google.com:8443/x", null],
    [`first https://evil.tld/ then ${LINK}`, LINK],
    ["no link here", null],
  ])("links %j to %j", (text, link) => {
    expect(consoleLinkOf(text)).toBe(link);
  });

  it("offers array operators only for fields holding arrays", () => {
    expect(operatorsForField(docs, "tags")).toHaveLength(10);
    expect(operatorsForField(docs, "title")).toHaveLength(8);
    expect(operatorsForField(docs, "")).toHaveLength(8);
    expect(fieldChangePatch({ field: "tags", op: "array-contains", value: "x", type: "string" }, "title", docs)).toEqual({ field: "title", type: "string", op: "==" });
    expect(fieldChangePatch({ field: "n", op: ">", value: "1", type: "number" }, "$id", docs)).toEqual({ field: "$id", type: "string", op: ">" });
    expect(fieldChangePatch({ field: "title", op: "<", value: "1", type: "string" }, "n", docs)).toEqual({ field: "n", type: "number", op: "<" });
    expect(fieldChangePatch({ field: "n", op: "<", value: "1", type: "number" }, "", docs)).toEqual({ field: "" });
  });

  it("shows one default row for none; editing or adding makes real rows", () => {
    expect(shownFilters(EMPTY_QUERY_STATE)).toHaveLength(1);
    expect(patchFilter(EMPTY_QUERY_STATE, 0, { field: "title" }).filters).toEqual([{ field: "title", op: "==", value: "", type: "string" }]);
    expect(addFilter(EMPTY_QUERY_STATE).filters).toHaveLength(2);
  });

  it.each([
    ["10", 10],
    ["7.5", 7],
    ["0", null],
    ["-5", null],
    ["abc", null],
    ["  ", null],
  ])("reads the limit %j as %j", (text, limit) => {
    expect(parseLimitText(text)).toBe(limit);
  });

  it("finds the collection of a data path", () => {
    expect(queryCollectionPathOf(["users", "alice", "posts"])).toEqual(["users", "alice", "posts"]);
    expect(queryCollectionPathOf(["users", "alice", "posts", "p1"])).toEqual(["users", "alice", "posts"]);
    expect(queryCollectionPathOf([])).toBeNull();
  });
});
