// The create drawer, the delete dialog and the query bar's date-time picker in Chromium against the
// real Firestore emulator, on a small page around them (real connection layer, cache, write
// services and usage events; the journal's file writer keeps its entries in the page). An
// add-document request opens the drawer, whose tree and JSON forms stay in step; a created
// document is read back over REST, journaled, announced and opened. A pattern of 150 ids with a
// new collection writes them all; a range above the cap and invalid JSON write nothing and keep the
// form; a read-only connection's refusal toasts; leaving asks only after a change. A duplicate
// holds data equal to its source. A delete cut off on its second path reports the failure and
// keeps the rest. A date-time typed into the query bar narrows a collection. In the built interface
// the command menu's add-document action opens the drawer.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { OWNER_HEADERS, emulatorUrl, requestJson } from "../harness/index.mjs";
import { existsSync } from "node:fs";
import { activeTabPath, openConnected, reopenActiveTabAt, serveComponentPage, serveStatic, useBrowserAndEmulators, waitUntil } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const env = useBrowserAndEmulators();
let server;
let app;

after(async () => {
  await Promise.all([server?.close(), app?.close()]);
});

// The journal's file writer keeps its entries in the page.
const journalSeam = {
  name: "journal-seam",
  setup(b) {
    b.onResolve({ filter: /\/journal-files$/ }, () => ({ path: path.join(here, "seams/journal-files.mjs") }));
  },
};
const servePage = () => serveComponentPage(path.join(here, "pages/create-page.tsx"), { plugins: [journalSeam] });

const documentsUrl = (documentPath) => emulatorUrl(env.suite, "firestore", `/v1/projects/${env.suite.projectId}/databases/(default)/documents/${documentPath}`);
const readFields = async (documentPath) => (await requestJson("GET", documentsUrl(documentPath), undefined, OWNER_HEADERS)).fields;
const exists = (documentPath) => requestJson("GET", documentsUrl(documentPath), undefined, OWNER_HEADERS).then(() => true, () => false);
async function listDocuments(collectionPath) {
  const answer = await requestJson("GET", `${documentsUrl(collectionPath)}?pageSize=1000`, undefined, OWNER_HEADERS);
  return answer.documents ?? [];
}

/** The page with the given view open; `events` collects the usage events it sends. */
async function openPage(options) {
  server ??= await servePage();
  const page = await env.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  const events = [];
  await page.route("**/i/v0/e/", async (route) => {
    const body = JSON.parse(route.request().postData() ?? "{}");
    events.push({ event: body.event, properties: body.properties });
    await route.fulfill({ status: 200, body: "{}" });
  });
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  const { host, port } = env.suite.emulators.firestore;
  await page.evaluate((o) => window.tarnelCreate.open(o), {
    projectId: env.suite.projectId,
    ui: { host: "127.0.0.1", port: env.suite.emulators.ui.port },
    firestore: { host, port },
    ...options,
  });
  return { page, events };
}

const drawer = (page) => page.getByTestId("create-document-drawer");
const idField = (page) => page.getByTestId("create-document-id");
const where = (page) => page.getByTestId("where").textContent();
const statusText = (page) => page.locator("#status").textContent();
const journal = (page) => page.evaluate(() => window.tarnelJournal);

async function typeJson(page, text) {
  await page.getByTestId("create-document-mode-json").click();
  const editor = page.getByTestId("create-document-json").locator(".cm-content");
  await editor.click();
  await page.keyboard.press("ControlOrMeta+A");
  await page.keyboard.press("Delete");
  await editor.fill(text);
}
const jsonText = (page) => page.getByTestId("create-document-json").locator(".cm-content").innerText();

async function failureToast(page) {
  const toast = page.getByText("Failed to create document");
  await toast.first().waitFor({ timeout: 15000 });
  return page.locator("body").innerText();
}

