import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { bucketOperations, type BucketContext, copyNameCandidates, MOVE_INTO_SUBFOLDER } from "./bucket-operations";
import { runPool } from "./pool";
import {
  buildMultipartUpload,
  createBucket,
  downloadUrlFor,
  getObjectMetadata,
  listBuckets,
  parseBucketList,
  storageBaseUrl,
  uploadObject,
} from "./storage-client";
import { type StorageFile, toStorageFile, toStorageFolder } from "./storage-file";
import { connectToStandIn, type StandInConnection } from "./stand-in-connection.test-support";

let env: StandInConnection;
beforeAll(async () => {
  env = await connectToStandIn();
});
afterAll(() => env.standIn.close());
beforeEach(() => {
  env.standIn.reset();
  env.standIn.latencyMs = 0;
  env.standIn.resetStats();
});

/** Operations on the default bucket with a listing held in a plain variable. */
function operations(path = "", overrides: Partial<BucketContext> = {}) {
  let listing: StorageFile[] = [];
  const refresh = vi.fn(async () => undefined);
  const track = vi.fn();
  const ops = bucketOperations({
    connection: env.connection,
    config: env.config,
    bucket: env.bucket,
    path,
    accessible: true,
    listing: { get: () => listing, set: (files) => (listing = files), refresh },
    refreshBuckets: async () => undefined,
    track,
    ...overrides,
  });
  return { ops, refresh, track, listing: () => listing, setListing: (files: StorageFile[]) => (listing = files) };
}

const names = (files: StorageFile[]) => files.map((f) => (f.isFolder ? `${f.path} (folder)` : f.path));

describe("the object model", () => {
  it.each([
    ["a decimal text", "1234", 1234],
    ["a number", 42, 42],
    ["words", "many", 0],
    ["nothing", undefined, 0],
    ["infinity", "Infinity", 0],
  ])("reads a size given as %s", (_, size, expected) => {
    expect(toStorageFile({ size, metadata: {}, downloadTokens: "" }, "a/b.txt").size).toBe(expected);
  });

  it("keeps custom entries as text, tokens from the metadata map, and falls back for times", () => {
    const file = toStorageFile(
      { size: "3", contentType: "text/plain", timeCreated: "2024-01-01T00:00:00.000Z", metadata: { a: 1, b: null, firebaseStorageDownloadTokens: "t1,t2" }, downloadTokens: "t1,t2" },
      "docs/x.txt",
    );
    expect(file).toEqual({
      name: "x.txt",
      path: "docs/x.txt",
      size: 3,
      contentType: "text/plain",
      timeCreated: "2024-01-01T00:00:00.000Z",
      updated: "2024-01-01T00:00:00.000Z",
      isFolder: false,
      customMetadata: { a: "1", firebaseStorageDownloadTokens: "t1,t2" },
      downloadTokens: "t1,t2",
    });
    expect(toStorageFolder("a/b")).toMatchObject({ name: "b", path: "a/b/", contentType: "folder", isFolder: true, size: 0 });
  });

  it("reads the stand-in's metadata: size as text becomes a number", async () => {
    const metadata = await getObjectMetadata(env.config, env.bucket, "notes.txt");
    expect(typeof metadata.size).toBe("string");
    const file = toStorageFile(metadata, "notes.txt");
    expect(file.size).toBe(34);
    expect(file.customMetadata).toEqual({ author: "alice", firebaseStorageDownloadTokens: "seed-token-notes" });
    expect(file.downloadTokens).toBe("seed-token-notes");
  });
});

