import { describe, expect, it } from "vitest";
import { nativeStoreSchemas } from "./schemas";

const doc = (data: unknown, subCollections: unknown = {}) => ({ data, subCollections });

describe("the stored Firestore cache's check", () => {
  it.each([
    ["an empty cache", {}, true],
    ["a database without collections", { "emu:p:(default)": {} }, true],
    ["documents and a subcollection", { "emu:p:(default)": { people: { ada: doc({ n: 1 }, { notes: { a: doc({}) } }) } } }, true],
    ["a cache that is a list", [], false],
    ["a tree that is a text", { "emu:p:(default)": "bad" }, false],
    ["a collection that is a list", { "emu:p:(default)": { people: [] } }, false],
    ["a document without its subcollections", { "emu:p:(default)": { people: { ada: { data: {} } } } }, false],
    ["data that is a list", { "emu:p:(default)": { people: { ada: doc([]) } } }, false],
    ["data that is null", { "emu:p:(default)": { people: { ada: doc(null) } } }, false],
    ["a bad document two levels down", { "emu:p:(default)": { people: { ada: doc({}, { notes: { a: doc({}, { x: { y: 1 } }) } }) } } }, false],
  ])("%s", (_name, value, valid) => {
    const result = nativeStoreSchemas.firestoreDataCache.safeParse(value);
    expect(result.success).toBe(valid);
    // A valid cache is kept as read, not copied.
    if (valid) expect(result.data).toBe(value);
  });

  it("keeps a document id that an object inherits as the document's own", () => {
    const value = JSON.parse('{"emu:p:(default)":{"people":{"__proto__":{"data":{"n":1},"subCollections":{}}}}}');
    expect(nativeStoreSchemas.firestoreDataCache.safeParse(value).success).toBe(true);
    const bad = JSON.parse('{"emu:p:(default)":{"people":{"__proto__":{"data":[],"subCollections":{}}}}}');
    expect(nativeStoreSchemas.firestoreDataCache.safeParse(bad).success).toBe(false);
  });
});
