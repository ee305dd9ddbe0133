// The document editor in Chromium against the real Firestore emulator, on a small page around it
// (the real connection layer, cache, write atoms and undo): on the seed's users/alice a value of
// each kind is edited, a field renamed, added, deleted, retyped and an edit undone, and a REST
// read then holds exactly those edits. A second client's change flashes its field; an invalid
// timestamp writes nothing; a refused write shows its toast and leaves the stored document; an
// address from the data on a foreign host is never fetched. The query bar of a collection narrows
// its documents, and its state is stored for the collection and read back after a reload. The
// delete dialog removes a collection with all beneath it, and several documents at once.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { OWNER_HEADERS, SEED, emulatorUrl, requestJson } from "../harness/index.mjs";
import { serveComponentPage, useBrowserAndEmulators, waitUntil } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const env = useBrowserAndEmulators();
let server;

after(async () => {
  await server?.close();
});

const serveEditorPage = () => serveComponentPage(path.join(here, "pages/editor-page.tsx"));

const docPath = (suite, documentPath) => emulatorUrl(suite, "firestore", `/v1/projects/${suite.projectId}/databases/(default)/documents/${documentPath}`);
const readFields = async (documentPath) => (await requestJson("GET", docPath(env.suite, documentPath), undefined, OWNER_HEADERS)).fields;
const patchFields = (documentPath, fields) =>
  requestJson("PATCH", `${docPath(env.suite, documentPath)}?${Object.keys(fields).map((f) => `updateMask.fieldPaths=${encodeURIComponent(f)}`).join("&")}`, { fields }, OWNER_HEADERS);

async function openEditor(documentPath) {
  server ??= await serveEditorPage();
  const page = await env.newPage();
  page.on("pageerror", (error) => console.error("page error:", error));
  await page.goto(`${server.origin}/`);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  const { host, port } = env.suite.emulators.firestore;
  await page.evaluate(
    (options) => window.tarnelEditor.open(options),
    { projectId: env.suite.projectId, ui: { host: "127.0.0.1", port: env.suite.emulators.ui.port }, firestore: { host, port }, path: documentPath },
  );
  await page.getByTestId("firestore-edit-cell-name").waitFor({ timeout: 15000 });
  return page;
}

