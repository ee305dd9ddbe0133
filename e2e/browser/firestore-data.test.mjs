// The Firestore browser's writes, undo, deletes and loaders in Chromium against the real emulator:
// each write service and its journal entry, undo and redo with a conflict after an outside write,
// recursive deletes that leave nothing over REST (also below a document that does not exist), a
// delete cut off midway, the live path's pages against the emulator, and the emulator mirror with
// remote changes and a load whose read fails.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { OWNER_HEADERS, emulatorUrl, requestJson, toFirestoreFields } from "../harness/index.mjs";
import { serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "../..");
const env = useBrowserAndEmulators();
let clientDir;
let server;

// The two seams of the page: the journal's file writer and the current connection's clients.
const seams = {
  name: "seams",
  setup(b) {
    b.onResolve({ filter: /\/journal-files$/ }, () => ({ path: path.join(here, "seams/journal-files.mjs") }));
    b.onResolve({ filter: /\/connections\/firebase-clients$/ }, () => ({ path: path.join(here, "seams/firebase-clients.mjs") }));
  },
};

let ready;
const setUp = () => (ready ??= buildPage());
async function buildPage() {
  clientDir = mkdtempSync(path.join(os.tmpdir(), "tarnel-data-page-"));
  await build({
    entryPoints: [path.join(here, "firestore-data-client.mjs")],
    bundle: true,
    format: "esm",
    target: "es2022",
    outfile: path.join(clientDir, "client.js"),
    logLevel: "error",
    define: { "import.meta.env": "{}" },
    plugins: [seams],
    alias: { firebase: path.join(repoRoot, "node_modules/firebase") },
    nodePaths: [path.join(repoRoot, "node_modules")],
  });
  writeFileSync(path.join(clientDir, "index.html"), '<!doctype html><meta charset="utf-8"><p id="status">loading</p><script type="module" src="/client.js"></script>');
  server = await serveStatic(clientDir);
}

after(async () => {
  await server?.close();
  if (clientDir) rmSync(clientDir, { recursive: true, force: true });
});

async function openPage(kind = "emu") {
  await setUp();
  const page = await env.newPage();
  if (process.env.TARNEL_E2E_CONSOLE) page.on("console", (m) => console.log(`[page] ${m.text()}`));
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  const { host, port } = env.suite.emulators.firestore;
  await page.evaluate((target) => window.tarnelData.connect(target), { projectId: env.suite.projectId, host, port, kind });
  return page;
}

const root = () => `projects/${env.suite.projectId}/databases/(default)/documents`;
const rest = (suffix) => emulatorUrl(env.suite, "firestore", `/v1/${root()}${suffix}`);

async function commit(documents) {
  const writes = Object.entries(documents).map(([docPath, data]) => ({ update: { name: `${root()}/${docPath}`, fields: toFirestoreFields(data, env.suite.projectId) } }));
  for (let i = 0; i < writes.length; i += 400) await requestJson("POST", rest(":commit"), { writes: writes.slice(i, i + 400) }, OWNER_HEADERS);
}

async function readRest(docPath) {
  try {
    return await requestJson("GET", rest(`/${docPath}`), undefined, OWNER_HEADERS);
  } catch (error) {
    if (error.status === 404) return null;
    throw error;
  }
}

/** Every document name at any depth under a path ("" for the whole database). */
async function namesUnder(prefix) {
  const answer = await requestJson(
    "POST",
    rest(":runQuery"),
    { structuredQuery: { from: [{ allDescendants: true }], select: { fields: [{ fieldPath: "__name__" }] } } },
    OWNER_HEADERS,
  );
  return answer.filter((entry) => entry.document).map((entry) => entry.document.name.split("/documents/")[1]).filter((name) => name.startsWith(prefix));
}

const collectionIdsOf = async (docPath) => (await requestJson("POST", rest(`/${docPath}:listCollectionIds`), {}, OWNER_HEADERS)).collectionIds ?? [];

