// Storage benchmark in Chromium: a folder of 10,000 objects on the Storage stand-in, listed through
// the web interface's client (every page followed), then a whole-bucket search, keystroke by
// keystroke, filtered from the bucket listed once. Printed beside the goal of 20 ms a keystroke and
// beside the reference of listing the whole bucket again for every new text.
//   node bench/web/storage-search/run.mjs [--objects 10000]
import { fileURLToPath } from "node:url";
import { parseArgs } from "node:util";
import { startStorageStandIn } from "../../../e2e/harness/storage-stand-in.mjs";
import { buildServeAndLaunch } from "../page-bench.mjs";

const { values } = parseArgs({ options: { objects: { type: "string", default: "10000" } } });
const OBJECTS = Number(values.objects);
const GOAL_MS = 20;

const bench = await buildServeAndLaunch(fileURLToPath(new URL(".", import.meta.url)));
const standIn = await startStorageStandIn({ projectId: "demo-bench" });
standIn.addObjects(standIn.defaultBucket, "big/", OBJECTS);

try {
  const page = await bench.browser.newPage();
  await page.goto(bench.base);
  await page.waitForFunction(() => document.title === "ready");
  const r = await page.evaluate((input) => window.runStorageBench(input), {
    host: standIn.host,
    port: standIn.port,
    projectId: standIn.projectId,
    bucket: standIn.defaultBucket,
    folder: "big",
    keystrokes: ["f", "fi", "fil", "file", "file-", "file-0", "file-09", "file-099", "file-0999", "readme"],
    repeats: 20,
    refetches: 3,
  });
  const ms = (n) => `${n.toFixed(2)} ms`;
  console.log(`Storage, ${OBJECTS} objects in one folder (stand-in on loopback, Chromium)`);
  console.log(`folder listing: ${r.levelCount} entries (${OBJECTS} expected) in ${ms(r.levelMs)}; first page shown after ${ms(r.firstPageMs)}`);
  console.log(`whole bucket listed once: ${r.corpusCount} files in ${ms(r.corpusMs)}`);
  console.log("keystroke     found   first   median    worst   (goal ≤ 20 ms)");
  for (const k of r.perKeystroke) {
    console.log(`${k.text.padEnd(12)} ${String(k.found).padStart(6)} ${k.first.toFixed(2).padStart(7)} ${k.median.toFixed(2).padStart(8)} ${k.worst.toFixed(2).padStart(8)}`);
  }
  const worst = Math.max(...r.perKeystroke.map((k) => k.worst));
  const refetch = [...r.refetchTimes].sort((a, b) => a - b)[Math.floor(r.refetchTimes.length / 2)];
  console.log(`worst keystroke ${ms(worst)} against the goal of ${GOAL_MS} ms: ${worst <= GOAL_MS ? "within" : "OVER"} (${(worst / GOAL_MS).toFixed(2)}x of the goal)`);
  console.log(`reference, the bucket listed again for each new text: median ${ms(refetch)} a keystroke, ${(refetch / worst).toFixed(0)}x the local filter's worst`);
  if (r.levelCount !== OBJECTS) process.exitCode = 1;
} finally {
  await bench.close();
  await standIn.close();
}