test("an add-document request opens the drawer; a document built in both forms is created, journaled, announced and opened", async () => {
  const { page, events } = await openPage({ view: "request", route: "/firestore/(default)/data/users/alice", mirrored: ["users"] });
  assert.equal(await drawer(page).count(), 0);
  // The shown document belongs to the collection: its field names come prefilled, blank.
  await page.evaluate(() => window.tarnelCreate.requestAddDocument(["users"]));
  await drawer(page).waitFor({ timeout: 15000 });
  assert.equal(await page.evaluate(() => window.tarnelCreate.pendingRequest()), null);
  assert.equal(await page.getByTestId("create-document-title").textContent(), "Create Document");
  assert.match(await idField(page).inputValue(), /^[A-Za-z0-9]{20}$/);
  await page.getByTestId("create-document-prefill-notice").waitFor();
  await page.getByTestId("field-row-email").waitFor();
  await page.getByRole("button", { name: "Click here to cancel" }).click();
  assert.equal(await page.getByTestId("create-document-prefill-notice").count(), 0);
  assert.equal(await page.getByTestId("field-row-email").count(), 0);

  await idField(page).fill("dora");
  // Tree: a field renamed and given a value; the JSON form shows it.
  await page.getByTestId("map-add-field-0").click();
  const row = page.getByTestId("field-row-field1");
  await row.getByRole("textbox", { name: "Field name" }).fill("name");
  await page.keyboard.press("Enter");
  await page.getByTestId("field-row-name").getByRole("textbox", { name: "Edit value" }).fill("Dora");
  await page.getByTestId("field-row-name").getByRole("textbox", { name: "Edit value" }).press("Enter");
  await page.getByTestId("create-document-mode-json").click();
  assert.deepEqual(JSON.parse(await jsonText(page)), { name: "Dora" });
  // JSON: a field added by text; the tree shows it.
  await typeJson(page, '{"name": "Dora", "age": 41, "tags": ["a"]}');
  await page.getByTestId("create-document-mode-tree").click();
  await page.getByTestId("field-row-age").waitFor();

  await page.getByTestId("create-document-submit").click();
  await waitUntil(async () => (await where(page)) === "/firestore/(default)/data/users/dora", () => where(page));
  await drawer(page).waitFor({ state: "detached" });
  assert.deepEqual(await readFields("users/dora"), {
    name: { stringValue: "Dora" },
    age: { integerValue: "41" },
    tags: { arrayValue: { values: [{ stringValue: "a" }] } },
  });
  const entries = await journal(page);
  assert.deepEqual(
    entries.map(({ op, path: p, before, after: a, meta }) => ({ op, path: p, before, after: a, meta })),
    [{ op: "create", path: "users/dora", before: null, after: { name: "Dora", age: 41, tags: ["a"] }, meta: { databaseId: "(default)" } }],
  );
  await waitUntil(async () => events.length === 1, () => events);
  assert.deepEqual(events[0].event, "firestore_document_create");
  assert.deepEqual([events[0].properties.document_count, events[0].properties.is_new_collection], [1, "false"]);
  await page.close();
});

test("a pattern fills a new collection with 150 documents; a range above the cap writes nothing and keeps the form", async () => {
  const { page, events } = await openPage({ view: "drawer", collectionPath: [], newCollectionName: "batch" });
  await drawer(page).waitFor({ timeout: 15000 });
  const box = page.getByTestId("create-document-collection");
  assert.match(await box.innerText(), /batch\s*new collection/);

  // The multiplier puts a range in front of the id.
  await idField(page).fill("abc");
  await page.getByTestId("create-document-multiplier").click();
  await page.getByTestId("create-document-multiplier-3").click();
  assert.equal(await idField(page).inputValue(), "[1-3]-abc");
  assert.equal(await page.getByTestId("create-document-title").textContent(), "Create Documents (3)");
  assert.equal(
    await page.getByTestId("create-document-hint").textContent(),
    "Multiple documents: Use bracket notation [1-3] or [a-z] in document ID or string values to create 3 documents at once.",
  );

  await typeJson(page, '{"title": "item [1-150]", "k[1-2]": true, "fixed": 7}');
  await idField(page).fill("item-[1-10001]");
  await page.getByTestId("create-document-submit").click();
  assert.match(await failureToast(page), /at most 10,000 documents at once; this one would create 10,001/);
  assert.equal(await idField(page).inputValue(), "item-[1-10001]");
  assert.deepEqual(JSON.parse(await jsonText(page)), { title: "item [1-150]", "k[1-2]": true, fixed: 7 });
  assert.deepEqual(await listDocuments("batch"), []);
  assert.deepEqual(await journal(page), []);

  await idField(page).fill("item-[1-150]");
  await page.getByTestId("create-document-submit").click();
  await waitUntil(async () => (await statusText(page)) === "closed", () => statusText(page), 60000);
  // The route changes in a transition of its own, which can land a little after the drawer closes.
  await waitUntil(async () => (await where(page)) === "/firestore/(default)/data/batch/item-1", () => where(page));
  const stored = await listDocuments("batch");
  assert.equal(stored.length, 150);
  for (const n of [1, 2, 77, 150]) {
    const document = stored.find((d) => d.name.endsWith(`/batch/item-${n}`));
    assert.deepEqual(document.fields, { title: { stringValue: `item ${n}` }, [`k${Math.min(n, 2)}`]: { booleanValue: true }, fixed: { integerValue: "7" } }, `item-${n}`);
  }
  const entries = await journal(page);
  assert.equal(entries.length, 150);
  assert.ok(entries.every((entry) => entry.op === "create" && entry.before === null));
  assert.deepEqual(new Set(entries.map((entry) => entry.path)).size, 150);
  await waitUntil(async () => events.length === 2, () => events);
  assert.deepEqual(
    events.map(({ event, properties }) => [event, properties.collection_name ?? properties.document_count, properties.is_new_collection]),
    [
      ["firestore_collection_create", "batch", undefined],
      ["firestore_document_create", 150, "true"],
    ],
  );
  await page.close();
});

