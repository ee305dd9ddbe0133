// The index advisor and the rules monitor in the real executable against a real emulator suite
// whose folder holds firestore.indexes.json: a composite query and a collection-group query give
// pending advice about ten seconds after the traffic rests, a notification reaches the desktop's
// notification service (this test owns it), the tray counts pending indexes and unseen denied
// requests and its items open both sections, and Apply writes the file through the host or, for a
// malformed file, says why and leaves it as it was.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { emulatorUrl, startSuite } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { gdbus, TRAY_PATH, trayModel, trayOwner } from "./lib/tray.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const NOTIFICATION_SERVICE = fileURLToPath(new URL("./lib/notification_service.py", import.meta.url));
const INDEXES_FILE = '{\n  "indexes": [],\n  "fieldOverrides": []\n}\n';

// Owns the desktop's notification service on the session bus and collects what it is shown.
async function startNotificationService() {
  const child = spawn("/usr/bin/python3", [NOTIFICATION_SERVICE], { stdio: ["ignore", "pipe", "inherit"] });
  const shown = [];
  const lines = createInterface({ input: child.stdout });
  await new Promise((resolve, reject) => {
    child.once("exit", (code) => reject(new Error(`the notification service ended with ${code}`)));
    lines.on("line", (line) => {
      if (line === "ready") resolve();
      else if (line.startsWith("{")) shown.push(JSON.parse(line));
    });
  });
  return { shown, stop: () => child.kill() };
}

