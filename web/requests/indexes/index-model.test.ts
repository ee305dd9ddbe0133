import { describe, expect, it } from "vitest";
import {
  addIndexesToFile,
  configuredIndexes,
  findMissingIndexes,
  indexKey,
  indexesPathFromFirebaseJson,
  parseIndexesFile,
  parseIndexesFileForUpdate,
  serializeIndexesFile,
} from "./index-model";

const report = (group: string, fields: unknown[], queryScope = "COLLECTION") => ({
  index: { name: `projects/p/databases/(default)/collectionGroups/${group}/indexes/_`, fields, queryScope },
});
const file = (value: unknown) => parseIndexesFile(JSON.stringify(value));

describe("index file name from firebase.json", () => {
  it.each([
    ["no firestore member", { hosting: {} }, undefined, "firestore.indexes.json"],
    ["a trimmed path", { firestore: { indexes: " conf/idx.json " } }, undefined, "conf/idx.json"],
    ["a path of blanks", { firestore: { indexes: "   " } }, undefined, "firestore.indexes.json"],
    ["a list takes its first entry", { firestore: [{ indexes: "a.json" }, { database: "b", indexes: "b.json" }] }, undefined, "a.json"],
    ["a list takes the entry of the database", { firestore: [{ indexes: "a.json" }, { database: "b", indexes: "b.json" }] }, "b", "b.json"],
    ["an unknown database takes the first", { firestore: [{ indexes: "a.json" }] }, "c", "a.json"],
  ])("%s", (_name, json, databaseId, expected) => {
    expect(indexesPathFromFirebaseJson(JSON.stringify(json), databaseId)).toBe(expected);
  });

  it("fails on text that is not JSON", () => {
    expect(() => indexesPathFromFirebaseJson("{nope")).toThrow();
  });
});

describe("index identity", () => {
  it("ignores case of orders, configs and scopes, the __name__ field and member order", () => {
    const declared = { fields: [{ order: "ascending", fieldPath: "a" }, { fieldPath: "__name__", order: "ASCENDING" }], collectionGroup: "c" };
    const reported = { collectionGroup: "c", queryScope: "collection", fields: [{ fieldPath: "a", order: "ASCENDING" }] };
    expect(indexKey(declared)).toBe(indexKey(reported));
    expect(indexKey(declared)).toBe('{"collectionGroup":"c","queryScope":"COLLECTION","fields":[{"fieldPath":"a","order":"ASCENDING"}]}');
  });

  it.each([
    ["collection group", { collectionGroup: "C", fields: [{ fieldPath: "a" }] }],
    ["field path", { collectionGroup: "c", fields: [{ fieldPath: "A" }] }],
    ["scope", { collectionGroup: "c", queryScope: "COLLECTION_GROUP", fields: [{ fieldPath: "a" }] }],
  ])("tells indexes apart by %s", (_name, other) => {
    expect(indexKey(other)).not.toBe(indexKey({ collectionGroup: "c", fields: [{ fieldPath: "a" }] }));
  });
});

describe("missing indexes", () => {
  const composite = [{ fieldPath: "a", order: "ASCENDING" }, { fieldPath: "b", order: "DESCENDING" }];

  it("reports only what the file lacks, once per index, and reads overrides as declared indexes", () => {
    const declared = file({
      indexes: [{ collectionGroup: "c", fields: [{ fieldPath: "a", order: "ascending" }, { fieldPath: "b", order: "descending" }] }, "junk"],
      fieldOverrides: [{ collectionGroup: "c", fieldPath: "x", indexes: [{ queryScope: "COLLECTION_GROUP", order: "ASCENDING" }] }],
    });
    const missing = findMissingIndexes(
      [
        report("c", composite),
        report("c", [{ fieldPath: "x", order: "ASCENDING" }], "COLLECTION_GROUP"),
        report("d", [{ fieldPath: "y", order: "ASCENDING" }, { fieldPath: "z", order: "ASCENDING" }]),
        report("d", [{ fieldPath: "y", order: "ASCENDING" }, { fieldPath: "z", order: "ASCENDING" }, { fieldPath: "__name__" }]),
        report("only", [{ fieldPath: "__name__", order: "ASCENDING" }]),
        { index: { name: "no group here", fields: composite } },
        {},
      ],
      declared,
    );
    expect(missing).toEqual([
      { collectionGroup: "d", queryScope: "COLLECTION", fields: [{ fieldPath: "y", order: "ASCENDING" }, { fieldPath: "z", order: "ASCENDING" }] },
    ]);
  });

  it("never reports a single field whose indexing is switched off, and decodes the group", () => {
    const declared = file({ fieldOverrides: [{ collectionGroup: "c", fieldPath: "x", indexes: [] }] });
    expect(findMissingIndexes([report("c", [{ fieldPath: "x", order: "ASCENDING" }])], declared)).toEqual([]);
    expect(findMissingIndexes([report("my%20group", composite)], declared)[0].collectionGroup).toBe("my group");
  });
});