test("leaving asks only after a change; invalid JSON and a read-only refusal write nothing and keep the drawer", async () => {
  // Unchanged: closes at once.
  let { page } = await openPage({ view: "drawer", collectionPath: ["users"] });
  await drawer(page).waitFor({ timeout: 15000 });
  await page.getByTestId("create-document-cancel").click();
  await waitUntil(async () => (await statusText(page)) === "closed", () => statusText(page));
  assert.equal(await page.getByTestId("confirm-dialog").count(), 0);
  await page.close();

  // Changed: the question; cancelling keeps the form, Escape asks again, confirming discards.
  ({ page } = await openPage({ view: "drawer", collectionPath: ["users"] }));
  await drawer(page).waitFor({ timeout: 15000 });
  await idField(page).fill("keep-me");
  await page.getByTestId("create-document-cancel").click();
  const question = page.getByTestId("confirm-dialog");
  await question.waitFor();
  assert.match(await question.innerText(), /Discard Changes\?[\s\S]*You have unsaved changes\. Are you sure you want to close without saving\?/);
  await question.getByRole("button", { name: "Cancel" }).click();
  await question.waitFor({ state: "detached" });
  assert.equal(await idField(page).inputValue(), "keep-me");

  // Invalid JSON: the parser's message under the editor, "Invalid JSON" on create, nothing written.
  await typeJson(page, '{"a": ');
  await page.getByTestId("create-document-json-error").waitFor();
  await page.getByTestId("create-document-submit").click();
  await page.getByTestId("create-document-json-error").filter({ hasText: /^Invalid JSON$/ }).waitFor();
  assert.equal(await statusText(page), "ready");
  assert.equal(await exists("users/keep-me"), false);
  // An array is taken by the form and refused by the write.
  await typeJson(page, "[1, 2]");
  await page.getByTestId("create-document-submit").click();
  await failureToast(page);
  assert.equal(await exists("users/keep-me"), false);

  await page.keyboard.press("Escape");
  await question.waitFor();
  await page.getByTestId("confirm-dialog-confirm").click();
  await waitUntil(async () => (await statusText(page)) === "closed", () => statusText(page));
  assert.equal(await exists("users/keep-me"), false);
  await page.close();

  // Read-only: the journaling step refuses; the toast says why and the drawer stays.
  ({ page } = await openPage({ view: "drawer", collectionPath: ["users"], accessMode: "readonly" }));
  await drawer(page).waitFor({ timeout: 15000 });
  await idField(page).fill("ro-doc");
  await page.getByTestId("create-document-submit").click();
  assert.match(await failureToast(page), /This connection is read-only/);
  assert.equal(await idField(page).inputValue(), "ro-doc");
  assert.equal(await exists("users/ro-doc"), false);
  await page.close();
});

test("a duplicate of a document holding every value type stores equal data", async () => {
  const { page } = await openPage({ view: "drawer", collectionPath: ["settings"], duplicateFromPath: ["settings", "app"], mirrored: ["settings"] });
  await drawer(page).waitFor({ timeout: 15000 });
  await page.getByTestId("field-row-theme").waitFor({ timeout: 15000 });
  assert.equal(await page.getByTestId("create-document-prefill-notice").count(), 0);
  await idField(page).fill("app-copy");
  await page.getByTestId("create-document-submit").click();
  await waitUntil(async () => (await statusText(page)) === "closed", () => statusText(page));
  assert.deepEqual(await readFields("settings/app-copy"), await readFields("settings/app"));
  await page.close();
});

