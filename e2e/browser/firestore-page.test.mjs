// The Firestore data page of the built interface in Chromium against the real emulator: the first
// visit opens a collection and document on its own and a deep path slides the panes; a field edited
// in the tree reaches the emulator and Ctrl+Z / Ctrl+Shift+Z take it back and forth, Ctrl+Z even
// before the edit's write is answered; the JSON view
// shows timestamps as wire markers, refuses invalid text, saves an edit and follows a second
// client's change, which also replaces unsaved text and flashes the changed field in the tree; the table edits a cell, keeps hidden and reordered columns over a reload and
// deletes checked rows; the path comes back after a reload; odd ids open and save; the query bar
// sorts and limits the list.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { OWNER_HEADERS, emulatorUrl, requestJson, toFirestoreFields } from "../harness/index.mjs";
import { openConnected, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const distDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../dist");
const env = useBrowserAndEmulators();
let app;

after(async () => {
  await connected?.close();
  await app?.close();
});

const documentUrl = (documentPath) =>
  emulatorUrl(env.suite, "firestore", `/v1/projects/${env.suite.projectId}/databases/(default)/documents/${documentPath.split("/").map(encodeURIComponent).join("/")}`);
const readDocument = (documentPath) => requestJson("GET", documentUrl(documentPath), undefined, OWNER_HEADERS);
const readFields = async (documentPath) => (await readDocument(documentPath)).fields;
const writeDocument = (documentPath, data) => requestJson("PATCH", documentUrl(documentPath), { fields: toFirestoreFields(data, env.suite.projectId) }, OWNER_HEADERS);

const activePath = (page) =>
  page.evaluate(() => {
    const state = JSON.parse(localStorage.getItem("tarnel:workspaceTabs:main") ?? "null");
    return state?.tabs.find((tab) => tab.id === state.activeTabId)?.path ?? null;
  });

async function waitUntil(check, describe, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > until) assert.fail(`timed out; last seen ${JSON.stringify(await describe())}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
const waitForPath = (page, expected) => waitUntil(async () => (await activePath(page)) === expected, () => activePath(page));
const dataRoute = (...segments) => `/firestore/(default)/data${segments.map((s) => `/${encodeURIComponent(s)}`).join("")}`;

// One connected page for the file: the stored connection and tabs live in the browser context.
let connected;
async function openDataPage() {
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app ??= await serveStatic(distDir, { appRoutes: true });
  if (!connected) {
    connected = await openConnected(env, app.origin, env.suite.emulators.ui.port);
    connected.on("pageerror", (error) => console.error("page error:", error));
    await connected.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 15000 });
    await connected.getByTestId("nav-firestore").click();
  }
  await connected.getByTestId("firestore-data-page").waitFor({ timeout: 15000 });
  return connected;
}

/** Types a path into the path bar, as a user jumps to one. */
async function goToPath(page, segments) {
  const bar = page.getByTestId("firestore-path-bar");
  const box = await bar.boundingBox();
  await bar.click({ position: { x: box.width / 2, y: box.height / 2 } });
  const input = page.getByLabel("Path input");
  await input.fill(segments.join("/"));
  await input.press("Enter");
  await waitForPath(page, dataRoute(...segments));
}

const jsonText = (page) => page.locator('[data-testid="firestore-json-editor"] .cm-content').innerText();
async function replaceJson(page, text) {
  const content = page.locator('[data-testid="firestore-json-editor"] .cm-content');
  await content.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Delete");
  await page.keyboard.insertText(text);
}

test("the first visit opens a document, a deep path slides the panes, and tree edits undo and redo by key", async () => {
  const page = await openDataPage();
  // Five root collections: the third in order, and its first document.
  await waitForPath(page, dataRoute("products", "p-100"));
  await page.getByTestId("firestore-document-p-100").waitFor();
  assert.equal(await page.getByTestId("firestore-document-p-100").getAttribute("aria-selected"), "true");

  await page.getByTestId("firestore-collection-users").click();
  await waitForPath(page, dataRoute("users"));
  await page.getByTestId("firestore-document-alice").click();
  await waitForPath(page, dataRoute("users", "alice"));
  await page.getByTestId("firestore-document-pane-users/alice").getByTestId("firestore-collection-orders").click();
  await waitForPath(page, dataRoute("users", "alice", "orders"));
  // The root pane has slid out; documents of users, the document alice and its orders remain.
  await page.getByTestId("firestore-collection-list-root").waitFor({ state: "detached" });
  await page.getByTestId("firestore-document-list-users").waitFor();
  await page.getByTestId("firestore-document-list-users/alice/orders").waitFor();

  await page.getByTestId("firestore-document-o-1001").click();
  await waitForPath(page, dataRoute("users", "alice", "orders", "o-1001"));
  // The writes go out a while late: Ctrl+Z pressed before the edit is answered waits for it and
  // undoes it, instead of going back in the section's history.
  const slowWrites = /Firestore\/Write\/channel/;
  await page.route(slowWrites, async (route) => {
    if (route.request().method() === "POST") await new Promise((resolve) => setTimeout(resolve, 1000));
    await route.continue();
  });
  const unedited = await readDocument("users/alice/orders/o-1001");
  await page.getByTestId("firestore-edit-cell-status").click();
  const input = page.getByTestId("firestore-edit-field-status").locator("input");
  await input.fill("returned");
  await input.press("Enter");

  // Outside a text field the keys walk the document's edits.
  await page.mouse.click(5, 5);
  await page.keyboard.press("Control+z");
  // Written, then written back.
  await waitUntil(
    async () => {
      const now = await readDocument("users/alice/orders/o-1001");
      return now.updateTime !== unedited.updateTime && now.fields.status?.stringValue === "shipped";
    },
    () => readDocument("users/alice/orders/o-1001"),
  );
  assert.equal(await activePath(page), dataRoute("users", "alice", "orders", "o-1001"));
  await page.unroute(slowWrites);
  await page.keyboard.press("Control+Shift+Z");
  await waitUntil(async () => (await readFields("users/alice/orders/o-1001")).status?.stringValue === "returned", () => readFields("users/alice/orders/o-1001"));
  // With nothing more to undo, Ctrl+Z goes back in the section's history.
  await page.keyboard.press("Control+z");
  await waitUntil(async () => (await readFields("users/alice/orders/o-1001")).status?.stringValue === "shipped", () => readFields("users/alice/orders/o-1001"));
  await page.keyboard.press("Control+z");
  await waitForPath(page, dataRoute("users", "alice", "orders"));

  // The path is remembered: a fresh start without tabs opens the database's root, which returns to it.
  await page.evaluate(() => localStorage.removeItem("tarnel:workspaceTabs:main"));
  await page.reload();
  await page.getByTestId("nav-firestore").click();
  await page.getByTestId("firestore-document-list-users/alice/orders").waitFor({ timeout: 15000 });
  assert.equal(new URL(page.url()).pathname, dataRoute("users", "alice", "orders"));
});

test("the JSON view shows wire markers, refuses invalid text, saves only the edit and follows outside changes", async () => {
  await writeDocument("notes/n1", { title: "first", when: { $type: "timestamp", value: "2024-05-06T07:08:09Z" }, count: 1 });
  const page = await openDataPage();
  await goToPath(page, ["notes", "n1"]);
  await page.getByTestId("firestore-view-mode-json").click();
  await page.getByTestId("firestore-json-editor").waitFor();
  await waitUntil(async () => (await jsonText(page)).includes('"title": "first"'), () => jsonText(page));
  const shown = JSON.parse(await jsonText(page));
  assert.deepEqual(shown.when, { type: "firestore/timestamp/1.0", seconds: Date.parse("2024-05-06T07:08:09Z") / 1000, nanoseconds: 0 });

  // Invalid text: the parser's message, Save disabled, Ctrl+S writes nothing.
  const before = await readDocument("notes/n1");
  await replaceJson(page, '{"title": ');
  await page.getByTestId("firestore-json-save").waitFor();
  assert.equal(await page.getByTestId("firestore-json-save").isDisabled(), true);
  await page.keyboard.press("Control+s");
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal((await readDocument("notes/n1")).updateTime, before.updateTime);

  await replaceJson(page, JSON.stringify({ ...shown, title: "edited", added: true }, null, 2));
  await page.keyboard.press("Control+s");
  await waitUntil(async () => (await readFields("notes/n1")).title?.stringValue === "edited", () => readFields("notes/n1"));
  const fields = await readFields("notes/n1");
  assert.deepEqual(fields.added, { booleanValue: true });
  assert.deepEqual(fields.when, { timestampValue: "2024-05-06T07:08:09Z" });
  assert.deepEqual(fields.count, { integerValue: "1" });
  await page.getByTestId("firestore-json-save-bar").waitFor({ state: "detached" });

  // A second client's change replaces the text.
  await writeDocument("notes/n1", { title: "from elsewhere" });
  await waitUntil(async () => (await jsonText(page)).includes("from elsewhere"), () => jsonText(page));
});

test("a second client's change replaces unsaved JSON text and flashes the changed field in the tree", async () => {
  await writeDocument("notes/n2", { title: "one", count: 1 });
  const page = await openDataPage();
  await goToPath(page, ["notes", "n2"]);
  await page.getByTestId("firestore-view-mode-json").click();
  await waitUntil(async () => (await jsonText(page)).includes('"title": "one"'), () => jsonText(page));
  await replaceJson(page, '{"title": "typed here", "count": 1}');
  await page.getByTestId("firestore-json-save-bar").waitFor();

  await writeDocument("notes/n2", { title: "two", count: 1 });
  await waitUntil(async () => (await jsonText(page)).includes('"title": "two"'), () => jsonText(page));
  assert.deepEqual(JSON.parse(await jsonText(page)), { title: "two", count: 1 });
  await page.getByTestId("firestore-json-save-bar").waitFor({ state: "detached" });

  await page.getByTestId("firestore-view-mode-tree").click();
  await page.getByTestId("firestore-field-row-count").waitFor();
  await writeDocument("notes/n2", { title: "two", count: 2 });
  await page.locator('[data-testid="firestore-field-row-count"].firestore-field-changed').waitFor({ timeout: 15000 });
  assert.equal(await page.locator('[data-testid="firestore-field-row-title"].firestore-field-changed').count(), 0);
  // The flash passes; the new value stays.
  await page.locator('[data-testid="firestore-field-row-count"].firestore-field-changed').waitFor({ state: "detached", timeout: 5000 });
  assert.equal(await page.getByTestId("firestore-edit-cell-count").locator("input").inputValue(), "2");
});

test("ids holding %, # and ? open and save through their routes", async () => {
  const odd = "a%b#c?d";
  await writeDocument(`odd/${odd}`, { label: "odd" });
  const page = await openDataPage();
  await page.getByTestId("firestore-view-mode-tree").click();
  await goToPath(page, ["odd"]);
  await page.getByTestId(`firestore-document-${odd}`).click();
  await waitForPath(page, dataRoute("odd", odd));
  await page.getByTestId("firestore-edit-cell-label").click();
  const input = page.getByTestId("firestore-edit-field-label").locator("input");
  await input.fill("still odd");
  await input.press("Enter");
  await waitUntil(async () => (await readFields(`odd/${odd}`)).label?.stringValue === "still odd", () => readFields(`odd/${odd}`));
});

test("the table edits a cell, keeps hidden and reordered columns over a reload, and deletes checked rows", async () => {
  const page = await openDataPage();
  await goToPath(page, ["products"]);
  await page.getByTestId("firestore-view-mode-table").click();
  const table = page.getByTestId("firestore-document-table-products");
  await table.waitFor();

  await page.getByTestId("firestore-table-cell-p-101-title").click();
  const input = page.getByTestId("firestore-table-edit-p-101-title").locator("input");
  await input.fill("Pen");
  await input.press("Enter");
  await waitUntil(async () => (await readFields("products/p-101")).title?.stringValue === "Pen", () => readFields("products/p-101"));
  assert.deepEqual((await readFields("products/p-101")).price, { doubleValue: 0.8 });

  await page.getByTestId("firestore-table-columns").click();
  await page.getByTestId("firestore-table-columns-list").getByRole("checkbox", { name: "stock", exact: true }).uncheck();
  await page.getByTestId("firestore-table-header-stock").waitFor({ state: "detached" });
  await page.getByTestId("firestore-table-column-title").dragTo(page.getByTestId("firestore-table-column-$id"));
  const headers = () => table.locator("thead th[data-app-column-id]").evaluateAll((cells) => cells.map((cell) => cell.dataset.appColumnId).filter((id) => id !== "selection"));
  await waitUntil(async () => (await headers())[0] === "title", headers);
  await page.keyboard.press("Escape");

  await page.reload();
  await table.waitFor({ timeout: 15000 });
  const kept = await headers();
  assert.equal(kept[0], "title");
  assert.equal(kept.includes("stock"), false);

  await table.getByRole("checkbox", { name: "Select all p-103" }).check();
  await table.getByRole("checkbox", { name: "Select all p-104" }).check();
  await page.getByRole("button", { name: "Delete 2 documents" }).click();
  await page.getByTestId("delete-firestore-confirm").click();
  const stored = (documentPath) => readDocument(documentPath).then(() => true, () => false);
  await waitUntil(async () => !(await stored("products/p-103")) && !(await stored("products/p-104")), () => stored("products/p-103"));
  assert.equal((await readDocument("products/p-100")).fields.title.stringValue, "Notebook");
  await page.getByTestId("firestore-table-row-p-103").waitFor({ state: "detached" });
  await page.getByTestId("firestore-view-mode-tree").click();
});

test("sorting the list from the query bar orders the rows and shows each row's sort value, a limit adds the count line, and clearing brings the plain rows back", async () => {
  for (const [id, rank] of [["r-b", 3], ["r-c", 1], ["r-a", 2]]) await writeDocument(`ranked/${id}`, { rank });
  await writeDocument("ranked/r-none", { other: true });
  const page = await openDataPage();
  await goToPath(page, ["ranked"]);
  const list = page.getByTestId("firestore-document-list-ranked");
  const rows = () =>
    list.locator('[role="option"]').evaluateAll((options) =>
      options
        .filter((o) => o.offsetParent !== null)
        .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
        .map((o) => ({ id: o.dataset.firestoreDocumentId, height: Math.round(o.getBoundingClientRect().height), text: o.innerText.replace(/\s+/g, " ").trim() })),
    );
  const count = page.getByTestId("firestore-document-count");
  await waitUntil(async () => (await rows()).length === 4, rows);

  // On an emulator the cached collection is queried as the clauses change: there is no Run button.
  await page.getByTestId("firestore-sort-filter-toggle").click();
  const bar = page.getByTestId("firestore-query-bar");
  await bar.getByRole("button", { name: "Add sort" }).click();
  await bar.getByRole("combobox", { name: "Sort by" }).fill("rank");
  const sorted = [
    { id: "r-c", height: 52, text: "r-c 1" },
    { id: "r-a", height: 52, text: "r-a 2" },
    { id: "r-b", height: 52, text: "r-b 3" },
    { id: "r-none", height: 52, text: "r-none —" },
  ];
  await waitUntil(async () => JSON.stringify(await rows()) === JSON.stringify(sorted), rows);
  assert.equal(await count.count(), 0, "no count line while every document is shown");

  await bar.getByRole("button", { name: "ASC" }).click();
  const ranked = async () => (await rows()).map((r) => r.id).filter((id) => id !== "r-none").join();
  await waitUntil(async () => (await ranked()) === "r-b,r-a,r-c", ranked);
  await bar.getByLabel("Limit").fill("2");
  await waitUntil(async () => (await rows()).length === 2, rows);
  assert.equal(await count.textContent(), "2 documents");

  await bar.getByTestId("query-clear-all").click();
  await waitUntil(async () => {
    const plain = await rows();
    return plain.length === 4 && plain.every((r) => r.height === 32 && r.text === r.id);
  }, rows);
  assert.equal(await count.count(), 0);
  await page.getByTestId("firestore-sort-filter-toggle").click();
});
