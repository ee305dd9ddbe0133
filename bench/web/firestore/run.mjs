// Firestore local query benchmark in Chromium: 100,000 generated documents,
// the page's search filter and a filter-and-sort query, time to the first
// visible page of 50 rows beside sorting the whole filtered list, and the
// cost of preparing a save of that cache. The first term is typed as on the
// page: over a tree prepared while idle, whose collection shows its query.
//   node bench/web/firestore/run.mjs
import { fileURLToPath } from "node:url";
import { buildServeAndLaunch } from "../page-bench.mjs";

const GOAL_MS = 20;
const bench = await buildServeAndLaunch(fileURLToPath(new URL(".", import.meta.url)));

try {
  const page = await bench.browser.newPage();
  await page.goto(bench.base);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready");
  const r = await page.evaluate(() => window.benchRun());
  const ms = (n) => `${n.median.toFixed(1).padStart(7)} ms (best ${n.best.toFixed(1)} ms)`;
  console.log(`Firestore local query over ${r.documents.toLocaleString("en")} documents: search "berlin", age >= 30, sorted by name; first 50 rows (median and best of 5)`);
  console.log(`  visible page for a first term, tree prepared   ${ms(r.visiblePrepared)}   goal <= ${GOAL_MS} ms`);
  console.log(`    preparing the tree while idle (once per tree) ${ms(r.prepareIdle)}`);
  console.log(`    its longest idle slice (8 ms slices)          ${ms(r.longestWarmStep)}`);
  console.log(`    the collection shown with its query before    ${ms(r.visibleShown)}`);
  console.log(`    first term when the query has not run yet     ${ms(r.visiblePreparedNotShown)}`);
  console.log(`  visible page, nothing prepared (search texts made on the spot)  ${ms(r.visibleCold)}`);
  console.log(`  same page by a full sort (reference)           ${ms(r.fullSortPage)}   ratio ${(r.fullSortPage.median / r.visiblePrepared.median).toFixed(1)}x`);
  console.log(`  visible page again (re-render, cached)         ${ms(r.visibleWarm)}`);
  console.log(`  visible page after one document changed        ${ms(r.visibleAfterOneChange)}`);
  console.log(`    the change itself (the tree's copy-on-write)  ${ms(r.editTree)}`);
  console.log(`  visible page for a new term (texts ready)      ${ms(r.visibleNextTerm)}`);
  console.log(`  visible page without search, cold (query only) ${ms(r.visibleNoSearch)}   goal <= ${GOAL_MS} ms`);
  console.log(`    the same, collection laid out and columns made while idle ${ms(r.visibleNoSearchPrepared)}`);
  console.log(`    making the columns while idle (once per collection)       ${ms(r.prepareColumns)}`);
  console.log(`  pages equal to the full sort                   ${r.samePage}`);
  console.log(`Saving the cache (${r.documents.toLocaleString("en")} documents)`);
  console.log(`  serialise, first save                          ${ms(r.saveCold)}`);
  console.log(`  serialise after one document changed           ${ms(r.saveAfterOneChange)}`);
  console.log(`  JSON text of the saved cache                   ${ms(r.jsonOfSavedCache)}`);
} finally {
  await bench.close();
}
