import { describe, expect, it } from "vitest";
import type { FirestoreDataTree } from "../cache/tree-logic";
import { chooseDatabaseId } from "../routes/route-logic";
import { mediaKindOf, previewKindOf } from "./media-logic";
import { documentExistsInTree, isDocumentPath, isInvalidReferenceText, referencePathStatus, splitFirestorePath } from "./path-texts";

const node = (subCollections: FirestoreDataTree = {}) => ({ data: {}, subCollections });
const TREE: FirestoreDataTree = { users: { u1: node() }, a: { "1": node({ b: { "2": node() } }) } };

describe("path texts", () => {
  it("split typed paths", () => {
    expect(splitFirestorePath(" users > u1 / orders/ ")).toEqual(["users", "u1", "orders"]);
    expect(splitFirestorePath("//")).toEqual([]);
    expect([isDocumentPath("users"), isDocumentPath("users/u1"), isDocumentPath("a/b/c")]).toEqual([false, true, false]);
    expect([isInvalidReferenceText(""), isInvalidReferenceText("  "), isInvalidReferenceText("users"), isInvalidReferenceText("users/u1")]).toEqual([false, false, true, false]);
  });

  it.each([
    ["users/u1", undefined, "exists"],
    ["users/u1", TREE, "exists"],
    ["users/u2", TREE, "broken"],
    ["users", TREE, "invalid"],
    ["", undefined, "invalid"],
    ["a/1/b/2", TREE, "exists"],
    ["a/1/b/3", TREE, "broken"],
    ["b/2", TREE, "broken"],
  ] as const)("judge the reference %j", (text, allData, status) => {
    expect(referencePathStatus(text, { allData })).toBe(status);
  });

  it("find nested documents only through their parents", () => {
    expect(documentExistsInTree(TREE, "a/1/b/2")).toBe(true);
    expect(documentExistsInTree({ b: { "2": node() } }, "a/1/b/2")).toBe(false);
    expect(documentExistsInTree(TREE, "a/1/b")).toBe(false);
    // Inherited members of the plain objects are no documents.
    expect(documentExistsInTree(TREE, "users/constructor")).toBe(false);
  });
});

describe("media previews", () => {
  it.each([
    ["https://cdn.example/a/Cat.PNG?size=2", "image", "image"],
    ["https://cdn.example/clip.webm", "video", "video"],
    ["data:image/png;base64,iVBORw0KGgo=", "image", "image"],
    ["data:image/svg+xml;base64,PHN2Zz4=", "image", "image"],
    ["data:text/html;base64,PGI+", null, null],
    ["cat.png", null, null],
    ["javascript:alert(1)//x.png", "image", null],
    ["http://192.168.1.10/cam.jpg", "image", null],
    ["http://127.0.0.1:9199/v0/b/x/o/a.png", "image", "image"],
    ["http://LOCALHOST:9199/a.png", "image", null],
    ["file:///etc/passwd.png", "image", null],
    ["https://example.com/page", null, null],
  ] as const)("%s is %s, previewed as %s", (value, kind, preview) => {
    expect(mediaKindOf(value)).toBe(kind);
    expect(previewKindOf(value, "127.0.0.1")).toBe(preview);
  });

  it("load plain http from the emulator's own host only", () => {
    expect(previewKindOf("http://localhost:9199/a.png", "localhost")).toBe("image");
    expect(previewKindOf("http://[::1]:9199/a.png", "::1")).toBe("image");
    expect(previewKindOf("http://localhost:9199/a.png", null)).toBe(null);
  });
});

describe("chooseDatabaseId", () => {
  it.each([
    [[], "x", "(default)"],
    [["b", "a"], null, "a"],
    [["(default)", "a"], "z", "(default)"],
    [["b", "a", "b"], "b", "b"],
  ] as const)("of %j preferring %j is %j", (ids, preferred, chosen) => {
    expect(chooseDatabaseId(ids, preferred)).toBe(chosen);
  });
});
