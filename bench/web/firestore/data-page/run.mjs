// The Firestore data page of the built interface (dist/) in Chromium, against a fresh emulator
// suite holding one collection of 100,000 documents: the database mirrored by the page to its
// first painted rows beside a plain REST runQuery read (the floor), with the page's longest task
// meanwhile; the collection painted again from the cache after a route change; the visible page
// after a filter-and-sort query; frame times of a scroll through all rows in the list and in the
// table, with the main thread's work in each frame; and the time of a write from outside while the
// page holds the mirror, after it left, and after ten more visits. Printed beside the goals.
//   npm run build && node bench/web/firestore/data-page/run.mjs [--documents 100000] [--profile DIR] [--dist DIR]
// --dist serves another build of the interface than dist/, to compare two builds turn about.
// --profile writes a CPU profile and a performance trace of each traced scroll to DIR (both open in the
// DevTools Performance panel) and prints the functions with the most self time and the main thread's
// time by trace event; `npx vite build --minify false` keeps the functions' names.
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { launchChromium, serveStatic } from "../../../../e2e/browser/fixture.mjs";
import { OWNER_HEADERS, emulatorUrl, requestJson, startSuite } from "../../../../e2e/harness/index.mjs";
import { seedPeople } from "../people-seed.mjs";
import { FRAME_WORK_CATEGORIES, busyPerFrame, describeWork, traced } from "../../frame-work.mjs";

const { values } = parseArgs({ options: { documents: { type: "string", default: "100000" }, profile: { type: "string" }, dist: { type: "string" } } });
const DOCUMENTS = Number(values.documents);
const dist = values.dist ?? fileURLToPath(new URL("../../../../dist", import.meta.url));
if (!existsSync(`${dist}/index.html`)) throw new Error("the web interface is not built: run `npm run build` first");

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const worst = (xs) => Math.max(...xs);
const ms = (n) => `${n.toFixed(1).padStart(8)} ms`;
// An idle frame at 60 Hz measures 16.7 ms: the share of frames above it shows what the median hides.
const frames = ({ times, bottom }) =>
  `median ${ms(median(times))}, over 16.7 ms ${((100 * times.filter((t) => t > 16.7).length) / times.length).toFixed(0).padStart(3)}%, worst ${ms(worst(times))}${bottom ? "" : " (bottom not reached)"}`;
const line = (what, value, goal) => console.log(`${what.padEnd(58)} ${value}${goal ? `   (goal ${goal})` : ""}`);
const step = (what) => process.env.BENCH_TRACE && console.error(`.. ${what}`);