const editCell = async (page, id) => {
  await page.getByTestId(`firestore-edit-cell-${id}`).click();
  const field = page.getByTestId(`firestore-edit-field-${id}`);
  // The page carries no style sheet: a switch has no size of its own there.
  await field.waitFor({ state: "attached" });
  return field;
};
const typeAndEnter = async (page, id, text, which = "input") => {
  const field = await editCell(page, id);
  const input = field.locator(which).first();
  await input.fill(text);
  await input.press("Enter");
  await page.getByTestId(`firestore-edit-field-${id}`).waitFor({ state: "detached" });
};
// The type picker by keyboard: the page has no style sheet to lay its popover out for the pointer.
const pickType = async (page, id, type) => {
  const trigger = page.getByTestId(`firestore-field-type-${id}`).locator("button");
  await trigger.focus();
  await trigger.press("Enter");
  await page.getByTestId(`field-type-option-${type}`).press("Enter");
};
test("every kind of edit on users/alice reaches the emulator exactly", async () => {
  const page = await openEditor("users/alice");
  const expectedTimestamp = await page.evaluate(() => new Date(2025, 0, 2, 3, 4, 5).toISOString().replace(".000Z", "Z"));

  await typeAndEnter(page, "name", "Alice Edited");
  await typeAndEnter(page, "age", "35");
  await typeAndEnter(page, "createdAt", "2025-01-02, 03:04:05");
  await typeAndEnter(page, "manager", "users/carol");
  await typeAndEnter(page, "avatar", "AQID");
  // A geopoint commits its latitude; the longitude stays.
  const home = await editCell(page, "home");
  await home.getByRole("spinbutton", { name: "Latitude" }).fill("1.5");
  await home.getByRole("spinbutton", { name: "Latitude" }).press("Enter");
  // A boolean toggles with Space and commits with Enter.
  await editCell(page, "active");
  // The editor listens for the keys around an edit from 100 ms after it began.
  await page.waitForTimeout(150);
  await page.keyboard.press(" ");
  await page.keyboard.press("Enter");
  await page.getByTestId("firestore-edit-field-active").waitFor({ state: "detached" });
  // null becomes a string: the editor opens on its converted text.
  await pickType(page, "nickname", "string");
  const nickname = page.getByTestId("firestore-edit-field-nickname").locator("input");
  await nickname.fill("Al");
  await nickname.press("Enter");
  // Rename, add, delete.
  const key = page.getByTestId("firestore-field-key-email").locator("input");
  await key.click();
  await key.fill("mail");
  await key.press("Enter");
  await page.getByTestId("firestore-add-field-").click();
  await page.getByTestId("firestore-draft-key").locator("input").fill("extra");
  const draftValue = page.getByTestId("firestore-draft-value").locator("input");
  await draftValue.fill("x");
  await draftValue.press("Enter");
  await page.getByTestId("firestore-draft-row").waitFor({ state: "detached" });
  await page.getByTestId("firestore-field-row-score").click({ button: "right" });
  await page.getByRole("menuitem", { name: "Delete field" }).click();
  // A number retyped as a string, then undone.
  await pickType(page, "ratio", "string");
  await page.getByTestId("firestore-edit-field-ratio").locator("input").press("Enter");
  await waitUntil(async () => (await readFields("users/alice")).ratio?.stringValue === "1", () => readFields("users/alice"));
  assert.equal(await page.evaluate(() => window.tarnelEditor.undo()), "success");

  await waitUntil(async () => (await readFields("users/alice")).extra !== undefined && (await readFields("users/alice")).score === undefined, () => readFields("users/alice"));
  const fields = await readFields("users/alice");
  assert.deepEqual(fields.name, { stringValue: "Alice Edited" });
  assert.deepEqual(fields.age, { integerValue: "35" });
  assert.deepEqual(fields.createdAt, { timestampValue: expectedTimestamp });
  assert.equal(fields.manager.referenceValue.endsWith("/documents/users/carol"), true);
  assert.deepEqual(fields.avatar, { bytesValue: "AQID" });
  assert.deepEqual(fields.home, { geoPointValue: { latitude: 1.5, longitude: 13.404954 } });
  assert.deepEqual(fields.active, { booleanValue: false });
  assert.deepEqual(fields.nickname, { stringValue: "Al" });
  assert.deepEqual(fields.mail, { stringValue: "alice@example.com" });
  assert.equal(fields.email, undefined);
  assert.deepEqual(fields.extra, { stringValue: "x" });
  assert.equal(fields.score, undefined);
  assert.ok("integerValue" in fields.ratio || "doubleValue" in fields.ratio, `ratio is a number again: ${JSON.stringify(fields.ratio)}`);
  // Nothing else moved.
  assert.deepEqual(Object.keys(fields).sort(), [...Object.keys(SEED.firestore["users/alice"]).filter((k) => k !== "email" && k !== "score"), "mail", "extra"].sort());
  await page.close();
});

test("an invalid timestamp writes nothing; a refused write toasts and leaves the document as stored", async () => {
  const page = await openEditor("users/bob");
  const before = await readFields("users/bob");
  const field = await editCell(page, "createdAt");
  await field.locator("input").first().fill("not a date");
  await field.locator("input").first().press("Enter");
  await page.mouse.click(5, 400);
  await page.waitForTimeout(300);
  assert.ok(await page.getByTestId("firestore-edit-field-createdAt").isVisible(), "the edit stays open");
  await page.keyboard.press("Escape");

  // Field names of the form __x__ are reserved: the emulator refuses the rename.
  const key = page.getByTestId("firestore-field-key-phone").locator("input");
  await key.click();
  await key.fill("__phone__");
  await key.press("Enter");
  await page.getByText("Error renaming field").waitFor({ timeout: 15000 });
  await waitUntil(async () => (await page.evaluate(() => Object.keys(window.tarnelEditor.cached()))).includes("phone"), () => page.evaluate(() => window.tarnelEditor.cached()));
  assert.deepEqual(await readFields("users/bob"), before);
  await page.close();
});

