// Auth users benchmark in Chromium: 10,000 users made in the Auth emulator through
// accounts:batchCreate, then the built web interface's users page: the time to its first rows from
// the emulator with the users cache empty (goal ≤ 1 s) and from the cache (goal ≤ 100 ms), the time
// of each keystroke of a local search (goal ≤ 20 ms), and the frame times of a scroll from the top
// of the table to its bottom.
//   npm run build && node bench/web/auth-users/run.mjs [--users 10000] [--endpoints-file FILE]
// With --endpoints-file the suite written there by `node e2e/harness/cli.mjs start` is used.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { OWNER_HEADERS, emulatorUrl, requestJson, startSuite } from "../../../e2e/harness/index.mjs";
import { launchChromium, serveStatic } from "../../../e2e/browser/fixture.mjs";

const { values } = parseArgs({
  options: { users: { type: "string", default: "10000" }, "endpoints-file": { type: "string" }, runs: { type: "string", default: "3" } },
});
const USERS = Number(values.users);
const RUNS = Number(values.runs);
const distDir = fileURLToPath(new URL("../../../dist", import.meta.url));
if (!existsSync(`${distDir}/index.html`)) throw new Error("the web interface is not built: run `npm run build` first");

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (n) => `${n.toFixed(1)} ms`;

const suite = values["endpoints-file"] ? JSON.parse(readFileSync(values["endpoints-file"], "utf8")) : await startSuite({ seed: false });
const authApi = (operation) => emulatorUrl(suite, "auth", `/identitytoolkit.googleapis.com/v1/projects/${suite.projectId}/${operation}`);

// The emulator takes at most 1,000 users a batch.
async function seedUsers() {
  const started = performance.now();
  for (let first = 0; first < USERS; first += 1000) {
    const users = [];
    for (let i = first; i < Math.min(USERS, first + 1000); i++) {
      const n = String(i).padStart(5, "0");
      users.push({
        localId: `bench-${n}`,
        email: `user-${n}@bench.example`,
        displayName: `Bench User ${n}`,
        emailVerified: i % 3 === 0,
        createdAt: String(1_700_000_000_000 + i * 60_000),
        providerUserInfo: i % 4 === 0 ? [{ providerId: "google.com", rawId: `g-${n}`, email: `user-${n}@bench.example` }] : undefined,
      });
    }
    await requestJson("POST", authApi("accounts:batchCreate"), { users }, OWNER_HEADERS, 60_000);
  }
  return performance.now() - started;
}

// Runs before the interface's scripts: notes when the first user row is in the document. With
// `emptyCache` the users cache (the native store's stand-in in local storage) is dropped first.
function watchFirstRow(emptyCache) {
  if (emptyCache) {
    const key = "tarnel:nativeStoreFallbackKey";
    const saved = JSON.parse(localStorage.getItem(key) ?? "{}");
    delete saved.authUsersByProject;
    localStorage.setItem(key, JSON.stringify(saved));
  }
  const observer = new MutationObserver(() => {
    if (document.querySelector('[data-testid="auth-user-row"]')) {
      window.benchFirstRowMs = performance.now();
      observer.disconnect();
    }
  });
  observer.observe(document, { childList: true, subtree: true });
}

