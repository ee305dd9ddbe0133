import { describe, expect, it } from "vitest";
import { filterStorageFiles } from "./search";
import { toStorageFile, toStorageFolder } from "./storage-file";
import { chooseBucket, folderPrefix, mediaPathOf, parentFolderPrefix, parseStorageRoute, storageRedirectTarget, storageRoute } from "./storage-routes";

describe("Storage routes", () => {
  it.each([
    ["/storage/my%20bucket/a/b%2Fc/", { bucket: "my bucket", pathParts: ["a", "b/c"] }],
    ["/storage", { bucket: null, pathParts: [] }],
    ["/storage/", { bucket: null, pathParts: [] }],
    ["/storage/b/", { bucket: "b", pathParts: [] }],
    ["/storage/b//x//y", { bucket: "b", pathParts: ["x", "y"] }],
    ["/storage/b/%E0%A4%A/ok", { bucket: "b", pathParts: ["%E0%A4%A", "ok"] }],
    ["/firestore/b", { bucket: null, pathParts: [] }],
  ])("parses %j", (pathname, expected) => {
    expect(parseStorageRoute(pathname)).toEqual(expected);
  });

  it("builds routes that parse back", () => {
    expect(storageRoute(" b ", ["a", "x y"])).toBe("/storage/b/a/x%20y");
    expect(storageRoute("b")).toBe("/storage/b");
    expect(storageRoute("b", [])).toBe("/storage/b");
    const parts = ["docs", "report 100% #1.txt"];
    expect(parseStorageRoute(storageRoute("demo.firebasestorage.app", parts))).toEqual({ bucket: "demo.firebasestorage.app", pathParts: parts });
  });

  it.each([
    [["z", "a"], "missing", "also-missing", "a"],
    [["z", "a", "z"], "z", "a", "z"],
    [["z", "a"], null, "z", "z"],
    [[], "a", "b", ""],
  ])("chooses from %j (preferred %j, fallback %j)", (buckets, preferred, fallback, expected) => {
    expect(chooseBucket(buckets, preferred, fallback)).toBe(expected);
  });

  it("redirects to the last bucket, else the project's default, unless the route's bucket is listed", () => {
    const buckets = ["other", "demo-p.firebasestorage.app"];
    expect(storageRedirectTarget(buckets, "other", { lastBucket: null, projectId: "demo-p" })).toBeNull();
    expect(storageRedirectTarget([], null, { lastBucket: null, projectId: "demo-p" })).toBeNull();
    expect(storageRedirectTarget(buckets, null, { lastBucket: null, projectId: "demo-p" })).toBe("/storage/demo-p.firebasestorage.app");
    expect(storageRedirectTarget(buckets, "gone", { lastBucket: "other", projectId: "demo-p" })).toBe("/storage/other");
  });

  it.each([
    [folderPrefix, "a/b", "a/b/"],
    [folderPrefix, "", ""],
    [folderPrefix, "a/", "a/"],
    [parentFolderPrefix, "a/b/c.txt", "a/b/"],
    [parentFolderPrefix, "a/b/", "a/"],
    [parentFolderPrefix, "a", ""],
  ])("%o of %j", (fn, path, expected) => {
    expect(fn(path)).toBe(expected);
  });

  it("a file being moved shows its media from where it was", () => {
    expect(mediaPathOf({ path: "new.png", pendingMediaPath: "old.png" })).toBe("old.png");
    expect(mediaPathOf({ path: "new.png" })).toBe("new.png");
  });
});

describe("whole-bucket search", () => {
  const file = (path: string) => toStorageFile({ metadata: {}, downloadTokens: "" }, path);
  const listing = [toStorageFolder("docs"), file("notes.txt")];
  const corpus = [file("docs/Readme.TXT"), file("images/readme-logo.png"), file("notes.txt"), toStorageFolder("readme")];

  it.each([
    ["", ["docs/", "notes.txt"]],
    ["   ", ["docs/", "notes.txt"]],
    ["README", ["docs/Readme.TXT", "images/readme-logo.png"]],
    [" docs/ ", ["docs/Readme.TXT"]],
    ["nothing", []],
  ])("the text %j shows %j", (text, expected) => {
    expect(filterStorageFiles(listing, corpus, text).map((f) => f.path)).toEqual(expected);
  });

  it("texts typed on, deleted and replaced find what a first search for them finds", () => {
    const typed = ["r", "re", "read", "readme-", "rea", "notes", "no", "o", "docs/r", "txt"];
    for (const text of typed) expect(filterStorageFiles(listing, corpus, text)).toEqual(filterStorageFiles(listing, [...corpus], text));
  });
});