test("a second client's change flashes its field; addresses from the data are not fetched from foreign hosts", async () => {
  const page = await openEditor("users/carol");
  const fetched = [];
  page.on("request", (request) => fetched.push(request.url()));
  await patchFields("users/carol", { suspendedReason: { stringValue: "changed elsewhere" } });
  const row = page.getByTestId("firestore-field-row-suspendedReason");
  await waitUntil(async () => (await row.getAttribute("class"))?.includes("firestore-field-changed"), () => row.getAttribute("class"));

  await patchFields("users/carol", {
    lan: { stringValue: "http://10.11.12.13/cam.jpg" },
    script: { stringValue: "javascript:alert(document.domain)//x.png" },
    inline: { stringValue: "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=" },
  });
  for (const id of ["lan", "script"]) {
    await page.getByTestId(`firestore-edit-cell-${id}`).hover();
    await page.waitForTimeout(200);
    assert.equal(await page.getByTestId("media-preview").count(), 0, `${id} previews nothing`);
  }
  await page.getByTestId("firestore-edit-cell-inline").hover();
  await page.getByTestId("media-preview").locator("img").waitFor();
  assert.deepEqual(fetched.filter((url) => url.includes("10.11.12.13") || url.startsWith("javascript:")), []);
  await page.close();
});

test("a query built in the bar narrows the collection, is stored for it and survives a reload", async () => {
  server ??= await serveEditorPage();
  const page = await env.newPage();
  const open = async () => {
    await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
    const { host, port } = env.suite.emulators.firestore;
    await page.evaluate(
      (options) => window.tarnelEditor.open(options),
      { projectId: env.suite.projectId, ui: { host: "127.0.0.1", port: env.suite.emulators.ui.port }, firestore: { host, port }, path: "products", view: "query" },
    );
  };
  await page.goto(`${server.origin}/`);
  await open();
  const result = page.getByTestId("query-result");
  await waitUntil(async () => JSON.parse(await result.textContent()).length === 5, () => result.textContent());

  const field = page.getByTestId("filter-row-0").getByRole("combobox").first();
  await field.fill("stock");
  await page.getByTestId("filter-row-0").getByRole("textbox", { name: "Value" }).or(page.getByTestId("filter-row-0").getByRole("spinbutton", { name: "Value" })).fill("3");
  await page.getByTestId("filter-operator-0").focus();
  await page.getByTestId("filter-operator-0").press("Enter");
  await page.getByRole("option", { name: "(<=) less than or equal to" }).press("Enter");
  await waitUntil(async () => (await result.textContent()) === JSON.stringify(["p-102", "p-103"]), () => result.textContent());

  const stored = await page.evaluate(() => window.tarnelEditor.storedFilters());
  assert.deepEqual(stored.products.filters, [{ field: "stock", op: "<=", value: "3", type: "number" }]);
  await page.reload();
  await open();
  await waitUntil(async () => (await result.textContent()) === JSON.stringify(["p-102", "p-103"]), () => result.textContent());
  assert.equal(await page.getByTestId("filter-row-0").getByRole("combobox").first().inputValue(), "stock");
  await page.close();
});

test("the delete dialog removes a collection with everything beneath it, and three documents at once", async () => {
  server ??= await serveEditorPage();
  const { host, port } = env.suite.emulators.firestore;
  const listIds = async (collectionPath) => {
    const answer = await requestJson("GET", docPath(env.suite, collectionPath), undefined, OWNER_HEADERS);
    return (answer.documents ?? []).map((document) => document.name.split("/").pop());
  };
  for (const [paths, isCollection] of [
    [["archive"], true],
    [["products/p-100", "products/p-101", "products/p-102"], false],
  ]) {
    const page = await env.newPage();
    await page.goto(`${server.origin}/`);
    await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
    await page.evaluate(
      (options) => window.tarnelEditor.open(options),
      { projectId: env.suite.projectId, ui: { host: "127.0.0.1", port: env.suite.emulators.ui.port }, firestore: { host, port }, path: "x/y", view: "delete", paths, isCollection },
    );
    await page.getByTestId("delete-firestore-confirm").click();
    await page.waitForFunction(() => document.getElementById("status")?.textContent === "closed", null, { timeout: 30000 });
    await page.close();
  }
  // The order under a parent that has no fields of its own goes too.
  assert.deepEqual(await listIds("archive/2023/orders"), []);
  assert.deepEqual((await listIds("products")).sort(), ["p-103", "p-104"]);
});