const browser = await launchChromium();
const app = await serveStatic(distDir, { appRoutes: true });
try {
  const seedMs = values["endpoints-file"] ? 0 : await seedUsers();
  const { context } = browser;
  await context.newPage().then((p) => p.setViewportSize({ width: 1280, height: 800 }).then(() => p.close()));

  // Once: the emulator becomes the connection and the window's tab opens the users page.
  const setup = await context.newPage();
  await setup.goto(`${app.origin}/`);
  await setup.locator("#emulator-port").fill(String(suite.emulators.ui.port));
  await setup.getByTestId("settings-add-emulator").click();
  await setup.getByTestId(`settings-emulator-chip-${suite.emulators.ui.port}`).locator("button").first().click();
  await setup.waitForFunction(() => document.querySelector('[data-testid="nav-auth"]')?.getAttribute("aria-disabled") !== "true");
  await setup.getByTestId("nav-auth").click();
  await setup.locator('[data-testid="auth-user-row"]').first().waitFor({ timeout: 60_000 });
  await setup.close();

  async function firstRow(emptyCache) {
    const page = await context.newPage();
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.addInitScript(watchFirstRow, emptyCache);
    await page.goto(`${app.origin}/`);
    await page.waitForFunction(() => window.benchFirstRowMs !== undefined, null, { timeout: 60_000 });
    const timing = await page.evaluate(() => {
      const listing = performance.getEntriesByType("resource").filter((e) => e.name.includes("accounts:batchGet"));
      return {
        firstRow: window.benchFirstRowMs,
        listingStart: listing[0]?.startTime,
        listingEnd: listing.length ? Math.max(...listing.map((e) => e.responseEnd)) : undefined,
        pages: listing.length,
      };
    });
    return { page, timing };
  }

  const fromEmulator = [];
  let page;
  for (let run = 0; run < RUNS; run++) {
    const empty = await firstRow(true);
    fromEmulator.push(empty.timing);
    if (run < RUNS - 1) await empty.page.close();
    else page = empty.page;
  }
  await page.waitForFunction(
    (pages) => performance.getEntriesByType("resource").filter((e) => e.name.includes("accounts:batchGet")).length >= pages,
    Math.ceil(USERS / 1000),
    { timeout: 60_000 },
  );
  await page.waitForTimeout(500);

  // From the cache: the page left and opened again, its rows drawn from the users held in memory.
  // (A plain browser keeps store.json's stand-in in local storage, which cannot hold 10,000 users;
  // the desktop shell's store.json can.)
  const fromCache = [];
  for (let run = 0; run < RUNS; run++) {
    await page.getByTestId("nav-settings").click();
    await page.locator("#emulator-port").waitFor();
    fromCache.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const started = performance.now();
            const observer = new MutationObserver(() => {
              if (!document.querySelector('[data-testid="auth-user-row"]')) return;
              observer.disconnect();
              resolve(performance.now() - started);
            });
            observer.observe(document, { childList: true, subtree: true });
            document.querySelector('[data-testid="nav-auth"]').click();
          }),
      ),
    );
  }

  // Local search, one keystroke at a time, each timed from the input event to the rows it leaves.
  await page.getByTestId("filter-toggle-button").click();
  await page.getByTestId("filter-input").waitFor();
  const keystrokes = await page.evaluate(async (texts) => {
    const input = document.querySelector('[data-testid="filter-input"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    const out = [];
    for (const text of texts) {
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const started = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      // React renders an input event's update before the event's task ends; the next task sees the rows.
      await new Promise((r) => setTimeout(r, 0));
      const rows = [...document.querySelectorAll('[data-testid="auth-user-row"]')];
      out.push({ text, ms: performance.now() - started, rows: rows.length, first: rows[0]?.dataset.uid ?? "" });
    }
    return out;
  }, ["u", "us", "use", "user", "user-", "user-0", "user-09", "user-099", "user-0999", "-user-0", "google.com", ""]);

  // Scroll frames over the whole list, one even step a frame.
  await page.waitForTimeout(300);
  const frames = await page.evaluate(
    (steps) =>
      new Promise((resolve) => {
        let scroller = document.querySelector('[aria-label="Auth users table"]').parentElement;
        while (!["auto", "scroll"].includes(getComputedStyle(scroller).overflowY)) scroller = scroller.parentElement;
        const distance = scroller.scrollHeight - scroller.clientHeight;
        const deltas = [];
        let step = 0;
        let last = 0;
        const tick = (now) => {
          if (last !== 0) deltas.push(now - last);
          last = now;
          if (step > steps) return resolve({ deltas, distance, rowsInDom: document.querySelectorAll('[data-testid="auth-user-row"]').length });
          scroller.scrollTop = (distance * step) / steps;
          step++;
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }),
    300,
  );
  await page.close();

  const firstRowMedian = (list) => median(list.map((t) => t.firstRow));
  console.log(`Auth users, ${USERS} users in the Auth emulator (Chromium, the built interface; median of ${RUNS} runs)`);
  if (seedMs) console.log(`seeded through accounts:batchCreate in ${ms(seedMs)}`);
  const e = fromEmulator.at(-1);
  console.log(
    `first rows from the emulator, cache empty: ${ms(firstRowMedian(fromEmulator))} after the page's start, ` +
      `${ms(median(fromEmulator.map((t) => t.firstRow - t.listingStart)))} after the listing began (goal ≤ 1000 ms); ` +
      `${e.pages} of ${Math.ceil(USERS / 1000)} pages in by then`,
  );
  console.log(`first rows from the cache (the users page opened again): ${ms(median(fromCache))} from the click (goal ≤ 100 ms)`);
  console.log("keystroke      rows drawn  first row      time   (goal ≤ 20 ms)");
  for (const k of keystrokes) {
    console.log(`${JSON.stringify(k.text).padEnd(14)} ${String(k.rows).padStart(10)}  ${k.first.padEnd(12)} ${k.ms.toFixed(2).padStart(7)}`);
  }
  const worst = Math.max(...keystrokes.map((k) => k.ms));
  console.log(`worst keystroke ${ms(worst)}: ${worst <= 20 ? "within" : "OVER"} the goal of 20 ms`);
  console.log(
    `scroll top to bottom (${frames.distance} px, ${frames.rowsInDom} rows in the document): frame median ${ms(median(frames.deltas))}, ` +
      `worst ${ms(Math.max(...frames.deltas))} over ${frames.deltas.length} frames (16.7 ms is one frame at 60 Hz)`,
  );
} finally {
  await app.close();
  await browser.close();
  if (!values["endpoints-file"]) await suite.stop();
}
