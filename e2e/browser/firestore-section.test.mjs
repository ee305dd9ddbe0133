// The Firestore section of the built interface in Chromium, connected to a real emulator suite:
// /firestore lands on the data route, the section tabs switch sections, and a database id holding
// "%", "#" and "?" is connected, opened and read back from its route after a reload; a tab stored at
// "/firestore" then lands on that database's data route.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { activeTabPath, openConnected, reopenActiveTabAt, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const distDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../dist");
const env = useBrowserAndEmulators();
let app;

after(async () => {
  await app?.close();
});

const activePath = activeTabPath;

async function waitForPath(page, expected) {
  const until = Date.now() + 15000;
  while ((await activePath(page)) !== expected) {
    if (Date.now() > until) assert.fail(`expected ${expected}, still at ${await activePath(page)}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

test("the section lands on the data route, switches by its tabs and keeps an odd database id", async () => {
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir, { appRoutes: true });
  const page = await openConnected(env, app.origin, env.suite.emulators.ui.port);
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 15000 });

  await page.getByTestId("nav-firestore").click();
  await waitForPath(page, "/firestore/(default)/data");
  await page.getByTestId("firestore-section-header").waitFor();

  await page.getByTestId("firestore-section-requests").click();
  await waitForPath(page, "/firestore/(default)/requests");
  await page.getByTestId("firestore-section-indexes").click();
  await waitForPath(page, "/firestore/(default)/indexes");
  await page.getByTestId("firestore-section-data").click();
  await waitForPath(page, "/firestore/(default)/data");

  const odd = "r%2F#1?x";
  await page.getByTestId("firestore-database-selector").click();
  await page.getByTestId("firestore-connect-database").click();
  await page.getByTestId("firestore-connect-database-input").fill(odd);
  await page.getByTestId("firestore-connect-database-input").press("Enter");
  await waitForPath(page, `/firestore/${encodeURIComponent(odd)}/data`);
  const name = page.getByTestId("firestore-database-name");
  await name.filter({ hasText: odd }).waitFor();

  // The stored route reads back the same id in a fresh load, and the other sections keep it.
  await page.reload();
  await name.filter({ hasText: odd }).waitFor({ timeout: 15000 });
  await page.getByTestId("firestore-section-indexes").click();
  await waitForPath(page, `/firestore/${encodeURIComponent(odd)}/indexes`);
  await name.filter({ hasText: odd }).waitFor();
  const selected = await page.evaluate(() => JSON.parse(localStorage.getItem("tarnel:firestoreSelectedDatabaseByProject") ?? "{}"));
  assert.deepEqual(Object.values(selected), [odd]);

  // A tab stored at "/firestore" (where forgetting the last database leads) lands on the selected database's data route.
  await reopenActiveTabAt(page, "/firestore");
  await waitForPath(page, `/firestore/${encodeURIComponent(odd)}/data`);
  await name.filter({ hasText: odd }).waitFor({ timeout: 15000 });
  await page.close();
});
