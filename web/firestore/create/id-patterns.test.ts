import { describe, expect, it } from "vitest";
import { applyPatternIndex, expandIdPattern, generateDocumentId, MAX_PATTERN_DOCUMENTS, multipliedId, parseIdPattern, patternCount, patternTextAt, sortKeysDeep } from "./id-patterns";
import { referenceMarker } from "../values/wire-logic";

describe("id patterns", () => {
  it.each([
    ["user-[1-3]", ["user-1", "user-2", "user-3"]],
    ["[a-c]", ["a", "b", "c"]],
    ["[c-a]", []],
    ["doc-[1-3]-[a-b]", ["doc-1-[a-b]", "doc-2-[a-b]", "doc-3-[a-b]"]],
    ["[01-03]", ["1", "2", "3"]],
    ["[Y-b]", ["Y", "Z", "[", "\\", "]", "^", "_", "`", "a", "b"]],
    ["plain", []],
  ])("%s expands to %j", (text, ids) => {
    expect(expandIdPattern(parseIdPattern(text))).toEqual(ids);
  });

  it("counts a huge range without expanding it and refuses it above the cap", () => {
    const huge = parseIdPattern("u-[1-99999999]");
    expect(patternCount(huge)).toBe(99_999_999);
    expect(() => expandIdPattern(huge)).toThrow(`at most 10,000 documents at once; this one would create 99,999,999.`);
    expect(expandIdPattern(parseIdPattern(`[1-${MAX_PATTERN_DOCUMENTS}]`))).toHaveLength(MAX_PATTERN_DOCUMENTS);
    // The value of the 50-millionth document is computed directly.
    expect(patternTextAt("item [1-99999999]", 49_999_999)).toBe("item 50000000");
  });

  it("expands texts, keys and markers per document, the last expansion past the end", () => {
    const data = { title: "item [1-3]", "k[1-2]": [1, "[a-b]"], at: new Date(0), ref: referenceMarker("users/u[1-3]"), n: 5, none: null };
    expect(applyPatternIndex(data, 2)).toEqual({ title: "item 3", k2: [1, "b"], at: new Date(0), ref: referenceMarker("users/u3"), n: 5, none: null });
    expect(patternTextAt("[1-2]", 2)).toBe("2");
    expect(patternTextAt("[3-1]", 0)).toBe("[3-1]");
  });

  it("the multiplier replaces every range by its own", () => {
    expect(multipliedId("abc", 5)).toBe("[1-5]-abc");
    expect(multipliedId("[1-5]-abc", 3)).toBe("[1-3]-abc");
    expect(multipliedId("x[a-c]y", 1)).toBe("[1-1]-xy");
  });

  it("ids have 20 letters or digits; keys sort at every depth", () => {
    expect(generateDocumentId()).toMatch(/^[A-Za-z0-9]{20}$/);
    expect(JSON.stringify(sortKeysDeep({ b: { z: 1, a: [{ y: 1, x: 2 }] }, a: 1 }))).toBe('{"a":1,"b":{"a":[{"x":2,"y":1}],"z":1}}');
  });
});
