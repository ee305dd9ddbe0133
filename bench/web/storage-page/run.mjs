// The Storage page in Chromium, through the built interface (dist/), against the Storage stand-in
// holding one folder of 10,000 objects: time from opening the folder to its first rows, the same
// when returning to the folder already listed, the whole-bucket search per keystroke once listed,
// and the frame times of a scroll through the folder. Printed beside the goals.
//   npm run build && node bench/web/storage-page/run.mjs [--objects 10000] [--dist DIR] [--trace]
// --dist serves another build of the interface than dist/, to compare two builds turn about.
// --trace types the search again under the tracer and prints what the main thread did in each keystroke.
import { existsSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { launchChromium, serveStatic } from "../../../e2e/browser/fixture.mjs";
import { serveStorageOnlyConfig, startStorageStandIn } from "../../../e2e/harness/storage-stand-in.mjs";
import { traced, workBetweenMarks } from "../frame-work.mjs";

const { values } = parseArgs({ options: { objects: { type: "string", default: "10000" }, dist: { type: "string" }, trace: { type: "boolean" } } });
const OBJECTS = Number(values.objects);
const dist = values.dist ?? fileURLToPath(new URL("../../../dist", import.meta.url));
if (!existsSync(`${dist}/index.html`)) throw new Error("the web interface is not built: run `npm run build` first");

const standIn = await startStorageStandIn({ projectId: "demo-page-bench" });
standIn.addObjects(standIn.defaultBucket, "big/", OBJECTS);
const config = await serveStorageOnlyConfig(standIn);
const app = await serveStatic(dist, { appRoutes: true });
const chromium = await launchChromium();

// Runs in the page: clicks an element, then answers the milliseconds until `ready()` holds in a frame.
const CLICK_AND_TIME = `async ([selector, wanted]) => {
  const start = performance.now();
  document.querySelector(selector).click();
  for (;;) {
    await new Promise((r) => requestAnimationFrame(r));
    const rows = [...document.querySelectorAll("tr[data-storage-path]")].map((r) => r.getAttribute("data-storage-path"));
    if (rows.some((p) => p.startsWith(wanted))) return performance.now() - start;
    if (performance.now() - start > 30000) throw new Error("no rows of " + wanted);
  }
}`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];
const ms = (n) => `${n.toFixed(1)} ms`;
const step = (what) => process.env.BENCH_TRACE && console.error(`.. ${what}`);