describe("adding indexes to the file", () => {
  const single = (fieldPath: string, field: object, queryScope = "COLLECTION") => ({ collectionGroup: "c", queryScope, fields: [{ fieldPath, ...field }] });

  it("appends composites normalised and keeps members, their order and foreign elements", () => {
    const before = file({ version: 1, indexes: ["keep me"], extra: true });
    const after = addIndexesToFile(before, [{ collectionGroup: "c", fields: [{ fieldPath: "a", order: "asc" }, { fieldPath: "b", arrayConfig: "contains" }] }]);
    expect(Object.keys(after)).toEqual(["version", "indexes", "extra", "fieldOverrides"]);
    expect(after.indexes).toEqual(["keep me", { collectionGroup: "c", queryScope: "COLLECTION", fields: [{ fieldPath: "a", order: "ASC" }, { fieldPath: "b", arrayConfig: "CONTAINS" }] }]);
    expect(after.fieldOverrides).toEqual([]);
  });

  it.each([
    ["a default configuration gives the defaults only", undefined, single("x", { order: "DESCENDING" }), 3, undefined],
    ["another scope gives the defaults and the new one", undefined, single("x", { order: "ASCENDING" }, "COLLECTION_GROUP"), 4, { queryScope: "COLLECTION_GROUP", order: "ASCENDING" }],
    ["an override without a list starts from the defaults", { collectionGroup: "c", fieldPath: "x", note: "n" }, single("x", { arrayConfig: "CONTAINS" }, "COLLECTION_GROUP"), 4, { queryScope: "COLLECTION_GROUP", arrayConfig: "CONTAINS" }],
  ])("single field: %s", (_name, existing, index, count, last) => {
    const after = addIndexesToFile(file({ fieldOverrides: existing ? [existing] : [] }), [index]);
    const override = after.fieldOverrides[0] as { indexes: unknown[] };
    expect(override.indexes).toHaveLength(count);
    expect(override.indexes.slice(0, 3)).toEqual([
      { order: "ASCENDING", queryScope: "COLLECTION" },
      { order: "DESCENDING", queryScope: "COLLECTION" },
      { arrayConfig: "CONTAINS", queryScope: "COLLECTION" },
    ]);
    if (last) expect(override.indexes[3]).toEqual(last);
    if (existing) expect(override).toMatchObject({ note: "n" });
  });

  it("extends an override's own list in place and leaves a switched-off one alone", () => {
    const before = file({
      fieldOverrides: [
        { collectionGroup: "c", fieldPath: "off", indexes: [] },
        { collectionGroup: "c", fieldPath: "x", ttl: true, indexes: [{ order: "ASCENDING", queryScope: "COLLECTION" }] },
      ],
    });
    const after = addIndexesToFile(before, [single("off", { order: "ASCENDING" }), single("x", { order: "DESCENDING" }), single("x", { order: "DESCENDING" })]);
    expect(after.fieldOverrides).toEqual([
      { collectionGroup: "c", fieldPath: "off", indexes: [] },
      { collectionGroup: "c", fieldPath: "x", ttl: true, indexes: [{ order: "ASCENDING", queryScope: "COLLECTION" }, { queryScope: "COLLECTION", order: "DESCENDING" }] },
    ]);
  });

  it("an index already present changes nothing but the layout of the written text", () => {
    const content = '{"indexes":[{"collectionGroup":"c","fields":[{"fieldPath":"a","order":"ASCENDING"},{"fieldPath":"b","order":"ASCENDING"}]}],"fieldOverrides":[]}';
    const before = parseIndexesFileForUpdate(content);
    const after = addIndexesToFile(before, [{ collectionGroup: "c", fields: [{ fieldPath: "a", order: "ascending" }, { fieldPath: "b", order: "ascending" }] }]);
    expect(serializeIndexesFile(after)).toBe(`${JSON.stringify(JSON.parse(content), null, 2)}\n`);
    expect(configuredIndexes(after)).toHaveLength(1);
  });
});

describe("reading the file for a rewrite", () => {
  it.each([
    ["[]", "JSON object"],
    ['"text"', "JSON object"],
    ['{"indexes":{}}', '"indexes"'],
    ['{"indexes":[],"fieldOverrides":"x"}', '"fieldOverrides"'],
  ])("refuses %s naming what is wrong", (content, named) => {
    expect(() => parseIndexesFileForUpdate(content)).toThrow(named);
  });

  it("reads such files as empty when only comparing", () => {
    expect(parseIndexesFile('{"indexes":{}}')).toEqual({ indexes: [], fieldOverrides: [] });
  });
});
