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
import { copyFileSync, existsSync, mkdtempSync, rmSync, readFileSync, statSync, writeFileSync } from "node:fs";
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

/** Serves a folder made for one run; `close()` stops the server and removes the folder. */
async function serveTemporaryFolder(outDir) {
  const server = await serveStatic(outDir);
  return {
    origin: server.origin,
    async close() {
      await server.close();
      rmSync(outDir, { recursive: true, force: true });
    },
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
  return serveTemporaryFolder(outDir);
}

const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

/**
 * Bundles a page around application components (a .tsx entry that sets #status to "ready") with
 * one copy of the Firebase SDK, and serves it on loopback. `close()` stops it and removes the folder.
 * @param {string} entry
 * @param {{ plugins?: import("esbuild").Plugin[] }} [options]
 */
export async function serveComponentPage(entry, { plugins = [] } = {}) {
  const outDir = mkdtempSync(path.join(os.tmpdir(), "tarnel-component-page-"));
  await build({
    entryPoints: [entry],
    bundle: true,
    format: "esm",
    target: "es2022",
    jsx: "automatic",
    outfile: path.join(outDir, "page.js"),
    logLevel: "error",
    define: { "import.meta.env": "{}", "process.env.NODE_ENV": '"development"' },
    plugins,
    // One copy of the SDK: the page's own imports and the web code's resolve to the application's.
    alias: { firebase: path.join(REPO_ROOT, "node_modules/firebase"), "@firebase": path.join(REPO_ROOT, "node_modules/@firebase") },
  });
  writeFileSync(
    path.join(outDir, "index.html"),
    '<!doctype html><meta charset="utf-8"><p id="status">loading</p><div id="root"></div><script type="module" src="/page.js"></script>',
  );
  return serveTemporaryFolder(outDir);
}

/** Polls `check` every 100 ms; fails naming what `describe` answers when the time is up. */
export async function waitUntil(check, describe, timeoutMs = 15000) {
  const until = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > until) throw new Error(`timed out; last seen ${JSON.stringify(await describe())}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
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

const TABS_KEY = "tarnel:workspaceTabs:main";

/** The path of the built interface's active workspace tab, as the window stores it. */
export function activeTabPath(page) {
  return page.evaluate((key) => {
    const state = JSON.parse(localStorage.getItem(key) ?? "null");
    return state?.tabs.find((tab) => tab.id === state.activeTabId)?.path ?? null;
  }, TABS_KEY);
}

/** Stores `tabPath` as the active tab's path and reloads: the window reopens that tab there. */
export async function reopenActiveTabAt(page, tabPath) {
  await page.evaluate(
    ([key, next]) => {
      const state = JSON.parse(localStorage.getItem(key));
      state.tabs = state.tabs.map((tab) => (tab.id === state.activeTabId ? { ...tab, path: next } : tab));
      localStorage.setItem(key, JSON.stringify(state));
    },
    [TABS_KEY, tabPath],
  );
  await page.reload();
}