test("field updates, whole-document saves and creates are written and journaled in wire form", async () => {
  const page = await openPage();
  await commit({ "edits/doc": { "dotted.key": "flat", dotted: { key: "nested" }, ratio: { $type: "double", value: 1 }, big: 1, keep: "x" } });
  await page.evaluate(() => window.tarnelData.load());

  // A quoted key names one field holding a dot; the bare text names the nested one.
  let result = await page.evaluate(() => window.tarnelData.update({ path: ["edits", "doc"], fieldPath: "`dotted.key`", value: "changed" }));
  assert.equal(result.error, null);
  result = await page.evaluate(() => window.tarnelData.update({ path: ["edits", "doc"], fieldPath: "dotted.key", value: "deep" }));
  assert.equal(result.error, null);
  let stored = (await readRest("edits/doc")).fields;
  assert.deepEqual(stored["dotted.key"], { stringValue: "changed" });
  assert.deepEqual(stored.dotted.mapValue.fields.key, { stringValue: "deep" });

  // A whole-document save changes only what changed: the double stays a double.
  const cached = await page.evaluate(() => window.tarnelData.cached(["edits", "doc"]));
  result = await page.evaluate((data) => window.tarnelData.update({ path: ["edits", "doc"], data }), { ...cached, keep: "y", added: [1, 2] });
  assert.equal(result.error, null);
  stored = (await readRest("edits/doc")).fields;
  assert.deepEqual(stored.ratio, { doubleValue: 1 });
  assert.deepEqual(stored.keep, { stringValue: "y" });
  assert.equal(stored.added.arrayValue.values.length, 2);

  // Renaming is one update: a goes, b comes, journaled with the deleted marker on each side.
  await page.evaluate(() => window.tarnelData.clearJournal());
  result = await page.evaluate(() =>
    window.tarnelData.update({
      path: ["edits", "doc"],
      patches: [
        { fieldPath: "keep", before: "y", after: { $missing: true } },
        { fieldPath: "kept", before: { $missing: true }, after: "y" },
      ],
    }),
  );
  assert.equal(result.error, null);
  stored = (await readRest("edits/doc")).fields;
  assert.equal(stored.keep, undefined);
  assert.deepEqual(stored.kept, { stringValue: "y" });
  const [rename] = await page.evaluate(() => window.tarnelData.journal());
  assert.deepEqual(
    { op: rename.op, path: rename.path, before: rename.before, after: rename.after, meta: rename.meta },
    {
      op: "update",
      path: "edits/doc",
      before: { keep: "y", kept: { type: "firestore/deleted/1.0" } },
      after: { keep: { type: "firestore/deleted/1.0" }, kept: "y" },
      meta: { databaseId: "(default)" },
    },
  );

  // A create over an existing id journals what it replaced.
  await page.evaluate(() => window.tarnelData.clearJournal());
  result = await page.evaluate(() => window.tarnelData.create(["edits", "doc"], { fresh: true }));
  assert.equal(result.error, null);
  const [create] = await page.evaluate(() => window.tarnelData.journal());
  assert.equal(create.op, "create");
  assert.equal(create.before.kept, "y");
  assert.deepEqual(create.after, { fresh: true });
  assert.deepEqual(Object.keys((await readRest("edits/doc")).fields), ["fresh"]);

  // Read-only: refused before anything is written; the cache comes back.
  const before = await page.evaluate(() => window.tarnelData.cached(["edits", "doc"]));
  await page.evaluate(() => window.tarnelData.setReadOnly());
  result = await page.evaluate(() => window.tarnelData.update({ path: ["edits", "doc"], fieldPath: "fresh", value: false }));
  assert.equal(result.error, "This connection is read-only. Enable read-write access in Settings to make changes.");
  assert.deepEqual((await readRest("edits/doc")).fields.fresh, { booleanValue: true });
  assert.deepEqual(await page.evaluate(() => window.tarnelData.cached(["edits", "doc"])), before);
  await page.close();
});

test("undo and redo write through the journal; an outside change makes undo a conflict", async () => {
  const page = await openPage();
  await commit({ "undo/doc": { n: 1 } });
  await page.evaluate(() => window.tarnelData.load());
  const path = ["undo", "doc"];
  assert.equal((await page.evaluate((p) => window.tarnelData.update({ path: p, fieldPath: "n", value: 2 }), path)).error, null);
  assert.equal((await page.evaluate((p) => window.tarnelData.undo(p), path)).value, "success");
  assert.deepEqual((await readRest("undo/doc")).fields.n, { integerValue: "1" });
  assert.equal((await page.evaluate((p) => window.tarnelData.redo(p), path)).value, "success");
  assert.deepEqual((await readRest("undo/doc")).fields.n, { integerValue: "2" });
  assert.equal((await page.evaluate(() => window.tarnelData.journal())).filter((e) => e.path === "undo/doc").length, 3);

  // Another tool changes n; the page learns of it, and undo refuses.
  await commit({ "undo/doc": { n: 7 } });
  await page.evaluate((p) => window.tarnelData.watch(p), path);
  await page.waitForFunction((p) => window.tarnelData.cached(p)?.n === 7, path, { timeout: 15000 });
  assert.equal((await page.evaluate((p) => window.tarnelData.undo(p), path)).value, "conflict");
  assert.equal((await page.evaluate((p) => window.tarnelData.undo(p), path)).value, "no_history");
  assert.deepEqual((await readRest("undo/doc")).fields.n, { integerValue: "7" });
  await page.close();
});

