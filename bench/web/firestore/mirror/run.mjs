// Firestore emulator mirror benchmark in Chromium, a fresh emulator suite per scenario: the whole
// database read by the application's mirror, checked complete, beside a plain REST runQuery read of
// the same data (the floor); the time a write takes while the mirror is live and after it stops;
// (at 10k also after ten pages holding the mirror were opened and closed); then collection reads
// with collection-group listeners, with a time-out, and the write time they leave.
//   node bench/web/firestore/mirror/run.mjs [--only 10k]
import { fileURLToPath } from "node:url";
import { OWNER_HEADERS, emulatorUrl, requestJson, startSuite } from "../../../../e2e/harness/index.mjs";
import { buildServeAndLaunch } from "../../page-bench.mjs";

const GOAL_RATIO = 1.5;
const GOAL_WRITE_MS = 50;
const PART_TIMEOUT_MS = 60_000;
const SCENARIOS = [
  { name: "10k", collections: 1, perCollection: 10_000, cycles: 10 },
  { name: "50k", collections: 1, perCollection: 50_000 },
  { name: "100k", collections: 1, perCollection: 100_000 },
  { name: "100k over 100 collections", collections: 100, perCollection: 1_000 },
];
const only = process.argv.includes("--only") ? process.argv[process.argv.indexOf("--only") + 1] : null;

const here = fileURLToPath(new URL(".", import.meta.url));
const seams = fileURLToPath(new URL("../../../../e2e/browser/seams/", import.meta.url));
const seamPlugin = {
  name: "seams",
  enforce: "pre",
  resolveId(source) {
    if (source.endsWith("/connections/firebase-clients")) return `${seams}firebase-clients.mjs`;
    if (source.endsWith("/journal-files")) return `${seams}journal-files.mjs`;
    return null;
  },
};

function fields(i) {
  return {
    name: { stringValue: `Person ${i.toString(36)}` },
    age: { integerValue: String(i % 90) },
    score: { doubleValue: (i % 1000) / 10 + 0.5 },
    active: { booleanValue: i % 3 === 0 },
    createdAt: { timestampValue: new Date(1_600_000_000_000 + i * 1000).toISOString() },
    tags: { arrayValue: { values: [{ stringValue: "a" }, { stringValue: `t${i % 7}` }] } },
    address: { mapValue: { fields: { city: { stringValue: ["Berlin", "Lisbon", "Oslo"][i % 3] }, zip: { stringValue: String(10000 + (i % 89999)) } } } },
  };
}

async function seed(suite, { collections, perCollection }) {
  const root = `projects/${suite.projectId}/databases/(default)/documents`;
  const url = emulatorUrl(suite, "firestore", `/v1/${root}:commit`);
  const batches = [];
  for (let c = 0; c < collections; c++) {
    const collection = collections === 1 ? "people" : `c${String(c).padStart(3, "0")}`;
    for (let i = 0; i < perCollection; i += 500) {
      const writes = [];
      for (let j = i; j < Math.min(perCollection, i + 500); j++) writes.push({ update: { name: `${root}/${collection}/d${String(j).padStart(6, "0")}`, fields: fields(j) } });
      batches.push(writes);
    }
  }
  let next = 0;
  await Promise.all(Array.from({ length: 4 }, async () => {
    while (next < batches.length) await requestJson("POST", url, { writes: batches[next++] }, OWNER_HEADERS, 120_000);
  }));
  return collections * perCollection;
}

/** Median and worst of REST writes from outside the page, one at a time, spaced out. */
async function restWrites(suite, count = 15) {
  const root = `projects/${suite.projectId}/databases/(default)/documents`;
  const times = [];
  for (let i = 0; i < count; i++) {
    const started = performance.now();
    await requestJson("PATCH", emulatorUrl(suite, "firestore", `/v1/${root}/bench/outside`), { fields: { i: { integerValue: String(i) } } }, OWNER_HEADERS, 120_000);
    times.push(performance.now() - started);
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  return summary(times);
}

async function pageWrites(page, count = 15) {
  // The first write opens the page's write channel.
  await page.evaluate(() => window.bench.sdkWrite("bench/inside", -1));
  const times = [];
  for (let i = 0; i < count; i++) {
    times.push(await page.evaluate((n) => window.bench.sdkWrite("bench/inside", n), i));
    await new Promise((resolve) => setTimeout(resolve, 150));
  }
  return summary(times);
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], max: sorted[sorted.length - 1] };
}