describe("listing", () => {
  it.each([
    ["", ["docs/ (folder)", "empty-folder/ (folder)", "images/ (folder)", "reports/ (folder)", "notes.txt"]],
    ["docs", ["docs/archive/ (folder)", "docs/readme.txt", "docs/report 100% #1.txt"]],
    ["docs/", ["docs/archive/ (folder)", "docs/readme.txt", "docs/report 100% #1.txt"]],
    ["empty-folder", []],
    ["reports", []],
    ["images/icons", ["images/icons/star.svg"]],
  ])("one level of %j: folders first, no placeholders and no .folder objects", async (path, expected) => {
    expect(names(await operations().ops.fetchFilesFromPath(path))).toEqual(expected);
  });

  it("follows every page of a large folder and shows the first page at once", async () => {
    env.standIn.addObjects(env.bucket, "big/", 2500);
    env.standIn.putObject(env.bucket, "big/zz/inner.txt", "x");
    const firstPages: StorageFile[][] = [];
    const files = await operations().ops.fetchFilesFromPath("big", (page) => firstPages.push(page));
    expect(files).toHaveLength(2501);
    expect(files[0]).toMatchObject({ path: "big/zz/", isFolder: true });
    expect(new Set(files.map((f) => f.path)).size).toBe(2501);
    expect(firstPages).toHaveLength(1);
    expect(firstPages[0]).toHaveLength(1001);

    const everything = await operations().ops.fetchAllFilesRecursively("big");
    expect(everything).toHaveLength(2501);
  });

  it("the whole bucket recursively: files only, no placeholders, no .folder objects", async () => {
    const all = await operations().ops.fetchAllFilesRecursively();
    expect(all.map((f) => f.path).sort()).toEqual(
      ["notes.txt", "images/logo.png", "images/diagram.svg", "images/icons/star.svg", "docs/readme.txt", "docs/report 100% #1.txt", "docs/archive/2023/summary.txt"].sort(),
    );
  });

  it("a failed listing counts as empty", async () => {
    env.standIn.failRequests({ route: "list" }, { status: 500 });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await operations().ops.fetchFilesFromPath("")).toEqual([]);
    expect(await operations().ops.fetchAllFilesRecursively("")).toEqual([]);
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });
});

describe("buckets", () => {
  it.each([
    ["texts, ids and names, trimmed, without empties and repeats", { buckets: [" a ", { id: "b" }, { name: "c" }, "a", ""] }, ["a", "b", "c"]],
    ["items when there are no buckets", { items: [{ id: "x", name: "ignored" }, { kind: "k" }] }, ["x"]],
    ["a bare list", ["p", "q"], ["p", "q"]],
    ["anything else", { nothing: true }, []],
    ["null", null, []],
  ])("parses %s", (_, answer, expected) => {
    expect(parseBucketList(answer)).toEqual(expected);
  });

  it("lists the stand-in's buckets; a failing list counts as none", async () => {
    expect((await listBuckets(env.connection)).sort()).toEqual([env.bucket, "tarnel-archive"].sort());
    env.standIn.failRequests({ route: "buckets" }, { status: 500 }, 1);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await listBuckets(env.connection)).toEqual([]);
    error.mockRestore();
  });

  it("creates a bucket by writing and removing a marker; a blank name sends nothing", async () => {
    expect(await createBucket(env.connection, "  fresh-bucket ")).toBe("fresh-bucket");
    expect(env.standIn.bucketNames()).toContain("fresh-bucket");
    expect(env.standIn.names("fresh-bucket")).toEqual([]);
    env.standIn.resetStats();
    await expect(createBucket(env.connection, "   ")).rejects.toThrow("Bucket name is required");
    expect(env.standIn.stats.requests).toBe(0);
  });
});

describe("errors", () => {
  it.each([
    ["a JSON error.message", { status: 400, body: { error: { message: "Bad object" } } }, "Bad object"],
    ["a JSON message", { status: 409, body: { message: "Conflict here" } }, "Conflict here"],
    ["a plain-text body", { status: 500, body: "it broke" }, "it broke"],
    ["an empty body", { status: 503, body: "" }, "Service Unavailable"],
  ])("an answer with %s throws that text", async (_, reply, message) => {
    env.standIn.failRequests({ route: "object" }, reply, 1);
    await expect(getObjectMetadata(env.config, env.bucket, "notes.txt")).rejects.toMatchObject({ message, httpStatus: reply.status });
  });

  it("a missing object is the emulator's 404 text; no configuration is its own error", async () => {
    await expect(getObjectMetadata(env.config, env.bucket, "missing.txt")).rejects.toMatchObject({ httpStatus: 404, message: expect.stringContaining("missing.txt") });
    expect(() => storageBaseUrl(null)).toThrow("Storage emulator configuration required");
  });
});

