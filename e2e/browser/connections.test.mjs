// The web interface against a real emulator suite in Chromium, in plain-browser mode: it probes the
// Emulator UI's configuration, shows the connection, loses it when the suite stops and finds it
// again when the suite comes back; the connection layer's Firestore client reads the seed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { startSuite } from "../harness/index.mjs";
import { openConnected, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.resolve(here, "../..");
const distDir = path.join(repoRoot, "dist");

const env = useBrowserAndEmulators();
let app;
let clientPage;
let clientDir;

before(async () => {
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir);
  clientDir = mkdtempSync(path.join(os.tmpdir(), "tarnel-connections-page-"));
  await build({
    entryPoints: [path.join(here, "connections-client.mjs")],
    bundle: true,
    format: "esm",
    target: "es2022",
    outfile: path.join(clientDir, "client.js"),
    logLevel: "error",
    // One copy of the SDK: the one the web interface is built with.
    alias: { firebase: path.join(repoRoot, "node_modules/firebase") },
    define: Object.fromEntries(
      ["VITE_FIREBASE_CLI_CLIENT_ID", "VITE_FIREBASE_CLI_CLIENT_SECRET", "VITE_GOOGLE_OAUTH_TOKEN_URL", "VITE_FIREBASE_MANAGEMENT_API_URL"].map(
        (name) => [`import.meta.env.${name}`, '""'],
      ),
    ),
  });
  writeFileSync(
    path.join(clientDir, "index.html"),
    '<!doctype html><meta charset="utf-8"><p id="status">loading</p><script type="module" src="/client.js"></script>',
  );
  clientPage = await serveStatic(clientDir);
});

after(async () => {
  await app?.close();
  await clientPage?.close();
  if (clientDir) rmSync(clientDir, { recursive: true, force: true });
});

const connectByPort = (uiPort) => openConnected(env, app.origin, uiPort);

const statusDot = (page) => page.locator('[data-testid="project-switcher"] [data-testid="status-dot"]');

// The interface re-checks its emulator when the window becomes visible again.
const becomeVisible = (page) => page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));

test("the Firestore client of the current connection reads a seeded document", async () => {
  const page = await env.newPage();
  await page.goto(`${clientPage.origin}/`);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  const connection = await page.evaluate((port) => window.tarnelConnections.connectByPort(port), env.suite.emulators.ui.port);
  assert.equal(connection.connectionId, `emu:${env.suite.projectId}`);
  const product = await page.evaluate(() => window.tarnelConnections.readDocument("products/p-100"));
  assert.equal(product.title, "Notebook");
  assert.deepEqual(product.categories, ["paper", "office"]);
  await page.close();
});

test("connects by the Emulator UI port, shows the project, loses it when the suite stops and finds it again", async () => {
  const { projectId } = env.suite;
  const uiPort = env.suite.emulators.ui.port;
  const page = await connectByPort(uiPort);

  const switcher = page.getByTestId("project-switcher");
  await switcher.waitFor({ timeout: 15000 });
  assert.equal(await page.getByTestId("project-switcher-project").textContent(), projectId);
  assert.match(await switcher.textContent(), new RegExp(String(uiPort)));
  await page.waitForFunction(
    () => document.querySelector('[data-testid="project-switcher"] [data-testid="status-dot"]')?.dataset.status === "up",
    null,
    { timeout: 15000 },
  );
  // Connected: the Firestore entry of the sidebar is enabled by the emulator's configuration.
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true");

  await env.suite.stop();
  await becomeVisible(page);
  await page.getByText("Emulator disconnected").first().waitFor({ timeout: 15000 });
  assert.equal(await statusDot(page).getAttribute("data-status"), "down");
  assert.equal(await page.getByTestId("project-switcher-project").textContent(), projectId, "the connection stays current");
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") === "true");

  env.suite = await startSuite({ projectId, uiPort });
  await becomeVisible(page);
  await page.waitForFunction(
    () => document.querySelector('[data-testid="project-switcher"] [data-testid="status-dot"]')?.dataset.status === "up",
    null,
    { timeout: 15000 },
  );
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true");
  assert.equal(await page.getByTestId("project-switcher-project").textContent(), projectId);
  await page.close();
});