test("recursive deletes leave nothing, reach below missing documents and journal children first", async () => {
  const page = await openPage();
  const documents = {};
  for (let i = 0; i < 250; i++) documents[`bulk/d${String(i).padStart(3, "0")}`] = { i };
  for (const id of ["d000", "d101", "d249"]) {
    documents[`bulk/${id}/notes/n1`] = { text: id };
    documents[`bulk/${id}/notes/n1/replies/r1`] = { ok: true };
  }
  // Under bulk/ghost, which does not exist itself.
  documents["bulk/ghost/notes/n1"] = { orphan: true };
  await commit(documents);

  let result = await page.evaluate(() => window.tarnelData.deletePath(["bulk"], true));
  assert.equal(result.error, null);
  assert.deepEqual(await namesUnder("bulk/"), []);
  assert.deepEqual(await collectionIdsOf("bulk/ghost"), []);
  const [entry] = (await page.evaluate(() => window.tarnelData.journal())).filter((e) => e.op === "delete");
  assert.equal(entry.path, "bulk");
  assert.deepEqual(entry.meta, { databaseId: "(default)", isCollection: true });
  assert.equal(entry.before.length, 250 + 3 * 2 + 1);
  const order = entry.before.map((d) => d.path);
  for (const id of ["d000", "d101", "d249"]) {
    assert.ok(order.indexOf(`bulk/${id}/notes/n1/replies/r1`) < order.indexOf(`bulk/${id}/notes/n1`));
    assert.ok(order.indexOf(`bulk/${id}/notes/n1`) < order.indexOf(`bulk/${id}`));
  }
  assert.deepEqual(entry.before.find((d) => d.path === "bulk/d101").data, { i: 101 });

  // The seed's archive/2023 does not exist; its orders do, and go.
  await page.evaluate(() => window.tarnelData.clearJournal());
  result = await page.evaluate(() => window.tarnelData.deletePath(["archive"], true));
  assert.equal(result.error, null);
  assert.deepEqual(await namesUnder("archive/"), []);
  assert.deepEqual(await collectionIdsOf("archive/2023"), []);
  const [archive] = await page.evaluate(() => window.tarnelData.journal());
  assert.deepEqual(archive.before.map((d) => d.path), ["archive/2023/orders/o-0001"]);
  await page.close();
});

test("a delete cut off midway is journaled as incomplete with what it deleted, and reports the failure", async () => {
  const page = await openPage();
  const documents = {};
  for (let i = 0; i < 5; i++) documents[`cut/d${i}`] = { i };
  await commit(documents);
  let deletes = 0;
  await page.route(/\/documents\/cut\/d\d$/, (route) => {
    if (route.request().method() !== "DELETE") return route.continue();
    deletes += 1;
    return deletes === 3 ? route.abort("connectionreset") : route.continue();
  });
  const result = await page.evaluate(() => window.tarnelData.deletePath(["cut"], true));
  assert.equal(result.name, "MutationCaptureError");
  assert.match(result.error, /fetch/i);
  const [entry] = await page.evaluate(() => window.tarnelData.journal());
  assert.deepEqual(entry.before.map((d) => d.path), ["cut/d0", "cut/d1"]);
  assert.equal(entry.meta.incomplete, true);
  assert.equal(entry.meta.error, result.error);
  assert.deepEqual((await namesUnder("cut/")).sort(), ["cut/d2", "cut/d3", "cut/d4"]);
  await page.close();
});

