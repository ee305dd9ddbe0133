// The Firestore value model against the real emulator in Chromium: every seed document survives the
// way through wire form and JSON text back into a write, also with a top-level key holding a dot, a
// reference to an id holding ">" and microsecond timestamps; a marker that does not decode fails
// with its text and writes nothing. Then the built interface: the selected database and the
// Firestore command-menu source reach the shell through the production wiring.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { OWNER_HEADERS, SEED, emulatorUrl, requestJson } from "../harness/index.mjs";
import { serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "../..");
const distDir = path.join(repoRoot, "dist");

const env = useBrowserAndEmulators();
let clientDir;
let clientPage;
let app;
let page;

// Run by the first test: the suite and the browser of the fixture are up by then.
let ready;
const setUp = () => (ready ??= openClientPage());

async function openClientPage() {
  clientDir = mkdtempSync(path.join(os.tmpdir(), "tarnel-values-page-"));
  await build({
    entryPoints: [path.join(here, "firestore-values-client.mjs")],
    bundle: true,
    format: "esm",
    target: "es2022",
    outfile: path.join(clientDir, "client.js"),
    logLevel: "error",
    alias: { firebase: path.join(repoRoot, "node_modules/firebase") },
  });
  writeFileSync(path.join(clientDir, "index.html"), '<!doctype html><meta charset="utf-8"><p id="status">loading</p><script type="module" src="/client.js"></script>');
  clientPage = await serveStatic(clientDir);
  page = await env.newPage();
  await page.goto(`${clientPage.origin}/`);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  const { host, port } = env.suite.emulators.firestore;
  await page.evaluate((target) => window.tarnelValues.connect(target), { projectId: env.suite.projectId, host, port });
}

after(async () => {
  await clientPage?.close();
  await app?.close();
  if (clientDir) rmSync(clientDir, { recursive: true, force: true });
});

const scratch = (source) => `roundtrip/${source.replaceAll("/", "~")}`;

test("every seed document comes back equal after wire form, JSON text and a write", async () => {
  await setUp();
  const pairs = Object.keys(SEED.firestore).map((source) => ({ source, target: scratch(source) }));
  const results = await page.evaluate((list) => window.tarnelValues.roundTrip(list), pairs);
  assert.equal(results.length, pairs.length);
  for (const result of results) assert.ok(result.equal, `${result.source}: ${result.before} became ${result.after}`);
  // The seed's microsecond timestamp keeps its digits in wire form.
  const alice = JSON.parse(results.find((r) => r.source === "users/alice").before);
  assert.deepEqual(alice.createdAt, { type: "firestore/timestamp/1.0", seconds: 1709285400, nanoseconds: 123456000 });
});

test("a dotted key, a reference to an id holding '>' and edge blanks, and microseconds survive", async () => {
  await setUp();
  const wire = {
    "dotted.key": "one field",
    "a[0]": { "inner.dot": 1 },
    target: { type: "firestore/documentReference/1.0", referencePath: "users/a>b/orders/ o-1 " },
    at: await page.evaluate(() => window.tarnelValues.microsecondTimestamp()),
    nested: { list: [{ type: "firestore/timestamp/1.0", seconds: -1, nanoseconds: 999999 }] },
  };
  await page.evaluate(([p, w]) => window.tarnelValues.put(p, w), ["special/source", wire]);
  const [result] = await page.evaluate((list) => window.tarnelValues.roundTrip(list), [{ source: "special/source", target: "special/copy" }]);
  assert.ok(result.equal, `${result.before} became ${result.after}`);
  const copy = await page.evaluate(() => window.tarnelValues.read("special/copy"));
  assert.equal(copy["dotted.key"], "one field");
  assert.deepEqual(copy.target, wire.target, "the reference names the same document, not users/a/b/orders/o-1");
  assert.deepEqual(copy.at, { type: "firestore/timestamp/1.0", seconds: 1709285400, nanoseconds: 123456000 });
});

