// The Firestore data page of the built interface when its emulator cannot be reached: the load
// shows its error with Retry, Retry fails again while the emulator stays out of reach, the cached
// tree survives the failed loads, and Retry loads the data once the emulator answers again. The connection's Emulator UI keeps answering throughout, so the shell
// stays connected and only the Firestore requests of the page fail.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { OWNER_HEADERS, emulatorUrl, requestJson, toFirestoreFields } from "../harness/index.mjs";
import { openConnected, serveStatic, useBrowserAndEmulators, waitUntil } from "./fixture.mjs";

const distDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../dist");
const env = useBrowserAndEmulators();
let app;
after(async () => {
  await app?.close();
});

const writeDocument = (documentPath, data) =>
  requestJson(
    "PATCH",
    emulatorUrl(env.suite, "firestore", `/v1/projects/${env.suite.projectId}/databases/(default)/documents/${documentPath}`),
    { fields: toFirestoreFields(data, env.suite.projectId) },
    OWNER_HEADERS,
  );

test("a load that cannot reach the emulator shows the error with Retry, keeps the cached tree, and Retry loads the data once it answers", async () => {
  app = await serveStatic(distDir, { appRoutes: true });
  const page = await openConnected(env, app.origin, env.suite.emulators.ui.port);
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 15000 });
  await page.getByTestId("nav-firestore").click();
  await page.getByTestId("firestore-document-p-100").waitFor({ timeout: 15000 });

  // Every request to the Firestore emulator fails as a refused connection does.
  const firestorePort = String(env.suite.emulators.firestore.port);
  const refuse = (route) => route.abort("connectionrefused");
  const toFirestore = (url) => url.port === firestorePort;
  await page.route(toFirestore, refuse);
  await page.reload();
  const error = page.getByTestId("firestore-load-error");
  await error.waitFor({ timeout: 30000 });
  assert.match(await error.innerText(), /^Error: .+/);
  const retry = page.getByTestId("firestore-load-retry");
  assert.equal((await retry.innerText()).trim(), "Retry");

  // Retry while the emulator is still out of reach: the error again.
  let attempts = 0;
  await page.unroute(toFirestore, refuse);
  await page.route(toFirestore, (route) => {
    attempts++;
    return route.abort("connectionrefused");
  });
  await retry.click();
  await waitUntil(async () => attempts > 0 && (await error.isVisible()), () => ({ attempts }), 30000);
  assert.match(await error.innerText(), /^Error: .+/);

  // A document added meanwhile; the emulator answers again, but only once the cached tree has shown.
  await writeDocument("products/p-900", { title: "Added meanwhile" });
  let answer;
  const answering = new Promise((resolve) => (answer = resolve));
  await page.unrouteAll();
  await page.route(toFirestore, async (route) => {
    await answering;
    await route.continue().catch(() => {});
  });
  await retry.click();
  // The failed loads kept the cached tree: it shows at once, without the new document.
  await page.getByTestId("firestore-document-p-100").waitFor({ timeout: 30000 });
  assert.equal(await error.count(), 0);
  assert.equal(await page.getByTestId("firestore-document-p-900").count(), 0);
  answer();
  await page.getByTestId("firestore-document-p-900").waitFor({ timeout: 30000 });
  await page.unrouteAll({ behavior: "ignoreErrors" });
  await page.close();
});
