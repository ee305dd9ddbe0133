import { describe, expect, it } from "vitest";
import {
  applyOptimisticMove,
  autoScrollSpeed,
  buildTreeItems,
  dropFolderFor,
  dropHighlightOf,
  findConflictingSibling,
  formatSizeShort,
  formatUpdated,
  isMoveIntoItself,
  renameTargetPath,
  testIdPath,
} from "./browser-logic";
import { plainDownloadName, uniqueDownloadPath } from "./downloads";
import { decodeTextPreview, formatFileSize, isMediaPreviewType, isTextPreviewable, looksLikeUtf8Text } from "./preview";
import { type StorageFile, toStorageFolder } from "./storage-file";

const file = (path: string, extra: Partial<StorageFile> = {}): StorageFile => ({
  name: path.split("/").pop()!,
  path,
  size: 0,
  contentType: "text/plain",
  timeCreated: "",
  updated: "",
  isFolder: false,
  ...extra,
});
const folder = toStorageFolder;
const paths = (rows: readonly { path: string; depth?: number }[]) => rows.map((r) => `${r.depth ?? 0}${r.path}`);

describe("the tree of rows", () => {
  const listing = [file("b.txt", { size: 10 }), folder("z/"), file("a.txt", { size: 99 }), folder("m/")];
  it.each([
    ["name ascending", { column: "name", direction: "ascending" }, ["0m/", "0z/", "0a.txt", "0b.txt"]],
    ["name descending", { column: "name", direction: "descending" }, ["0z/", "0m/", "0b.txt", "0a.txt"]],
    ["size descending keeps folders first", { column: "size", direction: "descending" }, ["0z/", "0m/", "0a.txt", "0b.txt"]],
  ] as const)("sorts by %s", (_, sort, expected) => {
    const rows = buildTreeItems(listing, new Map(), new Set(), sort, false);
    expect(paths(rows).slice(0, 2).sort()).toEqual([...expected.slice(0, 2)].sort());
    expect(paths(rows).slice(2)).toEqual(expected.slice(2));
    if (sort.column === "name") expect(paths(rows)).toEqual(expected);
  });

  it("nests the direct children of expanded folders one level deeper; a search is flat", () => {
    const contents = new Map([["m/", [file("m/x.txt"), folder("m/n/"), file("m/n/deep.txt")]], ["m/n/", [file("m/n/y.txt")]]]);
    const rows = buildTreeItems(listing, contents, new Set(["m/", "m/n/"]), undefined, false);
    expect(paths(rows)).toEqual(["0m/", "1m/n/", "2m/n/y.txt", "1m/x.txt", "0z/", "0a.txt", "0b.txt"]);
    expect(paths(buildTreeItems([file("q/r.txt")], contents, new Set(["m/"]), undefined, true))).toEqual(["0q/r.txt"]);
  });
});

describe("sizes and ids", () => {
  it.each([
    [0, "0 B", "0 Bytes"],
    [NaN, "0 B", "0 Bytes"],
    [1536, "1.5 KB", "1.5 KB"],
    [1048576, "1 MB", "1 MB"],
    [2 * 1024 ** 2, "2 MB", "2 MB"],
    [1024 ** 5 * 3, "3072 TB", "3072 TB"],
  ])("%s bytes read %s short and %s in the drawer", (size, short, long) => {
    expect(formatSizeShort(size)).toBe(short);
    expect(formatFileSize(size)).toBe(long);
  });

  it.each(["2024-03-05T14:07:09.123Z", "1999-12-31T23:59:59Z", "not a date"])("the time of change %j reads as Date's local text", (text) => {
    expect(formatUpdated(text)).toBe(new Date(text).toLocaleString());
  });

  it("no time of change reads -", () => expect(formatUpdated("")).toBe("-"));

  it("test ids keep only ASCII letters and digits", () => {
    expect(testIdPath("docs/report 100% #1.txt")).toBe("docs-report-100---1-txt");
  });
});