test("a marker that does not decode fails with its text and writes nothing", async () => {
  await setUp();
  for (const [marker, message] of [
    [{ type: "firestore/bytes/1.0", bytes: "@@" }, "Invalid bytes wire marker: bad base64"],
    [{ type: "firestore/documentReference/1.0", referencePath: "users" }, "Invalid reference path: users"],
    [{ type: "firestore/deleted/1.0" }, "Unknown Firestore wire type: firestore/deleted/1.0"],
  ]) {
    const outcome = await page.evaluate(([w]) => window.tarnelValues.writeBad("bad/doc", { ok: 1, field: w }), [marker]);
    assert.equal(outcome.error, message);
  }
  assert.equal(await page.evaluate(() => window.tarnelValues.read("bad/doc")), null);
});

test("the app: the command menu offers the cached collections and the sidebar opens the selected database", async () => {
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir);
  const uiPort = env.suite.emulators.ui.port;
  const connectionId = `emu:${env.suite.projectId}`;
  // The emulator's "reports" database holds what the cache below holds: the page mirrors the
  // database once it opens, and a cache the emulator contradicts would be replaced meanwhile.
  for (const [collection, id, fields] of [["users", "alice", { name: { stringValue: "Alice" } }], ["odd.collection", "x", {}]]) {
    const document = `/v1/projects/${env.suite.projectId}/databases/reports/documents/${encodeURIComponent(collection)}/${id}`;
    await requestJson("PATCH", emulatorUrl(env.suite, "firestore", document), { fields }, OWNER_HEADERS);
  }
  const appPage = await env.newPage();
  // A cached tree from an earlier run (the plain browser keeps store.json in local storage) and a chosen database.
  await appPage.addInitScript(
    ([key, cacheKey]) => {
      if (localStorage.getItem("tarnel:nativeStoreFallbackKey")) return;
      const node = (data) => ({ data, subCollections: {} });
      localStorage.setItem(
        "tarnel:nativeStoreFallbackKey",
        JSON.stringify({ firestoreDataCache: { [cacheKey]: { users: { alice: node({ name: "Alice" }) }, "odd.collection": { x: node({}) } } } }),
      );
      localStorage.setItem("tarnel:firestoreSelectedDatabaseByProject", JSON.stringify({ [key]: "reports" }));
      // Stored state of the current layout, so that no migration drops the cache.
      localStorage.setItem("tarnel:storageVersion", "2");
    },
    [connectionId, `${connectionId}:reports`],
  );
  await appPage.goto(`${app.origin}/`);
  const field = appPage.locator("#emulator-port");
  await field.waitFor({ timeout: 15000 });
  await field.fill(String(uiPort));
  await appPage.getByTestId("settings-add-emulator").click();
  const chip = appPage.getByTestId(`settings-emulator-chip-${uiPort}`);
  await chip.waitFor({ timeout: 15000 });
  await chip.locator("button").first().click();
  await appPage.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 15000 });

  const activePath = () =>
    appPage.evaluate(() => {
      const state = JSON.parse(localStorage.getItem("tarnel:workspaceTabs:main") ?? "null");
      return state?.tabs.find((tab) => tab.id === state.activeTabId)?.path ?? null;
    });

  // The selected database's data page; it may go on to open its first collection and document by itself.
  await appPage.getByTestId("nav-firestore").click();
  await waitFor(async () => /^\/firestore\/reports\/data(\/|$)/.test((await activePath()) ?? ""), activePath);

  await appPage.keyboard.press("Control+K");
  const input = appPage.getByTestId("command-menu-input");
  await input.waitFor();
  await input.fill("@firestore use");
  const item = appPage.getByTestId("command-item-firestore-collection-users");
  await item.waitFor({ timeout: 15000 });
  await item.click();
  await waitFor(async () => (await activePath()) === "/firestore/reports/data/users", activePath);
  await appPage.close();
});

async function waitFor(check, describe, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > until) assert.fail(`timed out; last seen ${JSON.stringify(await describe())}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
