// Data table benchmark in Chromium: the virtualised body with 100,000 rows next
// to every row rendered (capped at 5,000). Prints time to first paint and the
// frame times of a scroll from top to bottom.
//   node bench/web/data-table/run.mjs
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { chromium } from "playwright-core";
import { build } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), "tarnel-table-bench-"));
const FRAMES = 300;
const RUNS = 3;

await build({
  root: here,
  configFile: false,
  logLevel: "warn",
  plugins: [react(), tailwindcss()],
  build: { outDir, emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 5000 },
});

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((req, res) => {
  const path = new URL(req.url, "http://x").pathname;
  try {
    const body = readFileSync(join(outDir, path === "/" ? "index.html" : path));
    res.writeHead(200, { "Content-Type": types[extname(path) || ".html"] ?? "application/octet-stream" }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const base = `http://127.0.0.1:${server.address().port}/`;

const userDataDir = mkdtempSync(join(tmpdir(), "tarnel-chromium-"));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  viewport: { width: 1100, height: 700 },
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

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
  await browser.close();
  server.close();
  rmSync(outDir, { recursive: true, force: true });
  rmSync(userDataDir, { recursive: true, force: true });
}