describe("index advice, notification and tray counts in the desktop shell", () => {
  let suite;
  let app;
  let notifications;
  const slow = { timeoutMs: 60000 };

  before(async () => {
    [suite, notifications] = await Promise.all([startSuite({ seed: false }), startNotificationService()]);
    writeFileSync(path.join(suite.runDir, "firestore.indexes.json"), INDEXES_FILE);
    app = await launchApp();
    await waitFor(() => app.driver.execute('return "__TARNEL__" in window'), { what: "the bridge" });
    await app.driver.execute('localStorage.setItem("tarnel:showMissingIndexNotifications", "true")');
    await app.driver.execute("location.reload()");
  });
  after(async () => {
    await app?.close();
    await suite?.stop();
    notifications?.stop();
  });

  const exists = (selector) => app.driver.execute("return document.querySelector(arguments[0]) !== null", [selector]);
  const activePath = () =>
    app.driver.execute(`const state = JSON.parse(localStorage.getItem("tarnel:workspaceTabs:main") ?? "null");
      return state?.tabs.find((tab) => tab.id === state.activeTabId)?.path ?? null;`);
  const indexRows = () =>
    app.driver.execute(`return [...document.querySelectorAll('[data-testid="firestore-index-row"]')].map((row) =>
      row.querySelector('[data-testid="firestore-index-collection"]').textContent + ":" + row.dataset.status)`);

  async function firestore(pathAndQuery, body, method = "POST") {
    const answer = await fetch(emulatorUrl(suite, "firestore", pathAndQuery), { method, headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
    return { status: answer.status, text: await answer.text() };
  }

  it("advises, notifies, counts on the tray, opens both sections from it, and applies into the file", async () => {
    const { projectId } = suite;
    const base = `/v1/projects/${projectId}/databases/(default)/documents`;
    // Other suites on the machine are discovered too: make this suite's project current.
    const connectionId = `emu:${projectId}`;
    const current = () => app.driver.execute('return document.querySelector("[data-testid=project-switcher]")?.dataset.connectionId ?? null');
    await waitFor(async () => (await current()) !== null, { ...slow, what: "a current connection" });
    if ((await current()) !== connectionId) {
      await app.driver.click('[data-testid="nav-settings"]');
      const chip = `[data-testid="settings-emulator-chip-${suite.emulators.ui.port}"] button`;
      await waitFor(() => exists(chip), { ...slow, what: "this suite's chip" });
      await app.driver.click(chip);
      await waitFor(async () => (await current()) === connectionId, { ...slow, what: `the connection ${connectionId}` });
    }
    await waitFor(() => app.driver.execute('return document.querySelector("[data-testid=nav-firestore]")?.getAttribute("aria-disabled") !== "true"'), {
      what: "the Firestore entry to be enabled",
    });
    await app.driver.click("[data-testid=nav-firestore]");
    await app.waitForSelector("[data-testid=firestore-section-indexes]");
    await app.driver.click("[data-testid=firestore-section-indexes]");
    await app.waitForSelector("[data-testid=firestore-indexes-none]");

    // Two queries that need indexes: a composite one and a collection-group one.
    for (const [id, state, pop] of [["a", "CA", 1], ["b", "CA", 2]]) {
      assert.equal((await firestore(`${base}/cities?documentId=${id}`, { fields: { state: { stringValue: state }, pop: { integerValue: String(pop) } } })).status, 200);
    }
    const composite = { from: [{ collectionId: "cities" }], where: { fieldFilter: { field: { fieldPath: "state" }, op: "EQUAL", value: { stringValue: "CA" } } }, orderBy: [{ field: { fieldPath: "pop" }, direction: "DESCENDING" }] };
    const group = { from: [{ collectionId: "tags", allDescendants: true }], where: { fieldFilter: { field: { fieldPath: "name" }, op: "EQUAL", value: { stringValue: "x" } } } };
    for (const structuredQuery of [composite, group]) assert.equal((await firestore(`${base}:runQuery`, { structuredQuery })).status, 200);
    const askedAt = Date.now();

    await waitFor(async () => (await indexRows()).length === 2, { ...slow, what: "two pending entries" });
    assert.ok(Date.now() - askedAt >= 9000, "the check waits for the traffic to rest");
    assert.deepEqual((await indexRows()).sort(), ["cities:pending", "tags:pending"]);

    await waitFor(() => notifications.shown.length > 0, { ...slow, what: "the missing-index notification" });
    assert.deepEqual(notifications.shown, [{ app: "Tarnel", title: "2 missing Firestore indexes detected", body: `${connectionId} • Tarnel is still available from the system tray.` }]);

    // A denied write while the Requests section is not showing counts as unseen.
    const rules = "rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n    match /{document=**} {\n      allow read: if true;\n      allow write: if false;\n    }\n  }\n}\n";
    assert.equal((await firestore(`/emulator/v1/projects/${projectId}:securityRules`, { rules: { files: [{ name: "firestore.rules", content: rules }] } }, "PUT")).status, 200);
    assert.equal((await firestore(`${base}/locked?documentId=x`, { fields: {} })).status, 403);

    const pid = app.pid();
    const owner = await waitFor(() => trayOwner(pid), { ...slow, what: "the tray icon on the session bus" });
    await waitFor(() => {
      const { items, title } = trayModel(owner);
      const labels = items.map(([, label]) => label);
      return title === "Tarnel: 3 issues" && labels.includes("Firestore Indexes (2)...") && labels.includes("Firestore Requests (1)...");
    }, { ...slow, what: "the counts on the tray" });

    const click = (label) => {
      const [id] = trayModel(owner).items.find(([, l]) => l.startsWith(label));
      gdbus("--dest", owner, "--object-path", `${TRAY_PATH}/Menu`, "--method", "com.canonical.dbusmenu.Event", String(id), "clicked", "<0>", "0");
    };
    click("Firestore Requests");
    await waitFor(async () => (await activePath()) === "/firestore/(default)/requests", { what: "the Requests section" });
    await app.waitForSelector('[data-testid="firestore-request-row"][data-outcome="deny"]');
    // Seen now: the tray loses the request count.
    await waitFor(() => trayModel(owner).items.some(([, label]) => label === "Firestore Requests..."), { ...slow, what: "no unseen request" });
    click("Firestore Indexes");
    await waitFor(async () => (await activePath()) === "/firestore/(default)/indexes", { what: "the Indexes section" });

    // Apply the composite index: the file gets it in the exact serialisation.
    await app.waitForSelector("[data-testid=firestore-index-row]");
    await app.driver.execute(`[...document.querySelectorAll('[data-testid="firestore-index-row"]')]
      .find((row) => row.querySelector('[data-testid="firestore-index-collection"]').textContent === "cities")
      .querySelector('[data-testid="firestore-index-apply"]').click()`);
    await waitFor(async () => (await indexRows()).includes("cities:applied"), { what: "the entry applied" });
    assert.equal(
      readFileSync(path.join(suite.runDir, "firestore.indexes.json"), "utf8"),
      '{\n  "indexes": [\n    {\n      "collectionGroup": "cities",\n      "queryScope": "COLLECTION",\n      "fields": [\n        {\n          "fieldPath": "state",\n          "order": "ASCENDING"\n        },\n        {\n          "fieldPath": "pop",\n          "order": "DESCENDING"\n        }\n      ]\n    }\n  ],\n  "fieldOverrides": []\n}\n',
    );
    await waitFor(() => trayModel(owner).items.some(([, label]) => label === "Firestore Indexes (1)..."), { ...slow, what: "one pending index on the tray" });
    assert.equal(notifications.shown.length, 1, "a falling count sends nothing");

    // A file whose list is no list is refused with a toast naming it, and stays byte for byte.
    const malformed = '{ "indexes": {"keep": true}, "fieldOverrides": [] }';
    writeFileSync(path.join(suite.runDir, "firestore.indexes.json"), malformed);
    await app.driver.execute(`document.querySelector('[data-testid="firestore-index-row"][data-status="pending"] [data-testid="firestore-index-apply"]').click()`);
    await waitFor(() => app.driver.execute('return document.body.textContent.includes(\'The member "indexes" of the indexes file is not a list.\')'), { what: "the refusal's toast" });
    assert.ok(await app.driver.execute("return document.body.textContent.includes('Could not update indexes file')"));
    assert.equal(readFileSync(path.join(suite.runDir, "firestore.indexes.json"), "utf8"), malformed);
    assert.ok((await indexRows()).includes("tags:pending"));
  });
});
