import { beforeAll, describe, expect, it } from "vitest";
import { loadFirebaseSdk } from "../../connections/firebase-sdk";
import { FieldPath } from "firebase/firestore";
import { sdkFieldPath } from "./write-services";
import { FIELD_PATCH_MISSING as MISSING } from "../values/wire-logic";
import {
  EDIT_HISTORY_LIMIT,
  applyFieldValue,
  documentChangeWrites,
  isNoOpEdit,
  isUndoConflict,
  moveEditEntry,
  pushEditEntry,
  readField,
  setAtFieldPath,
  type DocumentEditEntry,
} from "./edit-logic";

// The SDK's own values are recognised once it has loaded, as in the application.
beforeAll(() => loadFirebaseSdk());

const ts = (seconds: number) => ({ type: "firestore/timestamp/1.0", seconds, nanoseconds: 0 });

describe("field paths on data", () => {
  it.each([
    ["a.b[2].c", { a: { b: [0, 1, { c: 5 }] } }, 5],
    ["a.missing", { a: {} }, MISSING],
    ["list[3]", { list: [1] }, MISSING],
    ["`dotted.key`", { "dotted.key": 1, dotted: { key: 2 } }, 1],
    ["dotted.key", { "dotted.key": 1, dotted: { key: 2 } }, 2],
    ["n", { n: null }, null],
  ])("reads %s", (path, data, expected) => {
    expect(readField(data, path)).toEqual(expected);
  });

  it.each([
    ["a.b", {}, { a: { b: 1 } }],
    ["a[1].x", {}, { a: [undefined, { x: 1 }] }],
    ["a.b", { a: 7 }, { a: { b: 1 } }],
    ["tags[0]", { tags: [5, 6] }, { tags: [1, 6] }],
  ])("sets %s on %j", (path, data, expected) => {
    expect(applyFieldValue(data, path, 1)).toEqual(expected);
  });

  it("copies on the way and leaves the input alone; the sentinel removes the field", () => {
    const data = { a: { b: 1, c: 2 }, d: [1] };
    const set = setAtFieldPath(data, ["a", "b"], 9) as typeof data;
    expect(data.a.b).toBe(1);
    expect(set.d).toBe(data.d);
    expect(applyFieldValue(data, "a.c", MISSING)).toEqual({ a: { b: 1 }, d: [1] });
  });
});

describe("edits", () => {
  it.each([
    [{ fieldPath: "a", before: MISSING, after: MISSING }, true],
    [{ fieldPath: "a", before: ts(1), after: { type: "firestore/timestamp/1.0", seconds: 1, nanoseconds: 0 } }, true],
    [{ fieldPath: "a", before: null, after: MISSING }, false],
    [{ fieldPath: "a", before: 1, after: 2 }, false],
  ])("no-op %#", (op, expected) => {
    expect(isNoOpEdit(op)).toBe(expected);
  });

  const rename: DocumentEditEntry = {
    type: "fields",
    ops: [
      { fieldPath: "a", before: 1, after: MISSING },
      { fieldPath: "b", before: MISSING, after: 1 },
    ],
  };
  it.each([
    ["rename undone on what it left", rename, { b: 1 }, "undo", false],
    ["rename undone after a came back elsewhere", rename, { a: 3, b: 1 }, "undo", true],
    ["rename redone on what it found", rename, { a: 1 }, "redo", false],
    ["rename redone after b appeared", rename, { a: 1, b: 2 }, "redo", true],
    ["document undone", { type: "document", before: { x: 1 }, after: { x: 2 } }, { x: 2 }, "undo", false],
    ["document undone after a change", { type: "document", before: { x: 1 }, after: { x: 2 } }, { x: 2, y: 1 }, "undo", true],
    ["document redone", { type: "document", before: { x: 1 }, after: { x: 2 } }, { x: 1 }, "redo", false],
  ] as const)("conflict: %s", (_name, entry, current, direction, expected) => {
    expect(isUndoConflict(entry as DocumentEditEntry, current, direction)).toBe(expected);
  });

  it("keeps the last 50 entries as deep copies, empties redo on a new edit, and moves entries on undo and redo", () => {
    let stacks = undefined as ReturnType<typeof pushEditEntry> | undefined;
    const data = { n: { deep: 0 } };
    for (let i = 1; i <= EDIT_HISTORY_LIMIT + 1; i++) stacks = pushEditEntry(stacks, { type: "fields", ops: [{ fieldPath: "n", before: MISSING, after: { deep: i } }] });
    expect(stacks!.past).toHaveLength(EDIT_HISTORY_LIMIT);
    expect((stacks!.past[0] as { ops: { after: unknown }[] }).ops[0].after).toEqual({ deep: 2 });
    const entry: DocumentEditEntry = { type: "document", before: data, after: {} };
    stacks = pushEditEntry(stacks, entry);
    data.n.deep = 99;
    expect((stacks.past.at(-1) as { before: unknown }).before).toEqual({ n: { deep: 0 } });
    expect((stacks.past[0] as { ops: { before: unknown }[] }).ops[0].before).toBe(MISSING);

    const undone = moveEditEntry(stacks, "undo");
    expect(undone.future).toHaveLength(1);
    expect(moveEditEntry(undone, "redo").past).toHaveLength(EDIT_HISTORY_LIMIT);
    expect(pushEditEntry(undone, entry).future).toEqual([]);
  });
});

describe("the writes of a whole-document change", () => {
  it("sends only changed fields, arrays whole, removed fields as absent", () => {
    const before = { keep: 1, ratio: 1, map: { a: 1, b: { c: 1 } }, tags: [1, 2, { x: 1 }], gone: true, at: ts(1) };
    const after = { keep: 1, ratio: 1, map: { a: 1, b: { c: 2 }, "d.e": 3 }, tags: [1, 2, { x: 2 }], at: ts(2), added: null };
    expect(documentChangeWrites(before, after)).toEqual([
      { path: ["map", "b", "c"], value: 2 },
      { path: ["map", "d.e"], value: 3 },
      { path: ["tags"], value: [1, 2, { x: 2 }] },
      { path: ["gone"], value: MISSING },
      { path: ["at"], value: ts(2) },
      { path: ["added"], value: null },
    ]);
    expect(documentChangeWrites(before, before)).toEqual([]);
  });
});

describe("field paths of writes", () => {
  it.each([
    ["a.b", ["a", "b"]],
    ["`dotted.key`", ["dotted.key"]],
    ["m.`x.y`.z", ["m", "x.y", "z"]],
  ])("%s names the segments %j", (text, segments) => {
    expect(sdkFieldPath(text).isEqual(new FieldPath(...segments))).toBe(true);
  });

  it.each(["items[1]", "a.b[0].c", ""])("refuses %j", (text) => {
    expect(() => sdkFieldPath(text)).toThrow(text === "" ? "Invalid field path" : "Cannot update array elements by index. Update the full document instead.");
  });
});
