import { describe, expect, it } from "vitest";
import {
  completeCommandPath,
  formatCategorySearch,
  isSearchableQuery,
  matchPathSegments,
  parseCategoryQuery,
  rankCommandItems,
  scoreCommandItem,
} from "./command-search";

describe("parseCategoryQuery", () => {
  it.each([
    ["@u alice", "auth", "alice", true],
    ["@s", "storage", "", true],
    ["@f", null, "f", false],
    ["@xyz", null, "xyz", false],
    ["@", null, "", false],
    ["@ alice", null, "alice", false],
    ["  Alice  ", null, "Alice", false],
    ["@fs  users/u1 ", "firestore", "users/u1", true],
    ["@TOPIC  orders   new", "pubsub", "orders new", true],
    ["@fun x", "functions", "x", true],
    ["@t x", null, "x", false],
  ])("%j", (input, category, query, isFilterApplied) => {
    expect(parseCategoryQuery(input)).toEqual({ category, query, isFilterApplied });
  });
});

describe("isSearchableQuery", () => {
  it.each([
    ["a", false],
    [" a ", false],
    ["", false],
    ["a/", true],
    ["/", true],
    ["ab", true],
  ])("%j -> %s", (q, expected) => expect(isSearchableQuery(q)).toBe(expected));
});

describe("matchPathSegments", () => {
  it.each([
    [["users", "u1", "alice"], ["users", "al"], [0, 2]],
    [["alice", "users"], ["users", "al"], null],
    [["a", "b"], [], null],
    [["users", "users"], ["us", "us"], [0, 1]],
  ])("%j / %j", (path, query, expected) => expect(matchPathSegments(path, query)).toEqual(expected));
});

describe("scoreCommandItem", () => {
  const item = (path: string[], label = path[path.length - 1] ?? "", keywords: string[] = []) => ({ label, path, keywords });
  it.each([
    ["send", item(["sendMail"]), 979],
    ["send", item(["resend"]), 799],
    ["send", item(["send", "users"]), 978],
    ["send", item(["users", "send"]), 1118],
    ["send", item(["send"]), 1199],
    ["users/al", item(["users", "u1", "alice"]), 937],
    ["users/al", item(["alice", "users"]), null],
    ["users/al", item(["users", "alice"]), 978],
    ["ALICE", item([], "Alice"), 1080],
    ["ali", item([], "Alice"), 840],
    ["lic", item([], "Alice"), 760],
    ["mail", item(["x"], "Bob", ["bob@mail.com"]), 719],
    ["bob@mail.com", item(["x"], "Bob", ["Bob@mail.com"]), 1019],
    ["   ", item(["x"]), null],
    ["zzz", item(["x"], "y", ["w"]), null],
  ])("%j against %j", (query, searchable, expected) => {
    expect(scoreCommandItem(searchable, query)).toBe(expected);
  });

  it("subtracts at most 25 for long paths", () => {
    const path = Array.from({ length: 40 }, (_, i) => `s${i}`);
    expect(scoreCommandItem({ label: "", path, keywords: [] }, "s0")).toBe(980 - 25);
  });
});

describe("rankCommandItems", () => {
  const view = (label: string) => ({ label, path: [], keywords: [] });
  it.each([
    // exact label 1080, prefix 840, contains 760: ties keep the given order
    ["cut to the best, ties in given order", ["xab", "ab1", "ab", "ab2"], "ab", 2, ["ab", "ab1"]],
    ["no match is dropped", ["zz", "ab"], "ab", 10, ["ab"]],
    ["ties across the whole list", ["1ab", "ab", "2ab", "3ab"], "ab", 3, ["ab", "1ab", "2ab"]],
    ["empty query matches nothing", ["ab"], "", 10, []],
  ])("%s", (_name, labels, query, max, expected) => {
    expect(rankCommandItems(labels, query, max, view)).toEqual(expected);
  });

  it("keeps the first of equal scores when a better item arrives later", () => {
    const scores = new Map([
      ["a", { label: "xsendx", path: [], keywords: [] }], // 760
      ["b", { label: "ysendy", path: [], keywords: [] }], // 760
      ["c", { label: "send", path: [], keywords: [] }], // 1080
    ]);
    expect(rankCommandItems(["a", "b", "c"], "send", 2, (k) => scores.get(k)!)).toEqual(["c", "a"]);
  });
});

describe("completeCommandPath and formatCategorySearch", () => {
  it.each([
    ["firestore", "us", ["users"], [0], { completedQuery: "users/", displayPath: "users", searchValue: "@firestore users/" }],
    ["firestore", "users/", ["users"], [0], null],
    ["firestore", "users/u", ["users", "u1", "orders"], [0, 2], { completedQuery: "users/u1", displayPath: "users/u1/orders", searchValue: "@firestore users/u1" }],
    ["storage", "no/ja", ["Notes", "2024", "Jan.txt"], [0, 1], { completedQuery: "Notes/2024/Jan.txt", displayPath: "Notes/2024/Jan.txt", searchValue: "@storage Notes/2024/Jan.txt" }],
    [null, "us", ["users"], [], { completedQuery: "users", displayPath: "users", searchValue: "users" }],
    ["firestore", "zz", ["users"], [0], null],
    ["firestore", "", ["users"], [0], null],
    ["firestore", "us", [], [], null],
  ])("%s %j in %j", (category, query, path, containers, expected) => {
    expect(completeCommandPath(category, query, path, containers)).toEqual(expected);
  });

  it.each([
    ["auth", " alice ", "@auth alice"],
    ["auth", "  ", "@auth"],
    [null, " x ", "x"],
  ])("formatCategorySearch(%s, %j)", (category, text, expected) => {
    expect(formatCategorySearch(category, text)).toBe(expected);
  });
});