try {
  const page = await chromium.context.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.goto(`${app.origin}/`);
  await page.locator("#emulator-port").fill(String(config.port));
  await page.getByTestId("settings-add-emulator").click();
  await page.getByTestId(`settings-emulator-chip-${config.port}`).locator("button").first().click();
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-storage"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 30000 });
  await page.getByTestId("nav-storage").click();
  await page.locator('tr[data-storage-path="big/"]').waitFor({ timeout: 30000 });

  const openBig = () => page.evaluate(`(${CLICK_AND_TIME})(['tr[data-storage-path="big/"] [data-testid="storage-row-name"]', "big/file-"])`);
  const backToRoot = async () => {
    await page.locator("[data-root]").click();
    await page.locator('tr[data-storage-path="big/"]').waitFor();
  };
  // The machine's floor: frames of the same page with nothing to draw.
  const idleFrames = await page.evaluate(async () => {
    const times = [];
    let last = performance.now();
    for (let i = 0; i < 120; i++) {
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      times.push(now - last);
      last = now;
    }
    return times;
  });
  step("connected");
  const first = await openBig();
  step("folder opened");
  // The whole folder is listed: its last object can be reached by scrolling to the end.
  const scrollBox = await page.evaluateHandle(() =>
    [...document.querySelectorAll('[data-testid="storage-table-container"] *')].find((el) => ["auto", "scroll"].includes(getComputedStyle(el).overflowY)),
  );
  await page.waitForFunction(
    ([box, last]) => {
      box.scrollTop = box.scrollHeight;
      return document.querySelector(`tr[data-storage-path="${last}"]`) !== null;
    },
    [scrollBox, `big/file-${String(OBJECTS - 1).padStart(5, "0")}.txt`],
    { timeout: 60000, polling: 200 },
  );
  await page.evaluate((box) => (box.scrollTop = 0), scrollBox);

  step("listed whole");
  const returns = [];
  for (let i = 0; i < 5; i++) {
    await backToRoot();
    returns.push(await openBig());
  }

  step("returns timed");
  // Scroll frames: one step of a tenth of the view a frame, from the top to the bottom.
  const frames = await page.evaluate(async (box) => {
    box.scrollTop = 0;
    await new Promise((r) => requestAnimationFrame(r));
    const times = [];
    let last = performance.now();
    while (box.scrollTop + box.clientHeight < box.scrollHeight - 1) {
      box.scrollTop += Math.max(40, box.clientHeight / 10);
      await new Promise((r) => requestAnimationFrame(r));
      const now = performance.now();
      times.push(now - last);
      last = now;
    }
    return times;
  }, scrollBox);

  // The search: the first text lists the bucket once; each later keystroke filters locally.
  await page.getByTestId("filter-toggle-button").click();
  // Each text changes the rows in view, so the page's answer to it can be seen.
  const keystrokes = ["9", "99", "999", "9999", "file-0", "file-01", "file-012", "file-0123", "txt", "readme"];
  const typed = async (text) =>
    page.evaluate(async (value) => {
      const input = document.querySelector('[data-testid="filter-input"]');
      const before = [...document.querySelectorAll("tr[data-storage-path]")].map((r) => r.getAttribute("data-storage-path")).join("|");
      performance.mark(`typed ${value}`);
      const start = performance.now();
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(input, value);
      input.dispatchEvent(new Event("input", { bubbles: true }));
      const term = value.trim().toLowerCase();
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        const rows = [...document.querySelectorAll("tr[data-storage-path]")].map((r) => r.getAttribute("data-storage-path"));
        const settled = rows.length > 0 && rows.every((p) => p.toLowerCase().includes(term)) && rows.join("|") !== before;
        if (settled) {
          performance.mark(`rows of ${value}`);
          return performance.now() - start;
        }
        if (performance.now() - start > 30000) throw new Error(`the rows never showed the search for ${value}`);
      }
    }, text);
  step("scrolled");
  const firstSearch = await typed("big");
  const perKey = [];
  for (const text of keystrokes) perKey.push({ text, ms: await typed(text) });

  console.log(`Storage page, ${OBJECTS} objects in one folder (stand-in on loopback, built interface in Chromium)`);
  console.log(`idle frames of the page (the machine's floor for every figure below): median ${ms(median(idleFrames))}, worst ${ms(Math.max(...idleFrames))}`);
  console.log(`first rows of the folder from the stand-in: ${ms(first)} (goal ≤ 1000 ms: ${first <= 1000 ? "within" : "OVER"})`);
  console.log(`first rows when returning to the listed folder: median ${ms(median(returns))}, worst ${ms(Math.max(...returns))} of ${returns.length} (goal ≤ 100 ms: ${Math.max(...returns) <= 100 ? "within" : "OVER"})`);
  console.log(`search, first text (the bucket listed once): ${ms(firstSearch)}`);
  console.log("keystroke      to rows   (goal ≤ 20 ms once listed; the time includes React's render and one frame)");
  for (const k of perKey) console.log(`${k.text.padEnd(12)} ${k.ms.toFixed(1).padStart(8)}`);
  const worstKey = Math.max(...perKey.map((k) => k.ms));
  console.log(`worst keystroke ${ms(worstKey)}: ${worstKey <= 20 ? "within" : "OVER"} the goal of 20 ms`);
  if (values.trace) {
    // The same texts again, from the same start; a text's rows are the same as in the first pass.
    await typed("big");
    const { events } = await traced(page, async () => {
      for (const { text } of perKey) await typed(text);
    }, "devtools.timeline,disabled-by-default-devtools.timeline,blink.user_timing");
    console.log("traced again: keystroke, to rows, then the main thread's time in it by work (waiting: idle until the frame, or descheduled)");
    for (const { text } of perKey) {
      const work = workBetweenMarks(events, `typed ${text}`, `rows of ${text}`);
      if (work) console.log(`${text.padEnd(12)} ${work.total.toFixed(1).padStart(8)}   ${Object.entries(work).slice(1).map(([kind, time]) => `${kind} ${time.toFixed(1)}`).join(", ")}`);
    }
  }
  console.log(`scroll, ${frames.length} frames top to bottom: median ${ms(median(frames))}, 95th percentile ${ms(pct(frames, 0.95))}, worst ${ms(Math.max(...frames))} (a 60 Hz frame is 16.7 ms)`);
} finally {
  await chromium.close();
  await app.close();
  await config.close();
  await standIn.close();
}
