// The Requests section of the built interface in Chromium against a real Firestore emulator whose
// rules, loaded through its rules endpoint, deny writes under one collection: evaluations arrive
// live on its rules stream, a denied write shows its request data and the lines that denied it,
// the filters and Clear narrow and empty the list, and unseen failures count on the section tab.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { emulatorUrl } from "../harness/index.mjs";
import { openConnected, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const distDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../dist");
const env = useBrowserAndEmulators({ seed: false });
let app;

after(async () => {
  await app?.close();
});

const RULES = `rules_version = '2';
service cloud.firestore {
  match /databases/{database}/documents {
    match /open/{id} {
      allow read, write: if true;
    }
    match /locked/{id} {
      allow read: if true;
      allow write: if request.resource.data.n > 100;
    }
  }
}
`;

async function loadRules() {
  const { projectId } = env.suite;
  const answer = await fetch(emulatorUrl(env.suite, "firestore", `/emulator/v1/projects/${projectId}:securityRules`), {
    method: "PUT",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ rules: { files: [{ name: "firestore.rules", content: RULES }] } }),
  });
  assert.equal(answer.status, 200, await answer.text());
}

// A create through the REST interface without credentials, so the rules decide.
async function create(collection, id, n) {
  const { projectId } = env.suite;
  const url = emulatorUrl(env.suite, "firestore", `/v1/projects/${projectId}/databases/(default)/documents/${collection}?documentId=${id}`);
  const answer = await fetch(url, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify({ fields: { n: { integerValue: String(n) } } }) });
  return answer.status;
}

const rowsOf = (page) =>
  page.$$eval('[data-testid="firestore-request-row"]', (rows) =>
    rows.map((row) => [row.dataset.outcome, row.querySelector('[data-testid="firestore-request-method"]').textContent, row.querySelector('[data-testid="firestore-request-path"]').textContent]),
  );

async function waitForRows(page, predicate, what) {
  const until = Date.now() + 20000;
  let rows = [];
  while (Date.now() < until) {
    rows = await rowsOf(page);
    if (predicate(rows)) return rows;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.fail(`${what}; rows: ${JSON.stringify(rows)}`);
}

async function choose(page, menu, option) {
  await page.getByTestId(menu).click();
  await page.getByTestId(`${menu}-option-${option}`).click();
  await page.waitForFunction(([id, value]) => document.querySelector(`[data-testid="${id}"]`)?.dataset.filterValue === value, [menu, option]);
}

test("denied writes show with their request data and rule lines; filters, Clear and the count work", async () => {
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir, { appRoutes: true });
  await loadRules();
  const page = await openConnected(env, app.origin, env.suite.emulators.ui.port);
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 15000 });
  await page.getByTestId("nav-firestore").click();
  await page.getByTestId("firestore-section-requests").click();
  await page.getByTestId("firestore-requests-page").waitFor();

  assert.equal(await create("open", "a", 1), 200);
  assert.equal(await create("locked", "x1", 7), 403);
  const lockedPath = "/databases/(default)/documents/locked/x1";
  await waitForRows(page, (rows) => rows.some(([outcome, , p]) => outcome === "deny" && p === lockedPath) && rows.some(([o]) => o === "allow"), "an allowed and a denied write");
  const [denied] = (await rowsOf(page)).filter(([, , p]) => p === lockedPath);
  assert.deepEqual(denied, ["deny", "create", lockedPath]);

  // The denied row's details: the request's data as plain values, no empty auth, the deciding line red.
  await page.locator('[data-testid="firestore-request-row"][data-outcome="deny"]').first().getByTestId("firestore-request-path").click();
  await page.getByTestId("firestore-request-details").waitFor();
  assert.equal(await page.getByTestId("firestore-request-section-request.auth").count(), 0);
  await page.getByTestId("firestore-request-section-request.resource-toggle").click();
  const resource = page.getByTestId("firestore-request-section-request.resource-text");
  await resource.getByText('"n": 7').waitFor();
  const rules = page.getByTestId("firestore-request-rules-text");
  await rules.locator(".cm-line-danger").first().waitFor();
  const denying = await rules.locator(".cm-line-danger").allTextContents();
  assert.deepEqual(denying, ["      allow write: if request.resource.data.n > 100;"]);

  // Filters narrow the list, Reset brings it back, Clear empties it.
  await choose(page, "firestore-requests-outcome", "error");
  await waitForRows(page, (rows) => rows.length > 0 && rows.every(([o]) => o === "deny" || o === "error"), "only failures");
  await choose(page, "firestore-requests-outcome", "allow");
  await waitForRows(page, (rows) => rows.length > 0 && rows.every(([o]) => o === "allow" || o === "admin"), "only allowed requests");
  await page.getByTestId("firestore-requests-reset").click();
  await waitForRows(page, (rows) => rows.some(([o]) => o === "deny") && rows.some(([o]) => o === "allow"), "every request again");
  await choose(page, "firestore-requests-method", "create");
  await waitForRows(page, (rows) => rows.length > 0 && rows.every(([, m]) => m === "create"), "only creates");
  await page.getByTestId("firestore-requests-reset").click();
  await page.getByTestId("firestore-requests-clear").click();
  await page.getByTestId("firestore-requests-none").waitFor();

  // Failures made while another section shows stay unseen and are counted on the Requests tab.
  await page.getByTestId("firestore-section-data").click();
  await page.getByTestId("firestore-requests-page").waitFor({ state: "detached" });
  for (let i = 0; i < 100; i++) assert.equal(await create("locked", `y${i}`, i), 403);
  const badge = page.getByTestId("firestore-section-badge-requests");
  await badge.filter({ hasText: "99+" }).waitFor({ timeout: 20000 });
  await page.getByTestId("firestore-section-requests").click();
  await badge.waitFor({ state: "detached" });
  await page.close();
});