describe("uploads", () => {
  it("an empty file still sends both parts; custom metadata joins the JSON part only when given", async () => {
    const plain = buildMultipartUpload("text/plain", "", "XYZ");
    expect(await plain.body.text()).toBe(
      '--XYZ\r\nContent-Type: application/json; charset=utf-8\r\n\r\n{"contentType":"text/plain"}\r\n--XYZ\r\nContent-Type: text/plain\r\n\r\n\r\n--XYZ--\r\n',
    );
    expect(plain.headers).toEqual({ "Content-Type": "multipart/related; boundary=XYZ", "X-Goog-Upload-Protocol": "multipart" });
    const withMetadata = buildMultipartUpload("text/plain", "hi", "B", { a: "1" });
    expect(await withMetadata.body.text()).toContain('{"contentType":"text/plain","metadata":{"a":"1"}}');
    expect(buildMultipartUpload("text/plain", "").headers["Content-Type"]).toMatch(/boundary=\d+$/);
  });

  it("uploads files under the target, shows them at once, and a few at a time", async () => {
    env.standIn.latencyMs = 20;
    const { ops, listing, setListing, refresh, track } = operations("up");
    setListing([toStorageFile({ size: "1", metadata: {}, downloadTokens: "" }, "up/old.txt")]);
    const files = Array.from({ length: 30 }, (_, i) => new File([`file ${i}`], `f${i}.txt`, { type: "text/plain" }));
    const done = ops.uploadFiles([...files.slice(0, 29), { file: files[29], relativePath: "deep/f29.txt" }], "up/");
    expect(listing().map((f) => f.path).slice(0, 2)).toEqual(["up/f0.txt", "up/f1.txt"]);
    expect(listing().at(-1)?.path).toBe("up/old.txt");
    await done;
    expect(env.standIn.stats.maxInFlight).toBeLessThanOrEqual(8);
    expect(env.standIn.stats.maxInFlight).toBeGreaterThan(1);
    expect(env.standIn.object(env.bucket, "up/deep/f29.txt")?.contentType).toBe("text/plain");
    expect(new TextDecoder().decode(env.standIn.object(env.bucket, "up/f3.txt")?.content)).toBe("file 3");
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(track).toHaveBeenCalledWith("storage_file_upload", { file_count: 30 });
  });

  it("a failed upload rejects: no refresh, no event", async () => {
    env.standIn.failRequests({ route: "upload", name: "b.txt" }, { status: 500 });
    const { ops, refresh, track } = operations();
    await expect(ops.uploadFiles([new File(["a"], "a.txt"), new File(["b"], "b.txt")])).rejects.toThrow("Injected failure");
    expect(refresh).not.toHaveBeenCalled();
    expect(track).not.toHaveBeenCalled();
  });
});