const ms = (n) => `${n.toFixed(0).padStart(7)} ms`;
const writes = (w) => `median ${ms(w.median)}, worst ${ms(w.max)}`;

const bench = await buildServeAndLaunch(here, { plugins: [seamPlugin] });
try {
  for (const scenario of SCENARIOS) {
    if (only && scenario.name !== only) continue;
    const suite = await startSuite({ seed: false });
    try {
      const total = await seed(suite, scenario);
      const baseline = await restWrites(suite);
      const target = { projectId: suite.projectId, host: suite.emulators.firestore.host, port: suite.emulators.firestore.port };
      const page = await bench.browser.newPage();
      await page.goto(bench.base);
      await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
      await page.evaluate((t) => window.bench.connect(t), target);
      // Each read once to warm the emulator, then the second timed.
      await page.evaluate(() => window.bench.floorOneQuery());
      const single = await page.evaluate(() => window.bench.floorOneQuery());
      const floor = await page.evaluate(() => window.bench.floor());
      const mirror = await page.evaluate(() => window.bench.mirror());
      console.log(`${scenario.name}: ${total.toLocaleString("en")} documents in ${scenario.collections} collection(s)`);
      console.log(`  a write before any read (reference)        ${writes(baseline)}`);
      console.log(`  floor: one REST runQuery, parsed           ${ms(single.ms)}  (${single.documents.toLocaleString("en")} documents)`);
      console.log(`  same read in the mirror's pages, parsed    ${ms(floor.ms)}`);
      console.log(`  mirror into the cache tree                 ${ms(mirror.ms)}  ratio ${(mirror.ms / single.ms).toFixed(2)}x the floor, goal <= ${GOAL_RATIO}x; complete: ${mirror.documents === single.documents && single.documents >= total}`);
      const live = await page.evaluate(() => window.bench.startLive(["people", "d000001"]));
      console.log(`  the data page's load (mirror kept live)    ${ms(live.ms)}  (${live.documents.toLocaleString("en")} documents${live.error ? `, error ${live.error}` : ""})`);
      console.log(`  a write while the mirror is live: outside  ${writes(await restWrites(suite))}  goal <= ${GOAL_WRITE_MS} ms`);
      console.log(`                                   the page  ${writes(await pageWrites(page))}`);
      await page.evaluate(() => window.bench.stop());
      await page.close();
      console.log(`  a write after the page closed              ${writes(await restWrites(suite))}`);
      if (scenario.cycles) {
        for (let i = 0; i < scenario.cycles; i++) {
          const cycle = await bench.browser.newPage();
          await cycle.goto(bench.base);
          await cycle.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
          await cycle.evaluate((t) => window.bench.connect(t), target);
          await cycle.evaluate(() => window.bench.startLive(["people", "d000001"]));
          await cycle.close();
        }
        console.log(`  after ${scenario.cycles} pages holding the mirror closed   ${writes(await restWrites(suite))}  goal <= ${GOAL_WRITE_MS} ms`);
      }

      const partPage = await bench.browser.newPage();
      await partPage.goto(bench.base);
      await partPage.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
      await partPage.evaluate((t) => window.bench.connect(t), target);
      const reads = await partPage.evaluate((timeout) => window.bench.collectionReads(timeout), PART_TIMEOUT_MS);
      console.log(`  collection reads + group listeners         ${ms(reads.ms)}  ${reads.documents.toLocaleString("en")} documents${reads.timedOut ? `, timed out at ${PART_TIMEOUT_MS / 1000} s` : ""}`);
      console.log(`  a write with those listeners: outside      ${writes(await restWrites(suite, 8))}`);
      await partPage.close();
    } finally {
      await suite.stop();
    }
  }
} finally {
  await bench.close();
}