test("live loading against the emulator: pages of 100, load more, a query with limit 5, missing marks", async () => {
  const page = await openPage("live");
  const documents = {};
  for (let i = 0; i < 250; i++) documents[`pages/p${String(i).padStart(3, "0")}`] = { i, even: i % 2 === 0 };
  await commit(documents);
  assert.equal((await page.evaluate(() => window.tarnelData.load())).error, null);
  assert.equal((await page.evaluate(() => window.tarnelData.loadPath(["pages"]))).error, null);
  let pages = await page.evaluate(() => window.tarnelData.pagination(["pages"]));
  assert.equal(pages.orderedIds.length, 100);
  assert.equal(pages.hasMore, true);
  assert.equal(pages.orderedIds[0], "p000");
  await page.evaluate(() => window.tarnelData.loadMore(["pages"]));
  await page.evaluate(() => window.tarnelData.loadMore(["pages"]));
  pages = await page.evaluate(() => window.tarnelData.pagination(["pages"]));
  assert.equal(pages.orderedIds.length, 250);
  assert.equal(new Set(pages.orderedIds).size, 250);
  assert.equal(pages.hasMore, false);
  assert.equal((await page.evaluate(() => window.tarnelData.cachedIds(["pages"]))).length, 250);

  const query = { filters: [{ field: "even", op: "==", value: "true", type: "boolean" }], sorts: [{ field: "i", direction: "descending" }], limit: 5 };
  assert.equal((await page.evaluate((q) => window.tarnelData.runQuery(["pages"], q), query)).error, null);
  pages = await page.evaluate(() => window.tarnelData.pagination(["pages"]));
  assert.deepEqual(pages, { hasMore: false, orderedIds: ["p248", "p246", "p244", "p242", "p240"] });

  await page.evaluate(() => window.tarnelData.loadPath(["pages", "nobody"]));
  assert.equal(await page.evaluate(() => window.tarnelData.missing(["pages", "nobody"])), true);
  // A user's orders under the seed: the document read with its subcollection ids.
  await page.evaluate(() => window.tarnelData.loadPath(["users", "alice", "orders"]));
  assert.deepEqual(await page.evaluate(() => window.tarnelData.cachedIds(["users", "alice", "orders"])), ["o-1001", "o-1002"]);
  await page.close();
});

test("the emulator mirror: every document at any depth, remote changes reach the cache and the shown document's highlight", async () => {
  const page = await openPage();
  assert.equal((await page.evaluate(() => window.tarnelData.load())).error, null);
  assert.equal((await page.evaluate(() => window.tarnelData.cached(["users", "alice", "orders", "o-1001"]))).status, "shipped");
  assert.deepEqual(await page.evaluate(() => window.tarnelData.cachedIds(["archive"])), []);
  const alice = await page.evaluate(() => window.tarnelData.cached(["users", "alice"]));
  assert.deepEqual(alice.createdAt, { type: "firestore/timestamp/1.0", seconds: 1709285400, nanoseconds: 123456000 });
  assert.deepEqual(alice.manager, { type: "firestore/documentReference/1.0", referencePath: "users/bob" });

  // Shown document: a change flashes its field. The listener's first answer only settles the cache,
  // so changes are made until one arrives after it.
  await page.evaluate(() => window.tarnelData.watch(["products", "p-100"]));
  let flashed = false;
  for (let stock = 7; stock < 12 && !flashed; stock++) {
    await requestJson("PATCH", rest("/products/p-100?updateMask.fieldPaths=stock"), { fields: { stock: { integerValue: String(stock) } } }, OWNER_HEADERS);
    flashed = await page
      .waitForFunction(() => window.tarnelData.highlight()?.pathKey === "products/p-100", null, { timeout: 3000 })
      .then(() => true, () => false);
  }
  assert.ok(flashed, "the change of the shown document flashed");
  assert.deepEqual(await page.evaluate(() => window.tarnelData.highlight().fields), ["stock"]);
  // Not shown: reaches the cache by the next scan; an emptied collection vanishes.
  await commit({ "fresh/one": { hello: "world" } });
  await requestJson("DELETE", rest("/settings/app"), undefined, OWNER_HEADERS);
  await page.waitForFunction(() => window.tarnelData.cached(["fresh", "one"])?.hello === "world", null, { timeout: 15000 });
  await page.waitForFunction(() => !("settings" in window.tarnelData.tree()), null, { timeout: 15000 });
  await page.close();
});

test("a load whose read fails gives the load error and keeps the cached tree", async () => {
  const page = await openPage();
  const cachedTree = { kept: { doc: { data: { a: 1 }, subCollections: {} } } };
  await page.evaluate((tree) => window.tarnelData.setTree(tree), cachedTree);
  // The emulator goes away while the page reads.
  await page.route(/:runQuery$/, (route) => route.abort("connectionrefused"));
  await page.evaluate(() => window.tarnelData.load());
  const state = await page.evaluate(() => window.tarnelData.loadState());
  assert.equal(state.loaded, false);
  assert.match(state.error, /fetch/i);
  assert.deepEqual(await page.evaluate(() => window.tarnelData.tree()), cachedTree);
  await page.close();
});
