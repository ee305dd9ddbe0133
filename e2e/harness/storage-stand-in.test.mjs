// The Storage stand-in's routes and answer shapes, on its own (no emulator suite needed).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startStorageStandIn, STORAGE_SEED, parseMultipart } from "./storage-stand-in.mjs";

const OWNER = { Authorization: "Bearer owner" };
let s;
let bucket;
const enc = encodeURIComponent;
const objectUrl = (name, b = bucket) => `${s.origin}/storage/v1/b/${enc(b)}/o/${enc(name)}`;
const listUrl = (query = "", b = bucket) => `${s.origin}/storage/v1/b/${enc(b)}/o${query}`;
const getJson = async (url, headers = OWNER) => {
  const answer = await fetch(url, { headers });
  return { status: answer.status, body: await answer.json() };
};

function multipart(meta, content, contentType = "text/plain", boundary = "b0undary") {
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Type: application/json; charset=utf-8\r\n\r\n${JSON.stringify(meta)}\r\n--${boundary}\r\nContent-Type: ${contentType}\r\n\r\n`),
    Buffer.from(content),
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  return { body, headers: { ...OWNER, "Content-Type": `multipart/related; boundary=${boundary}`, "X-Goog-Upload-Protocol": "multipart" } };
}

const upload = (name, meta, content, b = bucket) => {
  const { body, headers } = multipart(meta, content, meta.contentType);
  return fetch(`${s.origin}/v0/b/${enc(b)}/o?name=${enc(name)}`, { method: "POST", headers, body });
};

before(async () => {
  s = await startStorageStandIn({ projectId: "demo-stand-in" });
  bucket = s.defaultBucket;
});
after(() => s.close());

test("buckets: the default bucket and the seeded one are listed; a request naming a bucket creates it", async () => {
  const { status, body } = await getJson(`${s.origin}/b`);
  assert.equal(status, 200);
  assert.equal(body.kind, "storage#buckets");
  assert.deepEqual(body.items.map((b) => b.id).sort(), ["demo-stand-in.firebasestorage.app", ...STORAGE_SEED.otherBuckets].sort());
  assert.ok(body.items.every((b) => b.kind === "storage#bucket" && b.name === b.id));

  await getJson(listUrl("", "made-by-a-request"));
  const after = await getJson(`${s.origin}/b`);
  assert.ok(after.body.items.some((b) => b.id === "made-by-a-request"));
});

test("object metadata: size is a decimal text, times ISO, tokens and custom entries under metadata", async () => {
  const { status, body } = await getJson(objectUrl("notes.txt"));
  assert.equal(status, 200);
  assert.equal(typeof body.size, "string", "the emulator sends size as text");
  assert.equal(body.size, String(Buffer.byteLength(STORAGE_SEED.objects[0].content)));
  assert.equal(body.contentType, "text/plain");
  assert.equal(body.name, "notes.txt");
  for (const time of [body.timeCreated, body.updated]) assert.equal(new Date(time).toISOString(), time);
  assert.deepEqual(body.metadata, { author: "alice", firebaseStorageDownloadTokens: "seed-token-notes" });
});

test("names with blanks, % and # and an encoded slash travel as one URI component", async () => {
  const media = await fetch(`${objectUrl("docs/report 100% #1.txt")}?alt=media`, { headers: OWNER });
  assert.equal(media.status, 200);
  assert.equal(await media.text(), "Quarterly report, first draft.\n");
  // A bare "/" in the path is no object name.
  const bare = await fetch(`${s.origin}/storage/v1/b/${enc(bucket)}/o/docs/readme.txt`, { headers: OWNER });
  assert.equal(bare.status, 404);
});

test("a missing object is 404 with a JSON error; a delete answers 204 and the object is gone", async () => {
  const missing = await getJson(objectUrl("nope.txt"));
  assert.equal(missing.status, 404);
  assert.equal(missing.body.error.code, 404);
  assert.match(missing.body.error.message, /nope\.txt/);

  s.putObject(bucket, "to-delete.txt", "x");
  const gone = await fetch(objectUrl("to-delete.txt"), { method: "DELETE", headers: OWNER });
  assert.equal(gone.status, 204);
  assert.equal((await fetch(objectUrl("to-delete.txt"), { headers: OWNER })).status, 404);
  assert.equal((await fetch(objectUrl("to-delete.txt"), { method: "DELETE", headers: OWNER })).status, 404);
});

test("listing levels: prefixes and items by delimiter; empty lists are left out of the answer", async () => {
  const cases = [
    ["?delimiter=%2F", ["docs/", "empty-folder/", "images/", "reports/"], ["notes.txt"]],
    ["?prefix=docs%2F&delimiter=%2F", ["docs/archive/"], ["docs/readme.txt", "docs/report 100% #1.txt"]],
    ["?prefix=empty-folder%2F&delimiter=%2F", undefined, ["empty-folder/"]],
    ["?prefix=reports%2F&delimiter=%2F", undefined, ["reports/.folder"]],
    ["?prefix=nothing-here%2F&delimiter=%2F", undefined, undefined],
    ["?prefix=images%2F", undefined, ["images/diagram.svg", "images/icons/star.svg", "images/logo.png"]],
  ];
  for (const [query, prefixes, items] of cases) {
    const { body } = await getJson(listUrl(query));
    assert.equal(body.kind, "storage#objects", query);
    assert.deepEqual(body.prefixes, prefixes, query);
    assert.deepEqual(body.items?.map((i) => i.name), items, query);
    assert.equal(body.nextPageToken, undefined, query);
  }
});

test("paging: 1000 items a page by default, the token names the next page's first item, prefixes on every page", async () => {
  const names = s.addObjects(bucket, "many/", 2500);
  s.putObject(bucket, "many/sub/inner.txt", "x");
  const pages = [];
  let token = "";
  do {
    const { body } = await getJson(listUrl(`?prefix=many%2F&delimiter=%2F${token ? `&pageToken=${enc(token)}` : ""}`));
    pages.push(body);
    token = body.nextPageToken ?? "";
  } while (token);
  assert.deepEqual(pages.map((p) => p.items.length), [1000, 1000, 500]);
  assert.equal(pages[0].nextPageToken, names[1000]);
  assert.deepEqual(pages.flatMap((p) => p.items.map((i) => i.name)), names);
  for (const page of pages) assert.deepEqual(page.prefixes, ["many/sub/"]);

  const small = await getJson(listUrl("?prefix=many%2F&maxResults=1"));
  assert.equal(small.body.items.length, 1);
  assert.equal(small.body.nextPageToken, names[1]);
});

test("v0 upload: the JSON part sets the type and metadata; a token is made unless one is given", async () => {
  const plain = await upload("up/plain.txt", { contentType: "text/plain" }, "hello");
  assert.equal(plain.status, 200);
  const made = s.object(bucket, "up/plain.txt");
  assert.equal(made.content.toString(), "hello");
  assert.equal(made.contentType, "text/plain");
  assert.match(made.metadata.firebaseStorageDownloadTokens, /^[0-9a-f-]{36}$/);

  await upload("up/kept.txt", { contentType: "text/csv", metadata: { owner: "bob", firebaseStorageDownloadTokens: "t1,t2" } }, "a,b");
  const kept = (await getJson(objectUrl("up/kept.txt"))).body;
  assert.equal(kept.contentType, "text/csv");
  assert.deepEqual(kept.metadata, { owner: "bob", firebaseStorageDownloadTokens: "t1,t2" });

  await upload("up/empty/", { contentType: "text/plain" }, "");
  assert.equal((await getJson(objectUrl("up/empty/"))).body.size, "0");

  const noName = await upload("", { contentType: "text/plain" }, "x");
  assert.equal(noName.status, 400);
});

test("the multipart reader finds both parts, also an empty second one", () => {
  const { body, headers } = multipart({ contentType: "text/plain" }, "");
  const parts = parseMultipart(body, headers["Content-Type"]);
  assert.equal(parts.length, 2);
  assert.deepEqual(JSON.parse(parts[0].body.toString()), { contentType: "text/plain" });
  assert.equal(parts[1].body.length, 0);
  assert.equal(parseMultipart(Buffer.from("garbage"), headers["Content-Type"]), null);
});

test("authorisation: JSON routes want Bearer owner; token media only for one of the object's tokens", async () => {
  for (const url of [`${s.origin}/b`, listUrl(), objectUrl("notes.txt")]) {
    const refused = await fetch(url);
    assert.equal(refused.status, 403, url);
    assert.equal((await refused.json()).error.code, 403);
  }
  s.putObject(bucket, "two-tokens.txt", "secret", { metadata: { firebaseStorageDownloadTokens: "first,second" } });
  const media = (token) => fetch(`${s.origin}/v0/b/${enc(bucket)}/o/${enc("two-tokens.txt")}?alt=media${token === null ? "" : `&token=${token}`}`);
  assert.equal(await (await media("second")).text(), "secret");
  assert.equal((await media("first")).status, 200);
  assert.equal((await media("wrong")).status, 403);
  assert.equal((await media(null)).status, 403);
});

test("CORS: a preflight from any origin is answered, and answers carry the origin", async () => {
  const preflight = await fetch(listUrl(), {
    method: "OPTIONS",
    headers: { Origin: "http://127.0.0.1:9", "Access-Control-Request-Method": "DELETE", "Access-Control-Request-Headers": "authorization,content-type" },
  });
  assert.equal(preflight.status, 204);
  assert.equal(preflight.headers.get("access-control-allow-origin"), "http://127.0.0.1:9");
  assert.match(preflight.headers.get("access-control-allow-methods"), /DELETE/);
  assert.equal(preflight.headers.get("access-control-allow-headers"), "authorization,content-type");
  const answer = await fetch(`${s.origin}/b`, { headers: { ...OWNER, Origin: "http://elsewhere.test" } });
  assert.equal(answer.headers.get("access-control-allow-origin"), "http://elsewhere.test");
});

test("chosen requests fail as asked, a given number of times, and can be cut off", async () => {
  const failing = s.failRequests({ route: "object", object: "notes.txt" }, { status: 503, body: { error: { message: "busy" } } }, 1);
  const first = await getJson(objectUrl("notes.txt"));
  assert.deepEqual(first, { status: 503, body: { error: { message: "busy" } } });
  assert.equal((await getJson(objectUrl("notes.txt"))).status, 200);
  assert.equal(failing.count, 1);

  const text = s.failRequests({ method: "GET", route: "list" }, { status: 500, body: "plain words" });
  const answer = await fetch(listUrl(), { headers: OWNER });
  assert.equal(answer.status, 500);
  assert.equal(await answer.text(), "plain words");
  text.cancel();
  assert.equal((await fetch(listUrl(), { headers: OWNER })).status, 200);

  const dropped = s.failRequests({ route: "upload", name: /^cut\// }, "drop");
  await assert.rejects(upload("cut/x.txt", { contentType: "text/plain" }, "x"));
  dropped.cancel();
  assert.equal(s.object(bucket, "cut/x.txt"), undefined);
});

test("reset puts the seed back and empties what tests added", async () => {
  s.putObject(bucket, "extra.txt", "x");
  s.reset();
  assert.equal(s.object(bucket, "extra.txt"), undefined);
  assert.deepEqual(
    s.names(bucket),
    STORAGE_SEED.objects.filter((o) => o.bucket === null).map((o) => o.name).sort(),
  );
});

test("held answers wait, and cancelling lets them go", async () => {
  const held = s.delayRequests({ route: "object", object: "notes.txt" }, 60_000);
  let settled = false;
  const answer = fetch(objectUrl("notes.txt"), { headers: OWNER }).finally(() => (settled = true));
  while (held.count === 0) await new Promise((r) => setImmediate(r));
  assert.equal(settled, false);
  held.cancel();
  assert.equal((await answer).status, 200);
});