describe("renames, moves and drops", () => {
  it.each([
    [file("a/b.txt"), "c.txt", "a/c.txt"],
    [file("a/b.txt"), "../c.txt", "c.txt"],
    [file("a/b.txt"), "x/y.txt", "a/x/y.txt"],
    [file("a/b.txt"), "/z.txt", "a/z.txt"],
    [file("a/b.txt"), "..", "b.txt"],
    [folder("a/b/"), "c", "a/c/"],
    [file("a/b.txt"), "  spaced.txt  ", "a/spaced.txt"],
  ])("renaming %o with %s gives %s", (entry, text, expected) => {
    expect(renameTargetPath(entry, text)).toBe(expected);
  });

  it("a conflict is an entry of the same kind at the new path, never the entry itself", () => {
    const siblings = [file("a/c.txt"), folder("a/d/"), file("a/b.txt")];
    expect(findConflictingSibling(file("a/b.txt"), "a/c.txt", siblings)?.path).toBe("a/c.txt");
    expect(findConflictingSibling(file("a/b.txt"), "a/d", siblings)).toBeUndefined();
    expect(findConflictingSibling(folder("a/x/"), "a/d/", siblings)?.path).toBe("a/d/");
    expect(findConflictingSibling(file("a/b.txt"), "a/b.txt", siblings)).toBeUndefined();
  });

  it("a folder never moves into itself or a subfolder; a name that merely begins alike is fine", () => {
    expect(isMoveIntoItself(folder("a/"), "a/b/")).toBe(true);
    expect(isMoveIntoItself(folder("a/"), "a/")).toBe(true);
    expect(isMoveIntoItself(folder("a/"), "ab/")).toBe(false);
    expect(isMoveIntoItself(file("a"), "a/b/")).toBe(false);
  });

  it("drops land in a folder row's own folder or a file's parent, and tint it and its children", () => {
    expect(dropFolderFor("docs/")).toBe("docs/");
    expect(dropFolderFor("docs/a.txt")).toBe("docs/");
    expect(dropFolderFor("a.txt")).toBe("");
    expect(dropHighlightOf(folder("docs/"), "docs/", null)).toBe("folder");
    expect(dropHighlightOf(file("docs/a.txt"), "docs/", null)).toBe("child");
    expect(dropHighlightOf(file("docs/a.txt"), "docs/", "docs/a.txt")).toBeNull();
    expect(dropHighlightOf(file("b.txt"), "docs/", null)).toBeNull();
  });

  it("the optimistic move takes the row out of its folder, into the expanded target, and keeps an image's old media", () => {
    const logo = file("logo.png", { contentType: "image/png" });
    const { listing, folderContents } = applyOptimisticMove(
      logo, "img/logo.png", "", "img/", "", [logo, folder("img/")], new Map([["img/", [file("img/old.png")]], ["gone/", []]]), new Set(["img/"]),
    );
    expect(listing.map((f) => f.path)).toEqual(["img/"]);
    expect(folderContents.get("img/")?.map((f) => [f.path, f.name, f.pendingMediaPath])).toEqual([
      ["img/old.png", "old.png", undefined],
      ["img/logo.png", "logo.png", "logo.png"],
    ]);
    const renamed = applyOptimisticMove(folder("a/"), "b/", "", "", "", [folder("a/")], new Map([["a/", []]]), new Set());
    expect(renamed.listing.map((f) => [f.path, f.name])).toEqual([["b/", "b"]]);
    expect(renamed.folderContents.has("a/")).toBe(false);
  });

  it.each([
    [8, -10],
    [0, -12],
    [47, -2],
    [48, 0],
    [200, 0],
    [292, 10],
  ])("auto-scroll %s px below the top of a 300 px box moves %s px a frame", (offset, speed) => {
    expect(autoScrollSpeed(100 + offset, 100, 400)).toBe(speed);
  });
});

describe("downloads", () => {
  it.each([
    ["report.pdf", "report.pdf"],
    ["..\\..\\x.txt", "x.txt"],
    ["a/CON.txt", "_CON.txt"],
    ["lpt9", "_lpt9"],
    ["a:b?.txt", "a_b_.txt"],
    ['<tag>"q"|*', "_tag__q___"],
    ["bell\u0007.txt", "bell_.txt"],
    ["trailing. . ", "trailing"],
    ["a/..", "download"],
    ["folder/", "download"],
    [".", "download"],
    ["...", "download"],
  ])("%j becomes %j", (name, expected) => {
    expect(plainDownloadName(name)).toBe(expected);
  });

  it.each([
    ["report.pdf", "report (1).pdf"],
    [".env", ".env (1)"],
    ["archive.tar.gz", "archive.tar (1).gz"],
  ])("a taken %s is saved as %s", async (name, expected) => {
    const taken = new Set([`D/${name}`]);
    const io = { join: async (...parts: string[]) => parts.join("/"), exists: async (p: string) => taken.has(p) };
    expect(await uniqueDownloadPath("D", name, io)).toBe(`D/${expected}`);
  });
});

describe("previews", () => {
  const encode = (text: string) => new TextEncoder().encode(text);
  it.each([
    ["notes.txt", "text/plain", true],
    ["page.html", "text/html", true],
    [".env", "application/octet-stream", true],
    ["data.json", "application/json", true],
    ["logo.png", "image/png", false],
    ["pic.webp", "image/webp", false],
    ["blob.bin", "application/octet-stream", false],
  ])("%s (%s) previews as text: %s", (name, type, expected) => {
    expect(isTextPreviewable(name, type)).toBe(expected);
  });

  it("media are the listed types exactly; webp is not one", () => {
    expect(isMediaPreviewType("image/svg+xml")).toBe(true);
    expect(isMediaPreviewType("image/webp")).toBe(false);
    expect(isMediaPreviewType("IMAGE/PNG")).toBe(false);
  });

  it("text is UTF-8 without zero bytes in its first 8192 bytes, also when a character spans the edge", () => {
    expect(looksLikeUtf8Text(encode("plain"))).toBe(true);
    expect(looksLikeUtf8Text(new Uint8Array([65, 0, 66]))).toBe(false);
    expect(looksLikeUtf8Text(new Uint8Array([0xff, 0xfe]))).toBe(false);
    const spanning = encode(`${"a".repeat(8191)}é${"b".repeat(10)}`);
    expect(looksLikeUtf8Text(spanning)).toBe(true);
  });

  it("a long text is cut back to a whole character", () => {
    const bytes = encode(`${"a".repeat(9)}é`);
    expect(decodeTextPreview(bytes, 10)).toEqual({ text: "a".repeat(9), truncated: true, shownBytes: 9 });
    expect(decodeTextPreview(bytes, 11)).toEqual({ text: `${"a".repeat(9)}é`, truncated: false, shownBytes: 11 });
  });
});
