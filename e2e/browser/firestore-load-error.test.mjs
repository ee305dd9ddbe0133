// The Firestore data page of the built interface when its emulator cannot be reached: the load
// shows its error with Retry, Retry fails again while the emulator stays out of reach, and loads the
// data once it answers again. The connection's Emulator UI keeps answering throughout, so the shell
// stays connected and only the Firestore requests of the page fail.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openConnected, serveStatic, useBrowserAndEmulators, waitUntil } from "./fixture.mjs";

const distDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../dist");
const env = useBrowserAndEmulators();
let app;
after(async () => {
  await app?.close();
});

test("a load that cannot reach the emulator shows the error with Retry, and Retry loads the data once it answers", async () => {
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

  await page.unrouteAll();
  await retry.click();
  await page.getByTestId("firestore-document-p-100").waitFor({ timeout: 30000 });
  await error.waitFor({ state: "detached" });
  await page.close();
});
