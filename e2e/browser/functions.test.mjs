// The functions and queues pages in Chromium against a real emulator suite: the five seeded
// functions with their kinds and URLs, the topics and the task queue, and pushes that reach the
// Pub/Sub function, confirmed by its own line on the logging stream.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { OWNER_HEADERS, emulatorUrl, watchLogs } from "../harness/index.mjs";
import { openConnected, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const distDir = path.resolve(here, "../../dist");

const env = useBrowserAndEmulators();
let app;
let logs;
let page;

// Root hooks may run side by side, so the page is set up by the first test that needs it.
let ready;
function setUp() {
  ready ??= (async () => {
    assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
    app = await serveStatic(distDir);
    logs = await watchLogs(env.suite);
    page = await openConnected(env, app.origin, env.suite.emulators.ui.port);
    await page.waitForFunction(() => document.querySelector('[data-testid="nav-functions"]')?.getAttribute("aria-disabled") !== "true");
  })();
  return ready;
}

after(async () => {
  logs?.close();
  await app?.close();
});

const rowOf = (name) => page.locator(`[data-testid="function-row"][data-function-name="${name}"]`);
const queueRow = (key) => page.locator(`[data-testid="queue-row"][data-queue-key="${key}"]`);
const dialog = () => page.getByTestId("push-message-dialog");

async function typeBody(text) {
  const editor = page.locator('[data-testid="dialog-body-editor"] .cm-content');
  await editor.click();
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Delete");
  if (text) await page.keyboard.insertText(text);
}

async function closeDialog() {
  await dialog().getByRole("button", { name: "Close", exact: true }).click();
  await dialog().waitFor({ state: "detached" });
}

async function outcome() {
  const view = page.getByTestId("dialog-outcome");
  await view.waitFor({ timeout: 20000 });
  return { success: (await view.getAttribute("data-success")) === "true", text: await view.innerText() };
}

/** Pushes `body` from the open dialog and waits for onTarnelEvent to log it. */
async function pushAndSeeFunctionRun(marker) {
  await typeBody(JSON.stringify({ marker }));
  await page.getByTestId("dialog-push-button").click();
  const result = await outcome();
  assert.ok(result.success, result.text);
  assert.match(result.text, /HTTP 200/);
  assert.match(result.text, /messageIds/);
  const entry = await logs.waitFor(
    (e) => e.data?.metadata?.function?.name === "us-central1-onTarnelEvent" && String(e.data?.user?.message ?? "").includes(marker),
    { timeoutMs: 30000 },
  );
  assert.equal(entry.data.user.message, `onTarnelEvent received ${JSON.stringify({ marker })}`);
}

test("the functions page lists the five functions with their kinds, URLs and details", async () => {
  await setUp();
  await page.getByTestId("nav-functions").click();
  await page.locator('[data-testid="function-row"]').nth(4).waitFor({ timeout: 20000 });
  const { projectId } = env.suite;
  const origin = `127.0.0.1:${env.suite.emulators.functions.port}/${projectId}/us-central1`;
  const expected = {
    dailyDigest: ["Scheduled", `${origin}/dailyDigest-0`, "every day 07:00 (Europe/Berlin)"],
    greetCallable: ["Callable", `${origin}/greetCallable`, "—"],
    helloHttp: ["HTTPS", `${origin}/helloHttp`, "—"],
    onTarnelEvent: ["Pub/Sub", `${origin}/onTarnelEvent-0`, "tarnel-events"],
    processTask: ["Task Queue", `${origin}/processTask`, "—"],
  };
  const names = await page.locator('[data-testid="function-name"]').allInnerTexts();
  assert.deepEqual(names, Object.keys(expected));
  for (const [name, [kind, url, details]] of Object.entries(expected)) {
    const row = rowOf(name);
    assert.equal(await row.getByTestId("function-kind").innerText(), kind, name);
    assert.equal(await row.getByTestId("function-url").innerText(), url, name);
    const cells = await row.locator("td").allInnerTexts();
    assert.equal(cells[5].trim(), details, name);
  }
  // Outside the desktop shell HTTP calls cannot leave; Push and Trigger can.
  assert.equal(await rowOf("helloHttp").getByTestId("function-call").isDisabled(), true);
  assert.equal(await rowOf("onTarnelEvent").getByTestId("function-push").isDisabled(), false);
});

test("a push from the functions page reaches onTarnelEvent", async () => {
  await rowOf("onTarnelEvent").getByTestId("function-push").click();
  await dialog().waitFor();
  assert.match(await dialog().innerText(), /Topic: tarnel-events/);
  assert.equal(
    await dialog().getByTestId("dialog-url").innerText(),
    `http://127.0.0.1:${env.suite.emulators.pubsub.port}/v1/projects/${env.suite.projectId}/topics/tarnel-events:publish`,
  );
  await pushAndSeeFunctionRun(`from-functions-${Date.now()}`);
  await closeDialog();
});

test("the queues page shows the topics and processTask at us-central1, and a push reaches onTarnelEvent", async () => {
  // A topic that is gone by the time of the push: the emulator's 404 is shown as it answered.
  const doomed = emulatorUrl(env.suite, "pubsub", `/v1/projects/${env.suite.projectId}/topics/tarnel-doomed`);
  assert.equal((await fetch(doomed, { method: "PUT", headers: OWNER_HEADERS })).status, 200);

  await page.getByTestId("nav-queues").click();
  await queueRow("taskqueue:processTask").waitFor({ timeout: 20000 });
  for (const topic of ["tarnel-events", "tarnel-orders", "tarnel-doomed"]) await queueRow(`pubsub:${topic}`).waitFor();
  assert.equal(await queueRow("taskqueue:processTask").getByTestId("queue-location").innerText(), "us-central1");
  assert.equal(await queueRow("taskqueue:processTask").getByTestId("queue-type").innerText(), "Task");
  const topicCells = await queueRow("pubsub:tarnel-events").locator("td").allInnerTexts();
  assert.deepEqual(topicCells.slice(2, 7).map((cell) => cell.trim()), ["—", "—", "—", "—", "—"]);

  await queueRow("pubsub:tarnel-events").getByTestId("queue-push").click();
  await dialog().waitFor();
  assert.match(await dialog().innerText(), new RegExp(`Full path: projects/${env.suite.projectId}/topics/tarnel-events`));
  await pushAndSeeFunctionRun(`from-queues-${Date.now()}`);

  // An empty editor publishes a message without data, which the emulator refuses.
  await typeBody("");
  await page.getByTestId("dialog-push-button").click();
  const empty = await outcome();
  assert.equal(empty.success, false);
  assert.match(empty.text, /HTTP 400: .*Some messages are empty/);
  await closeDialog();

  assert.equal((await fetch(doomed, { method: "DELETE", headers: OWNER_HEADERS })).status, 200);
  await queueRow("pubsub:tarnel-doomed").getByTestId("queue-push").click();
  await dialog().waitFor();
  await typeBody('{"x":1}');
  await page.getByTestId("dialog-push-button").click();
  const missing = await outcome();
  assert.equal(missing.success, false);
  assert.match(missing.text, /HTTP 404: \{"error":\{"code":404,"message":"Topic not found"/);
  await closeDialog();
});

test("the command menu names the task queue by its queue name", async () => {
  await page.keyboard.press("Control+K");
  const input = page.getByTestId("command-menu-input");
  await input.waitFor();
  await input.fill("@tasks processTask");
  const key = `queue:${env.suite.projectId}-us-central1-processTask`;
  const item = page.getByTestId(`command-item-task-queue-${key}`);
  await item.waitFor({ timeout: 15000 });
  assert.match(await item.innerText(), /^processTask/);
  await page.keyboard.press("Escape");
});

// The logs page: the emulators' stream as it arrives, narrowed by menus, chips and the page filter.
const logRows = () => page.locator('[data-testid="log-row"]');
const shownCounts = async () => {
  const text = await page.getByTestId("logs-shown").innerText();
  const [, shown, total] = /(\d+) \/ (\d+)/.exec(text);
  return { shown: Number(shown), total: Number(total) };
};

async function publish(marker) {
  const url = emulatorUrl(env.suite, "pubsub", `/v1/projects/${env.suite.projectId}/topics/tarnel-events:publish`);
  const data = Buffer.from(JSON.stringify({ marker })).toString("base64");
  const response = await fetch(url, { method: "POST", headers: { ...OWNER_HEADERS, "Content-Type": "application/json" }, body: JSON.stringify({ messages: [{ data }] }) });
  assert.equal(response.status, 200);
}

const rowWithText = (text) => page.locator('[data-testid="log-row"]', { hasText: text });

test("the logs page shows the line of onTarnelEvent after a push", async () => {
  await setUp();
  await page.getByTestId("nav-logs").click();
  await page.getByTestId("logs-page").waitFor({ timeout: 15000 });
  const marker = `logs-page-${Date.now()}`;
  await publish(marker);
  const row = rowWithText(marker);
  await row.waitFor({ timeout: 30000 });
  assert.match(await row.innerText(), /us-central1-onTarnelEvent/);
  assert.equal(await row.getAttribute("data-level"), "info");
});

test("View logs for this function opens the logs filtered to it", async () => {
  await page.getByTestId("nav-functions").click();
  await rowOf("onTarnelEvent").getByTestId("function-view-logs").click();
  await page.getByTestId("logs-page").waitFor();
  await page.getByTestId("log-filter-chip").filter({ hasText: "metadata.function.name: us-central1-onTarnelEvent" }).waitFor();
  assert.equal(await page.getByTestId("logs-function-filter").innerText(), "Function (1)");
  await rowWithText("onTarnelEvent received").first().waitFor({ timeout: 30000 });
  const texts = await logRows().allInnerTexts();
  assert.ok(texts.length > 0);
  for (const text of texts) assert.match(text, /us-central1-onTarnelEvent/);
  const { shown, total } = await shownCounts();
  assert.ok(shown < total, `${shown} / ${total}`);
});

test("the level menu and a negated page filter narrow the list", async () => {
  await page.getByTestId("logs-reset").click();
  await page.waitForFunction(() => !document.querySelector('[data-testid="log-filter-chip"]'));
  const all = await shownCounts();
  assert.equal(all.shown, all.total);

  await page.getByTestId("logs-level-filter").click();
  const items = page.getByTestId("logs-level-filter-item");
  await items.first().waitFor();
  const levels = (await items.allInnerTexts()).map((text) => text.split(/\s/)[0].toLowerCase());
  assert.ok(levels.includes("info"), levels.join(","));
  await items.filter({ hasText: /^Info/ }).click();
  await page.keyboard.press("Escape");
  assert.equal(await page.getByTestId("logs-level-filter").innerText(), "Level (1)");
  for (const level of await logRows().evaluateAll((rows) => rows.map((row) => row.dataset.level))) assert.equal(level, "info");

  await page.getByTestId("filter-toggle-button").click();
  await page.getByTestId("filter-input").fill("-onTarnelEvent");
  await page.getByTestId("log-filter-chip").filter({ hasText: "search: -onTarnelEvent" }).waitFor();
  await page.waitForFunction(() => ![...document.querySelectorAll('[data-testid="log-row"]')].some((row) => row.innerText.includes("onTarnelEvent")));
  const narrowed = await shownCounts();
  assert.ok(narrowed.shown < all.total, `${narrowed.shown} / ${all.total}`);
  await page.getByTestId("logs-reset").click();
  await page.waitForFunction(() => !document.querySelector('[data-testid="log-filter-chip"]'));
});

test("after Clear the replayed history stays hidden while new lines show", async () => {
  const before = `before-clear-${Date.now()}`;
  await publish(before);
  await rowWithText(before).waitFor({ timeout: 30000 });
  await page.getByTestId("logs-clear").click();
  await page.waitForFunction(() => document.querySelector('[data-testid="logs-shown"]')?.innerText.startsWith("0 / 0"));
  const afterClear = `after-clear-${Date.now()}`;
  await publish(afterClear);
  await rowWithText(afterClear).waitFor({ timeout: 30000 });
  // The reconnected stream replayed everything; only what came after the Clear is listed.
  assert.equal(await rowWithText(before).count(), 0);
  const { total } = await shownCounts();
  assert.ok(total < 20, `${total} entries after the Clear`);
});
