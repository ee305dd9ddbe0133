// Data table benchmark in Chromium: the virtualised body with 100,000 rows next
// to every row rendered (capped at 5,000). Prints time to first paint and the
// frame times of a scroll from top to bottom.
//   node bench/web/data-table/run.mjs
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { buildServeAndLaunch } from "../page-bench.mjs";

const here = fileURLToPath(new URL(".", import.meta.url));
const FRAMES = 300;
const RUNS = 3;

const bench = await buildServeAndLaunch(here, { plugins: [react(), tailwindcss()], viewport: { width: 1100, height: 700 } });
const { base, browser } = bench;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function measure(mode, rows) {
  const paints = [];
  const medians = [];
  const worsts = [];
  const domRows = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.newPage();
    await page.goto(`${base}?mode=${mode}&rows=${rows}`);
    await page.waitForFunction(() => window.benchFirstPaintMs !== undefined, null, { timeout: 120_000 });
    paints.push(await page.evaluate(() => window.benchFirstPaintMs));
    domRows.push(await page.evaluate(() => document.querySelectorAll("tbody tr").length));
    const deltas = await page.evaluate((frames) => window.benchScroll(frames), FRAMES);
    medians.push(median(deltas));
    worsts.push(Math.max(...deltas));
    await page.close();
  }
  return { mode, rows, firstPaint: median(paints), frameMedian: median(medians), frameWorst: median(worsts), domRows: median(domRows) };
}

try {
  const virtual = await measure("virtual", 100_000);
  const plain = await measure("plain", 5_000);
  const fmt = (n) => n.toFixed(1).padStart(8);
  console.log(`data table, ${FRAMES} scroll frames top to bottom, median of ${RUNS} runs (ms)`);
  console.log("body                     rows   in DOM  first paint  frame median  frame worst");
  for (const r of [virtual, plain]) {
    const name = r.mode === "virtual" ? "virtualised" : "all rows rendered";
    console.log(`${name.padEnd(20)} ${String(r.rows).padStart(8)} ${String(r.domRows).padStart(8)} ${fmt(r.firstPaint)}     ${fmt(r.frameMedian)}      ${fmt(r.frameWorst)}`);
  }
  console.log(`first paint: virtualised 100,000 rows takes ${(virtual.firstPaint / plain.firstPaint).toFixed(2)}x the time of 5,000 rows rendered whole`);
  console.log(`worst frame: virtualised ${(virtual.frameWorst / plain.frameWorst).toFixed(2)}x of rendered whole`);
} finally {
  await bench.close();
}