async function outsideWrites(suite, count = 11) {
  const url = emulatorUrl(suite, "firestore", `/v1/projects/${suite.projectId}/databases/(default)/documents/bench/outside`);
  const times = [];
  for (let i = 0; i < count; i++) {
    const started = performance.now();
    await requestJson("PATCH", url, { fields: { i: { integerValue: String(i) } } }, OWNER_HEADERS, 120_000);
    times.push(performance.now() - started);
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  return `median ${ms(median(times))}, worst ${ms(worst(times))}`;
}

// In the page: runs `act`, then answers the milliseconds until a frame shows a row matching `selector`.
const TIME_TO_ROWS = `async ([act, selector]) => {
  const start = performance.now();
  await (0, eval)(act)();
  for (;;) {
    await new Promise((r) => requestAnimationFrame(r));
    if (document.querySelector(selector)) return performance.now() - start;
    if (performance.now() - start > 120000) throw new Error("no rows for " + selector);
  }
}`;

// In the page: scrolls the element from top to bottom over `frames` frames; answers each frame's time.
const SCROLL_FRAMES = `async ([selector, frames]) => {
  const element = document.querySelector(selector);
  element.scrollTop = 0;
  await new Promise((r) => requestAnimationFrame(r));
  const times = [];
  let last = performance.now();
  for (let i = 1; i <= frames; i++) {
    element.scrollTop = ((element.scrollHeight - element.clientHeight) * i) / frames;
    await new Promise((r) => requestAnimationFrame(r));
    const now = performance.now();
    times.push(now - last);
    last = now;
  }
  return { times, bottom: element.scrollTop + element.clientHeight >= element.scrollHeight - 2 };
}`;

// Self time per function of a CPU profile, the largest first.
function topSelfTimes(profile, count = 25) {
  const byNode = new Map(profile.nodes.map((node) => [node.id, node]));
  const self = new Map();
  profile.samples.forEach((id, i) => {
    const { functionName, url, lineNumber, columnNumber } = byNode.get(id).callFrame;
    const name = `${functionName || "(anonymous)"} ${url.split("/").pop()}:${lineNumber + 1}:${columnNumber + 1}`;
    self.set(name, (self.get(name) ?? 0) + profile.timeDeltas[i] / 1000);
  });
  const total = [...self.values()].reduce((a, b) => a + b, 0);
  return [...self].sort((a, b) => b[1] - a[1]).slice(0, count).map(([name, time]) => `  ${ms(time)} ${((100 * time) / total).toFixed(1).padStart(5)}%  ${name}`).join("\n");
}

// The renderer main thread's time by trace event name (nested events count in each of theirs).
function mainThreadTimes(events) {
  const main = events.find((event) => event.name === "thread_name" && event.args?.name === "CrRendererMain");
  const time = new Map();
  for (const event of events) {
    if (event.ph !== "X" || !main || event.pid !== main.pid || event.tid !== main.tid) continue;
    time.set(event.name, (time.get(event.name) ?? 0) + event.dur / 1000);
  }
  return [...time].sort((a, b) => b[1] - a[1]).slice(0, 15).map(([name, total]) => `  ${ms(total)}  ${name}`).join("\n");
}

// Scrolls once as the user sees it (frame intervals), then once under the tracer for each frame's main
// thread time; with --profile, that second pass also runs the CPU profiler and is written to DIR.
async function scroll(page, selector, name) {
  const run = () => page.evaluate(`(${SCROLL_FRAMES})([${JSON.stringify(selector)}, 300])`);
  const result = await run();
  const categories = values.profile ? "devtools.timeline,disabled-by-default-devtools.timeline,blink,cc" : FRAME_WORK_CATEGORIES;
  const { events, cpu } = await traced(page, run, categories, Boolean(values.profile));
  result.busy = busyPerFrame(events);
  if (!values.profile) return result;
  mkdirSync(values.profile, { recursive: true });
  writeFileSync(`${values.profile}/${name}.cpuprofile`, JSON.stringify(cpu));
  writeFileSync(`${values.profile}/${name}.trace.json`, JSON.stringify({ traceEvents: events }));
  console.log(`${name} scroll, self time by function:\n${topSelfTimes(cpu)}`);
  console.log(`${name} scroll, main thread by trace event:\n${mainThreadTimes(events)}`);
  return result;
}

const suite = await startSuite({ seed: false });
const app = await serveStatic(dist, { appRoutes: true });
const chromium = await launchChromium();
try {
  step("seeding");
  await seedPeople(suite, DOCUMENTS, { aside: true });
  const root = `projects/${suite.projectId}/databases/(default)/documents`;
  const floorStart = performance.now();
  const all = await requestJson("POST", emulatorUrl(suite, "firestore", `/v1/${root}:runQuery`), { structuredQuery: { from: [{ collectionId: "people" }] } }, OWNER_HEADERS, 300_000);
  const floor = performance.now() - floorStart;
  if (all.filter((entry) => entry.document).length !== DOCUMENTS) throw new Error("the floor read is incomplete");
  line(`${DOCUMENTS} documents: plain REST runQuery read (the floor)`, ms(floor));
  line("write from outside, no page", await outsideWrites(suite));

  const page = await chromium.context.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await page.goto(`${app.origin}/`);
  await page.locator("#emulator-port").fill(String(suite.emulators.ui.port));
  await page.getByTestId("settings-add-emulator").click();
  await page.getByTestId(`settings-emulator-chip-${suite.emulators.ui.port}`).locator("button").first().click();
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 60000 });

  step("mirroring");
  // The first visit mirrors the database and opens the first collection's first document; the
  // page's long tasks meanwhile are noted as they end.
  await page.evaluate(() => {
    window.__longestTask = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.__longestTask = Math.max(window.__longestTask, entry.duration);
    }).observe({ type: "longtask" });
  });
  const mirrored = await page.evaluate(`(${TIME_TO_ROWS})(['() => document.querySelector("[data-testid=nav-firestore]").click()', '[data-firestore-document-id="d000000"]'])`);
  line("mirror on the page, nav click to painted rows", ms(mirrored), `1.5 x floor = ${(1.5 * floor).toFixed(0)} ms`);
  line("  the page's longest task meanwhile", ms(await page.evaluate(() => window.__longestTask)));
  await page.waitForFunction(() => document.querySelectorAll('[data-testid^="firestore-document-"][role="option"]').length > 0);
  line("write from outside, mirror live", await outsideWrites(suite), "50 ms");

  step("first paint from the cache");
  const paints = [];
  for (let i = 0; i < 5; i++) {
    await page.getByTestId("firestore-collection-aside").click();
    await page.getByTestId("firestore-document-list-aside").waitFor();
    paints.push(await page.evaluate(`(${TIME_TO_ROWS})(['() => document.querySelector("[data-testid=firestore-collection-people]").click()', '[data-testid="firestore-document-list-people"] [data-firestore-document-id]'])`));
  }
  line("collection from the cache, route change to painted rows", `median ${ms(median(paints))}, worst ${ms(worst(paints))}`, "100 ms");

  step("query");
  const queries = [];
  for (let i = 0; i < 5; i++) {
    const state = { people: { filters: [{ field: "age", op: ">=", value: String(10 + i), type: "number" }], sorts: [{ field: "score", direction: i % 2 ? "ascending" : "descending" }], limit: null } };
    const act = `() => { const key = "tarnel:firestoreCollectionFilters"; const text = ${JSON.stringify(JSON.stringify(state))}; localStorage.setItem(key, text); window.dispatchEvent(new StorageEvent("storage", { key, newValue: text, storageArea: localStorage })); }`;
    queries.push(await page.evaluate(`(${TIME_TO_ROWS})([${JSON.stringify(act)}, '[data-testid="firestore-document-list-people"] [aria-label*=" "][data-firestore-document-id]'])`));
    // Back to no query before the next.
    await page.evaluate(() => {
      const key = "tarnel:firestoreCollectionFilters";
      localStorage.setItem(key, "{}");
      window.dispatchEvent(new StorageEvent("storage", { key, newValue: "{}", storageArea: localStorage }));
    });
    await page.waitForFunction(() => !document.querySelector('[data-testid="firestore-document-list-people"] [aria-label*=" "][data-firestore-document-id]'));
  }
  line("filter-and-sort query, change to the visible page", `median ${ms(median(queries))}, worst ${ms(worst(queries))}`, "20 ms");

  step("scrolling the list");
  const list = await scroll(page, '[data-testid="firestore-document-list-people"] .overflow-auto', "list");
  line(`list scroll through ${DOCUMENTS} rows, frame`, frames(list), "16 ms median");
  line("  the main thread's work in each of its frames (traced)", describeWork(list.busy), "16 ms median");

  step("scrolling the table");
  await page.getByTestId("firestore-view-mode-table").click();
  await page.locator('[data-testid="firestore-document-table-people"] tbody tr[data-firestore-document-id]').first().waitFor({ timeout: 60000 });
  const tableFrames = await scroll(page, '[data-testid="firestore-document-table-people"] .overflow-auto', "table");
  line(`table scroll through ${DOCUMENTS} rows, frame`, frames(tableFrames), "16 ms median");
  line("  the main thread's work in each of its frames (traced)", describeWork(tableFrames.busy), "16 ms median");
  await page.getByTestId("firestore-view-mode-tree").click();

  step("leaving");
  await page.getByTestId("nav-settings").click();
  await page.getByTestId("firestore-data-page").waitFor({ state: "detached" });
  line("write from outside, after the page left", await outsideWrites(suite), "50 ms");
  for (let i = 0; i < 10; i++) {
    await page.getByTestId("nav-firestore").click();
    await page.locator('[data-testid="firestore-document-list-people"] [data-firestore-document-id]').first().waitFor({ timeout: 120000 });
    await page.getByTestId("nav-settings").click();
    await page.getByTestId("firestore-data-page").waitFor({ state: "detached" });
  }
  line("write from outside, after ten more visits", await outsideWrites(suite), "50 ms");
  console.log("Loading by collection reads with collection-group listeners delivers nothing at 10,000 documents and above: see node bench/web/firestore/mirror/run.mjs.");
} finally {
  await chromium.close();
  await app.close();
  await suite.stop();
}
