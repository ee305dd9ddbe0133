// The browser end-to-end fixture: Debian's Chromium through playwright-core, a fresh user-data
// folder per browser, pages served on loopback, and an emulator suite handed to the tests.
//
//   import { test } from "node:test";
//   import { useBrowserAndEmulators } from "./fixture.mjs";
//   const env = useBrowserAndEmulators();          // registers before/after hooks
//   test("…", async () => {
//     const page = await env.newPage();
//     env.suite.emulators.firestore.port;          // endpoints of the running suite
//   });
import { before, after } from "node:test";
import { copyFileSync, existsSync, mkdtempSync, rmSync, readFileSync, statSync } from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { chromium } from "playwright-core";
import { startSuite, HarnessError } from "../harness/index.mjs";

export const CHROMIUM_PATH = process.env.TARNEL_CHROMIUM_PATH || "/usr/bin/chromium";
export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

/** Chromium with a fresh user-data folder; `close()` ends it and removes the folder. */
export async function launchChromium() {
  if (!existsSync(CHROMIUM_PATH)) {
    throw new HarnessError(`Chromium is not installed at ${CHROMIUM_PATH} (Debian package chromium): run \`bash e2e/setup.sh\``);
  }
  const userDataDir = mkdtempSync(path.join(os.tmpdir(), "tarnel-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: CHROMIUM_PATH,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    context,
    userDataDir,
    async close() {
      await context.close().catch(() => {});
      rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

const MIME = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".map": "application/json; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/**
 * Serves a folder on a free loopback port; "/" is index.html. With `appRoutes`, a path that names
 * no file is answered with index.html, as the desktop host answers the application's own routes.
 */
export async function serveStatic(root, { appRoutes = false } = {}) {
  const server = http.createServer((req, res) => {
    const { pathname } = new URL(req.url, "http://static");
    let file = path.join(root, path.normalize(decodeURIComponent(pathname === "/" ? "/index.html" : pathname)));
    if (appRoutes && !(existsSync(file) && statSync(file).isFile())) file = path.join(root, "index.html");
    if (!file.startsWith(root + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404, { "Content-Type": "text/plain" });
      res.end("Not found");
      return;
    }
    res.writeHead(200, { "Content-Type": MIME[path.extname(file)] ?? "application/octet-stream", "Cache-Control": "no-store" });
    res.end(readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

const PAGES_DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), "pages");

/**
 * Bundles the test pages (pages/*-page.mjs with the Firebase web SDK) into a fresh folder with
 * pages/index.html, and serves it on loopback. `close()` stops the server and removes the folder.
 */
export async function serveTestPages() {
  const outDir = mkdtempSync(path.join(os.tmpdir(), "tarnel-pages-"));
  await build({
    entryPoints: [path.join(PAGES_DIR, "firestore-page.mjs")],
    bundle: true,
    format: "esm",
    target: "es2022",
    outdir: outDir,
    logLevel: "error",
  });
  copyFileSync(path.join(PAGES_DIR, "index.html"), path.join(outDir, "index.html"));
  const server = await serveStatic(outDir);
  return {
    origin: server.origin,
    async close() {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}

/**
 * Registers before/after hooks that start an emulator suite and a Chromium side by side, and
 * answers a handle whose members are filled once `before` has run.
 * @param {Parameters<typeof startSuite>[0]} [suiteOptions]
 */
export function useBrowserAndEmulators(suiteOptions = {}) {
  const handle = {
    /** @type {Awaited<ReturnType<typeof startSuite>>} */
    suite: null,
    browser: null,
    async newPage() {
      return handle.browser.context.newPage();
    },
    /** Node runs root-level hooks side by side: a file's own `before` waits here for the suite and Chromium. */
    async ready(timeoutMs = 240_000) {
      const deadline = Date.now() + timeoutMs;
      while (!(handle.suite && handle.browser)) {
        if (Date.now() > deadline) throw new Error("the emulator suite and Chromium did not start");
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
    },
  };
  before(async () => {
    const [suite, browser] = await Promise.allSettled([startSuite(suiteOptions), launchChromium()]);
    handle.suite = suite.value ?? null;
    handle.browser = browser.value ?? null;
    if (suite.status === "rejected" || browser.status === "rejected") {
      await handle.suite?.stop();
      await handle.browser?.close();
      throw suite.reason ?? browser.reason;
    }
  });
  after(async () => {
    await Promise.all([handle.browser?.close(), handle.suite?.stop()]);
  });
  return handle;
}

/**
 * Opens the built interface at `origin` with nothing stored, adds the Emulator UI port on the
 * settings page (where every route leads without a connection) and switches to it.
 */
export async function openConnected(env, origin, uiPort) {
  const page = await env.newPage();
  await page.goto(`${origin}/`);
  const field = page.locator("#emulator-port");
  await field.waitFor({ timeout: 15000 });
  await field.fill(String(uiPort));
  await page.getByTestId("settings-add-emulator").click();
  const chip = page.getByTestId(`settings-emulator-chip-${uiPort}`);
  await chip.waitFor({ timeout: 15000 });
  await chip.locator("button").first().click();
  return page;
}