test("a duplicate keeps NaN and Infinity from the tree form and refuses the JSON form's nulls in their place", async () => {
  const fields = { ratio: { doubleValue: "NaN" }, peak: { doubleValue: "Infinity" }, n: { integerValue: "1" } };
  await requestJson("PATCH", documentsUrl("metrics/m"), { fields }, OWNER_HEADERS);
  const { page } = await openPage({ view: "drawer", collectionPath: ["metrics"], duplicateFromPath: ["metrics", "m"], mirrored: ["metrics"] });
  await page.getByTestId("field-row-ratio").waitFor({ timeout: 15000 });
  await idField(page).fill("m-json");
  await page.getByTestId("create-document-mode-json").click();
  await page.getByTestId("create-document-submit").click();
  assert.match(await failureToast(page), /NaN and Infinity cannot pass through JSON: saving this text would write null into peak, ratio/);
  assert.equal(await exists("metrics/m-json"), false);
  await page.close();

  const second = await openPage({ view: "drawer", collectionPath: ["metrics"], duplicateFromPath: ["metrics", "m"], mirrored: ["metrics"] });
  await second.page.getByTestId("field-row-ratio").waitFor({ timeout: 15000 });
  await idField(second.page).fill("m-tree");
  await second.page.getByTestId("create-document-submit").click();
  await waitUntil(async () => (await statusText(second.page)) === "closed", () => statusText(second.page));
  assert.deepEqual(await readFields("metrics/m-tree"), fields);
  await second.page.close();
});

test("a delete cut off on its second path reports the failure, keeps the dialog and leaves the rest", async () => {
  const paths = ["chats/general", "users/carol", "products/p-104"];
  const { page } = await openPage({ view: "delete", paths, isCollection: false });
  const alerts = [];
  page.on("dialog", (dialog) => {
    alerts.push(dialog.message());
    void dialog.accept();
  });
  // The network drops every request about the second document.
  await page.route(/\/documents\/users\/carol/, (route) => route.abort("connectionreset"));
  await page.getByTestId("delete-firestore-confirm").click();
  await waitUntil(async () => alerts.length === 1, () => alerts, 30000);
  assert.match(alerts[0], /^Failed to delete: /);
  assert.ok(await page.getByTestId("delete-firestore-dialog").isVisible());
  assert.equal(await statusText(page), "ready");
  assert.equal(await exists("chats/general"), false);
  assert.deepEqual(await listDocuments("chats/general/messages"), []);
  assert.equal(await exists("users/carol"), true);
  assert.equal(await exists("products/p-104"), true);
  await page.close();
});

test("a date-time typed into the query bar's picker narrows the collection and is stored as UTC text", async () => {
  const { page } = await openPage({ view: "query", mirrored: ["products"] });
  const result = page.getByTestId("query-result");
  await waitUntil(async () => JSON.parse((await result.textContent()) || "[]").length === 5, () => result.textContent());
  const row = page.getByTestId("filter-row-0");
  await row.getByRole("combobox").first().fill("launched");
  await page.getByTestId("filter-operator-0").focus();
  await page.getByTestId("filter-operator-0").press("Enter");
  await page.getByRole("option", { name: "(>=) greater than or equal to" }).press("Enter");
  // The segments in the page's locale: month, day, year, hour, minute, second, period.
  const segments = row.getByRole("spinbutton");
  await segments.first().click();
  await page.keyboard.type("06152021100000");
  await page.keyboard.type("A");
  const expected = await page.evaluate(() => new Date(2021, 5, 15, 10, 0, 0).toISOString());
  await waitUntil(async () => (await result.textContent()) === JSON.stringify(["p-102", "p-104"]), () => result.textContent());
  const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("tarnel:firestoreCollectionFilters") ?? "null"));
  assert.deepEqual(stored.products.filters, [{ field: "launched", op: ">=", value: expected, type: "timestamp" }]);
  await page.close();
});

test("in the built interface, the command menu's add-document action opens the drawer over the shown collection", async () => {
  const distDir = path.resolve(here, "../../dist");
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir, { appRoutes: true });
  const page = await openConnected(env, app.origin, env.suite.emulators.ui.port);
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 15000 });
  const activePath = () => activeTabPath(page);
  // The tab shows the users collection.
  await reopenActiveTabAt(page, "/firestore/(default)/data/users");
  await page.getByTestId("firestore-section-header").waitFor({ timeout: 15000 });

  await page.keyboard.press("Control+K");
  await page.getByTestId("command-menu-input").fill("add document");
  await page.getByTestId("command-item-action-firestore-add-document").click();
  await drawer(page).waitFor({ timeout: 15000 });
  assert.match(await page.getByTestId("create-document-collection").innerText(), /users/);
  await idField(page).fill("from-menu");
  await typeJson(page, '{"via": "command menu"}');
  await page.getByTestId("create-document-submit").click();
  await waitUntil(async () => (await activePath()) === "/firestore/(default)/data/users/from-menu", activePath);
  await drawer(page).waitFor({ state: "detached" });
  assert.deepEqual(await readFields("users/from-menu"), { via: { stringValue: "command menu" } });
  await page.close();
});
