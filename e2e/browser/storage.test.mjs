// The Storage entry points of the built interface in Chromium, against an emulator suite whose
// Storage stand-in holds the seed: the sidebar, the "/storage" redirect and the command menu.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { openConnected, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const distDir = path.resolve(here, "../../dist");

const env = useBrowserAndEmulators();
let app;

before(async () => {
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir, { appRoutes: true });
});

// The browser keeps the connection for every later page of the file.
let connected = null;
function connectOnce() {
  connected ??= openConnected(env, app.origin, env.suite.emulators.ui.port).then(async (page) => {
    await storageOffered(page);
    await page.close();
  });
  return connected;
}
after(() => app?.close());

const pathnameOf = (page) => new URL(page.url()).pathname;

/** Waits until the sidebar's Storage entry is there and enabled. */
const storageOffered = (page) =>
  page.waitForFunction(
    () => {
      const entry = document.querySelector('[data-testid="nav-storage"]');
      return entry !== null && entry.getAttribute("aria-disabled") !== "true";
    },
    null,
    { timeout: 15000 },
  );

/** A page of the interface, with the stored tabs gone and the connection kept, at `pathname`. */
async function openAt(pathname) {
  await connectOnce();
  const page = await env.newPage();
  await page.goto(`${app.origin}/settings`);
  await page.evaluate(() => {
    for (const key of Object.keys(localStorage)) if (key.startsWith("tarnel:workspaceTabs:")) localStorage.removeItem(key);
  });
  await page.goto(`${app.origin}${pathname}`);
  return page;
}

/** Waits until the page's address (the active tab's path) is `pathname`. */
async function waitForPathname(page, pathname) {
  try {
    await page.waitForFunction((wanted) => window.location.pathname === wanted, pathname, { timeout: 15000 });
  } catch (err) {
    err.message += ` (the page is at ${pathnameOf(page)}: ${(await page.locator("main").textContent()).slice(0, 300)})`;
    throw err;
  }
}

test("the sidebar offers Storage on its default bucket, and /storage lands there", async () => {
  const bucketRoute = `/storage/${encodeURIComponent(env.suite.storage.defaultBucket)}`;
  const page = await openAt("/settings");
  await storageOffered(page);
  await page.getByTestId("nav-storage").click();
  await waitForPathname(page, bucketRoute);
  await page.close();

  const fresh = await openAt("/storage");
  await waitForPathname(fresh, bucketRoute);
  await fresh.close();
});

test("the command menu finds a seeded file by name and opens its route", async () => {
  const page = await openAt("/settings");
  await storageOffered(page);
  await page.getByTestId("command-menu-trigger").click();
  await page.getByTestId("command-menu-input").fill("summary");
  const item = page.getByTestId("command-item-storage-docs/archive/2023/summary.txt");
  await item.waitFor({ timeout: 15000 });
  assert.match(await item.textContent(), /docs \/ archive \/ 2023 \/ summary\.txt/);
  await item.click();
  // The route names a file: the page opens its folder with the file in the details drawer.
  const bucket = encodeURIComponent(env.suite.storage.defaultBucket);
  await waitForPathname(page, `/storage/${bucket}/docs/archive/2023`);
  const drawer = page.getByTestId("storage-file-drawer");
  await drawer.waitFor({ timeout: 15000 });
  assert.equal(await drawer.getByTestId("storage-drawer-name").textContent(), "summary.txt");
  await page.close();
});
