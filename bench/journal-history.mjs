#!/usr/bin/env node
// The mutation history page in the real executable with a full journal: 30 day files of 1,000
// lines each (30,000 changes over several projects of both connection kinds).
//
//   xvfb-run -a dbus-run-session -- node bench/journal-history.mjs [--runs 7] [--days 30] [--lines 1000]
//
// Prints, as medians over the runs, the time from opening the page (the menu's event, sent
// through the bridge as the host sends it) to its first drawn row: the row is in the DOM and two
// animation frames have passed, so it has been painted. Beside it, the reference: reading the
// same journal through the same bridge alone (the reader the page calls, bundled from its source),
// and opening the page on an empty journal to its empty-state text. Prints numbers only.
import { mkdirSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { parseArgs } from "node:util";
import { fileURLToPath } from "node:url";
import { launchApp } from "../e2e/desktop/lib/app.mjs";

const { values } = parseArgs({
  options: {
    runs: { type: "string", default: "7" },
    days: { type: "string", default: "30" },
    lines: { type: "string", default: "1000" },
  },
});
const runs = Number(values.runs);
const days = Number(values.days);
const linesPerDay = Number(values.lines);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
// The bundler the end-to-end tests install (bash e2e/setup.sh).
const { build } = createRequire(path.join(repoRoot, "e2e/package.json"))("esbuild");

const twoDigits = (n) => String(n).padStart(2, "0");
const localDate = (d) => `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())}`;

// One file a day, the days spread over three emulator projects and one live project; Firestore
// and Auth changes of every kind, with payloads of a few fields each.
function writeJournal(dataFolder) {
  const projects = [["emu", "demo-shop"], ["emu", "demo-blog"], ["emu", "demo-chat"], ["live", "prod-shop"]];
  const ops = ["create", "update", "set", "delete"];
  let bytes = 0;
  for (let day = 0; day < days; day++) {
    const date = new Date();
    date.setDate(date.getDate() - day);
    const [kind, projectId] = projects[day % projects.length];
    let text = "";
    for (let i = 0; i < linesPerDay; i++) {
      const op = ops[i % ops.length];
      const service = i % 5 === 0 ? "auth" : "firestore";
      const moment = new Date(date);
      moment.setHours(0, 0, 0, 0);
      moment.setSeconds(Math.floor((i * 86_399) / linesPerDay));
      const entry = {
        connectionKind: kind,
        projectId,
        service,
        op,
        path: service === "auth" ? `auth/users/user-${day}-${i}` : `orders/order-${day}-${i}`,
        before: op === "create" ? null : { status: "pending", total: i, items: [{ sku: `sku-${i}`, qty: 2 }] },
        after: op === "delete" ? null : { status: "paid", total: i + 1, items: [{ sku: `sku-${i}`, qty: 3 }] },
        ...(service === "firestore" ? { meta: { databaseId: "(default)" } } : {}),
        id: crypto.randomUUID(),
        timestamp: moment.toISOString(),
      };
      text += `${JSON.stringify(entry)}\n`;
    }
    const file = path.join(dataFolder, "mutations", kind, projectId, `${localDate(date)}.jsonl`);
    mkdirSync(path.dirname(file), { recursive: true });
    writeFileSync(file, text);
    bytes += text.length;
  }
  return bytes;
}

async function bundleReader() {
  const result = await build({
    entryPoints: [path.join(repoRoot, "web/journal/journal-files.ts")],
    bundle: true,
    format: "iife",
    globalName: "tarnelJournalFiles",
    target: "es2022",
    write: false,
    logLevel: "error",
  });
  return result.outputFiles[0].text;
}

// Sends the event, then waits for the selector's element and two frames; answers the elapsed ms.
const OPEN_AND_WAIT = `
  const [event, selector] = arguments;
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  const check = () => {
    if (document.querySelector(selector)) {
      requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - start)));
    } else {
      requestAnimationFrame(check);
    }
  };
  window.__TARNEL__.emit(event, null).then(() => requestAnimationFrame(check), (error) => done(String(error)));
`;

const LEAVE = `
  const done = arguments[arguments.length - 1];
  window.__TARNEL__.emit("tray://open-settings", null).then(() => {
    const check = () => (document.querySelector("[data-testid=mutation-history-page]") ? requestAnimationFrame(check) : done(true));
    requestAnimationFrame(check);
  });
`;

const READ_ALONE = `
  const done = arguments[arguments.length - 1];
  const start = performance.now();
  tarnelJournalFiles.readAllJournalEntries().then((entries) => done([performance.now() - start, entries.length]), (error) => done(String(error)));
`;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

async function timeOpenings(app, selector) {
  const times = [];
  for (let run = 0; run < runs; run++) {
    await app.driver.executeAsync(LEAVE);
    const ms = await app.driver.executeAsync(OPEN_AND_WAIT, ["tray://open-mutation-history", selector]);
    if (typeof ms !== "number") throw new Error(`opening the history failed: ${ms}`);
    times.push(ms);
  }
  return times;
}

const reader = await bundleReader();
let full;
let empty;
try {
  empty = await launchApp();
  await empty.waitForSelector("[data-testid=app-root]", 30000);
  const emptyTimes = await timeOpenings(empty, "[data-testid=mutations-none]");
  await empty.close();
  empty = null;

  full = await launchApp({ env: {} });
  // The journal is written before the page first looks at it; the application has not read it yet.
  const bytes = writeJournal(path.join(full.env.XDG_DATA_HOME, "app.dunmark.tarnel"));
  await full.waitForSelector("[data-testid=app-root]", 30000);
  const openTimes = await timeOpenings(full, "[data-testid=mutation-row]");
  const rows = await full.driver.execute("return document.querySelectorAll('[data-testid=mutation-row]').length");
  const readTimes = [];
  let entries = 0;
  for (let run = 0; run < runs; run++) {
    const answer = await full.driver.executeAsync(`${reader}\n${READ_ALONE}`);
    if (!Array.isArray(answer)) throw new Error(`reading the journal failed: ${answer}`);
    readTimes.push(answer[0]);
    entries = answer[1];
  }

  const fmt = (n) => n.toFixed(1).padStart(9);
  console.log(`mutation history page, ${days} day files x ${linesPerDay} lines (${entries} entries, ${(bytes / 1e6).toFixed(1)} MB), median of ${runs} runs (ms)`);
  console.log(`opening to first drawn row          ${fmt(median(openTimes))}   (min ${fmt(Math.min(...openTimes))}, max ${fmt(Math.max(...openTimes))}, ${rows} rows in the DOM)`);
  console.log(`reference: reading the journal alone ${fmt(median(readTimes))}`);
  console.log(`reference: opening on an empty journal${fmt(median(emptyTimes))}`);
  console.log(`the page adds ${fmt(median(openTimes) - median(readTimes))} ms to the read; ${(median(openTimes) / median(readTimes)).toFixed(2)}x the read alone`);
} finally {
  await empty?.close();
  await full?.close();
}
