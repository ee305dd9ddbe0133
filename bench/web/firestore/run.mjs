// Firestore local query benchmark in Chromium: 100,000 generated documents,
// the page's search filter and a filter-and-sort query, time to the first
// visible page of 50 rows beside sorting the whole filtered list.
//   node bench/web/firestore/run.mjs
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { build } from "vite";

const here = fileURLToPath(new URL(".", import.meta.url));
const outDir = mkdtempSync(join(tmpdir(), "tarnel-firestore-bench-"));

await build({ root: here, configFile: false, logLevel: "warn", build: { outDir, emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 5000 } });

const types = { ".html": "text/html", ".js": "text/javascript" };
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

const userDataDir = mkdtempSync(join(tmpdir(), "tarnel-chromium-"));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});

try {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  const r = await page.evaluate(() => window.benchRun());
  const ms = (n) => `${n.toFixed(1).padStart(7)} ms`;
  console.log(`Firestore local query over ${r.documents.toLocaleString("en")} documents: search "berlin", age >= 30, sorted by name; first 50 rows (median of 5)`);
  console.log(`  visible page, cold (filter, search, top 50)   ${ms(r.visibleCold)}   goal <= 20 ms`);
  console.log(`  same page by a full sort (reference)          ${ms(r.fullSortPage)}   ratio ${(r.fullSortPage / r.visibleCold).toFixed(1)}x`);
  console.log(`  visible page again (re-render, cached)        ${ms(r.visibleWarm)}`);
  console.log(`  visible page after one document changed       ${ms(r.visibleAfterOneChange)}`);
  console.log(`  visible page for a new term (texts ready)     ${ms(r.visibleNextTerm)}`);
  console.log(`  visible page without search, cold (query only) ${ms(r.visibleNoSearch)}`);
  console.log(`  pages equal to the full sort                  ${r.samePage}`);
  console.log(`Saving the cache (${r.documents.toLocaleString("en")} documents)`);
  console.log(`  serialise, first save                         ${ms(r.saveCold)}`);
  console.log(`  serialise after one document changed         ${ms(r.saveAfterOneChange)}`);
  console.log(`  JSON text of the saved cache                  ${ms(r.jsonOfSavedCache)}`);
} finally {
  await browser.close();
  server.close();
  rmSync(outDir, { recursive: true, force: true });
  rmSync(userDataDir, { recursive: true, force: true });
}