describe("copies, moves and deletes", () => {
  it("a move keeps the bytes, type, custom metadata and download tokens", async () => {
    await operations().ops.moveFile("notes.txt", "moved/notes.txt");
    expect(env.standIn.object(env.bucket, "notes.txt")).toBeUndefined();
    const moved = env.standIn.object(env.bucket, "moved/notes.txt");
    expect(moved).toMatchObject({ contentType: "text/plain", metadata: { author: "alice", firebaseStorageDownloadTokens: "seed-token-notes" } });
  });

  it("a duplicate gets the first free copy name, the custom metadata and new tokens", async () => {
    env.standIn.putObject(env.bucket, "r/report.pdf", "pdf", { contentType: "application/pdf", metadata: { owner: "bob" }, token: "orig" });
    const { ops, refresh } = operations("r");
    expect(await ops.duplicateFile("r/report.pdf")).toBe("r/report (copy).pdf");
    expect(await ops.duplicateFile("r/report.pdf")).toBe("r/report (copy 1).pdf");
    const copy = env.standIn.object(env.bucket, "r/report (copy).pdf");
    expect(copy?.contentType).toBe("application/pdf");
    expect(copy?.metadata.owner).toBe("bob");
    expect(copy?.metadata.firebaseStorageDownloadTokens).not.toBe("orig");
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["report.pdf", ["report (copy).pdf", "report (copy 1).pdf", "report (copy 2).pdf"]],
    ["README", ["README (copy)", "README (copy 1)", "README (copy 2)"]],
    ["archive.tar.gz", ["archive.tar (copy).gz", "archive.tar (copy 1).gz", "archive.tar (copy 2).gz"]],
    [".env", [" (copy).env", " (copy 1).env", " (copy 2).env"]],
    ["a/b/", ["a/b/file (copy)", "a/b/file (copy 1)", "a/b/file (copy 2)"]],
  ])("copy names of %j", (path, expected) => {
    const candidate = copyNameCandidates(path);
    const folder = path.includes("/") && !path.endsWith("/") ? path.slice(0, path.lastIndexOf("/") + 1) : "";
    expect([0, 1, 2].map(candidate)).toEqual(expected.map((n) => folder + n));
  });

  it("a folder move carries every object, keeps tokens and recreates empty folders under the target", async () => {
    const { standIn, bucket } = env;
    standIn.putObject(bucket, "f/", "", { contentType: "text/plain" });
    standIn.putObject(bucket, "f/empty/", "", { contentType: "text/plain" });
    standIn.putObject(bucket, "f/x.txt", "x", { contentType: "text/plain", metadata: { k: "v" }, token: "tok-x" });
    standIn.putObject(bucket, "f/sub/y.txt", "y", { contentType: "text/plain" });
    standIn.putObject(bucket, "fa/z.txt", "z");
    const { ops, refresh } = operations();
    await ops.moveFolder("f/", "g");
    expect(standIn.names(bucket).filter((n) => /^(f|g)\//.test(n))).toEqual(["g/", "g/empty/", "g/sub/y.txt", "g/x.txt"]);
    expect(standIn.object(bucket, "g/x.txt")?.metadata).toEqual({ k: "v", firebaseStorageDownloadTokens: "tok-x" });
    expect(standIn.object(bucket, "fa/z.txt")).toBeDefined();
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it("a copy that fails inside a folder move leaves the rest of the source in place", async () => {
    const { standIn, bucket } = env;
    for (let i = 0; i < 20; i++) standIn.putObject(bucket, `src/f${String(i).padStart(2, "0")}.txt`, `${i}`);
    standIn.failRequests({ route: "upload", name: "dst/f03.txt" }, { status: 500, body: { error: { message: "disk full" } } });
    await expect(operations().ops.moveFolder("src", "dst")).rejects.toThrow("disk full");
    const left = standIn.names(bucket).filter((n) => n.startsWith("src/"));
    expect(left).toContain("src/f03.txt");
    // Nothing was lost: every file is in one place or the other.
    const moved = standIn.names(bucket).filter((n) => n.startsWith("dst/"));
    expect(left.length + moved.length).toBe(20);
    expect(left.length).toBeGreaterThan(1);
  });

  it("a folder overwrite removes what the move does not replace only after every copy succeeded", async () => {
    const { standIn, bucket } = env;
    const seed = () => {
      standIn.putObject(bucket, "src/x.txt", "new x");
      standIn.putObject(bucket, "src/y.txt", "new y");
      standIn.putObject(bucket, "dst/x.txt", "old x");
      standIn.putObject(bucket, "dst/old.txt", "old");
    };
    seed();
    const failure = standIn.failRequests({ route: "upload", name: "dst/y.txt" }, { status: 500, body: { error: { message: "disk full" } } });
    await expect(operations().ops.moveFolder("src/", "dst/", { replace: true })).rejects.toThrow("disk full");
    expect(standIn.object(bucket, "dst/old.txt")).toBeDefined();
    expect(standIn.object(bucket, "src/y.txt")).toBeDefined();
    failure.cancel();

    standIn.reset({ seed: false });
    seed();
    await operations().ops.moveFolder("src/", "dst/", { replace: true });
    expect(standIn.names(bucket).filter((n) => /^(src|dst)\//.test(n))).toEqual(["dst/x.txt", "dst/y.txt"]);
    expect(new TextDecoder().decode(standIn.object(bucket, "dst/x.txt")!.content)).toBe("new x");
  });

  it.each([
    ["a", "a/b", MOVE_INTO_SUBFOLDER],
    ["a/", "a", null],
    ["a", "ab", null],
  ])("moving the folder %j to %j", async (from, to, error) => {
    env.standIn.putObject(env.bucket, "a/one.txt", "1");
    const move = operations().ops.moveFolder(from, to);
    if (error) await expect(move).rejects.toThrow(error);
    else await move;
    expect(env.standIn.object(env.bucket, to === "ab" ? "ab/one.txt" : "a/one.txt")).toBeDefined();
  });

  it("deletes folders and files of a selection a few at a time, the listing first", async () => {
    const { standIn, bucket } = env;
    standIn.addObjects(bucket, "bulk/", 40);
    standIn.latencyMs = 10;
    standIn.resetStats();
    const { ops, listing, setListing, refresh, track } = operations();
    const level = await ops.fetchFilesFromPath("");
    setListing(level);
    const done = ops.deleteFiles(["bulk/", "notes.txt"]);
    expect(listing().map((f) => f.path)).not.toContain("bulk/");
    expect(listing().map((f) => f.path)).not.toContain("notes.txt");
    await done;
    expect(standIn.names(bucket).filter((n) => n.startsWith("bulk/") || n === "notes.txt")).toEqual([]);
    expect(standIn.stats.maxInFlight).toBeLessThanOrEqual(8);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(track).toHaveBeenCalledWith("storage_file_delete");
  });

  it("nothing happens without an accessible bucket; metadata then refuses", async () => {
    const { ops } = operations("", { accessible: false });
    expect(await ops.fetchFilesFromPath("")).toEqual([]);
    await expect(ops.getFileMetadata("notes.txt")).rejects.toThrow("Storage not available");
    await expect(ops.duplicateFile("notes.txt")).rejects.toThrow("Storage not available");
  });
});

describe("addresses", () => {
  it.each([
    ["two tokens and an update time", { downloadToken: "t1,t2", updated: "2024-01-01T10:00:00Z" }, "alt=media&token=t1&v=2024-01-01T10%3A00%3A00Z"],
    ["no tokens", { updated: "2024-01-01T10:00:00Z" }, "alt=media&v=2024-01-01T10%3A00%3A00Z"],
    ["nothing", {}, "alt=media"],
  ])("a download URL with %s", (_, options, query) => {
    expect(downloadUrlFor(env.config, "b k", "a/x y#.png", options)).toBe(`${env.standIn.origin}/v0/b/b%20k/o/a%2Fx%20y%23.png?${query}`);
  });

  it("a download URL fetches the bytes without Authorization; gs:// names bucket and path", async () => {
    const { ops } = operations();
    const url = ops.getDownloadUrl("docs/report 100% #1.txt", { downloadToken: "seed-token-report" });
    expect(await (await fetch(url!)).text()).toBe("Quarterly report, first draft.\n");
    expect(ops.getLocation("docs/readme.txt")).toBe(`gs://${env.bucket}/docs/readme.txt`);
    expect(ops.getLocation()).toBe(`gs://${env.bucket}/`);
  });

  it("bytes of any type survive an upload and a download", async () => {
    const bytes = new Uint8Array(256).map((_, i) => i);
    await uploadObject(env.config, env.bucket, "bin/all.bin", bytes, "application/octet-stream");
    const back = new Uint8Array(await operations().ops.downloadFileBytes("bin/all.bin"));
    expect([...back]).toEqual([...bytes]);
  });
});

describe("the pool", () => {
  it("keeps at most the limit in flight and starts nothing after a failure", async () => {
    let inFlight = 0;
    let most = 0;
    const started: number[] = [];
    const work = async (n: number) => {
      started.push(n);
      inFlight++;
      most = Math.max(most, inFlight);
      await new Promise((r) => setTimeout(r, 1));
      inFlight--;
      if (n === 5) throw new Error("five");
    };
    await expect(runPool(Array.from({ length: 100 }, (_, i) => i), work, 3)).rejects.toThrow("five");
    expect(most).toBe(3);
    expect(started.length).toBeLessThan(10);
  });
});
