#!/usr/bin/env node
// The logs page in Chromium with a full stream: the built web interface (dist/, `npm run build`)
// connects to an Emulator UI stand-in on loopback whose logging entry is a WebSocket server of
// ours, which replays 100,000 entries of the real logging emulator's shape, as the real one
// replays its history to each new client.
//
//   node bench/web/logs/run.mjs [--entries 100000] [--keys 8] [--frames 240]
//
// Prints, with function and level filters of the query language active:
// - for each keystroke typed into the page filter, the time from the key until the drawn rows are
//   the ones the new filter leaves (committed to the DOM) and until the next frame starts, against
//   the goal of 20 ms;
// - the frame times while scrolling up through revealed rows (each reveal draws 50 older rows
//   at the top), median and worst, against the goal of a 16 ms median, and the main thread's
//   work in each frame of a second such scroll, traced (an idle 60 Hz frame measures 16.7 ms);
// and beside them, as the reference, the time to take in the whole replayed stream.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { parseArgs } from "node:util";
import { fileURLToPath } from "node:url";
import { launchChromium, serveStatic } from "../../../e2e/browser/fixture.mjs";
import { connectToStandIn, median, startUiStandIn } from "../ui-stand-in.mjs";
import { busyPerFrame, describeWork, traced } from "../frame-work.mjs";

const { values } = parseArgs({
  options: {
    entries: { type: "string", default: "100000" },
    keys: { type: "string", default: "11" },
    frames: { type: "string", default: "240" },
  },
});
const ENTRY_COUNT = Number(values.entries);
const FRAMES = Number(values.frames);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const distDir = path.join(repoRoot, "dist");
// The WebSocket server the end-to-end harness installs (bash e2e/setup.sh).
const { WebSocketServer } = createRequire(path.join(repoRoot, "e2e/package.json"))("ws");

const PROJECT = "demo-logs-bench";
const FUNCTIONS = ["helloHttp", "greetCallable", "processTask", "onTarnelEvent", "dailyDigest", "onUserWrite"].map((n) => `us-central1-${n}`);
const SEVERITIES = ["INFO", "INFO", "INFO", "WARNING", "ERROR", "DEBUG"];
const WORDS = ["order", "payment", "invoice", "customer", "shipment", "refund", "coupon", "basket"];

// The logging emulator's shapes: a function's own line carries its name under metadata and the
// structured payload the function logged under `user`; the emulators' own lines carry only the
// emulator's name and the message.
function makeEntries(count, start) {
  const entries = [];
  for (let i = 0; i < count; i++) {
    const timestamp = start + i * 10;
    const word = WORDS[(i * 7) % WORDS.length];
    if (i % 10 === 9) {
      entries.push({
        level: "INFO",
        message: `Pub/Sub message delivered for ${word} batch ${i}`,
        timestamp,
        data: { metadata: { emulator: { name: "pubsub" }, message: `Pub/Sub message delivered for ${word} batch ${i}` } },
      });
      continue;
    }
    const fn = FUNCTIONS[i % FUNCTIONS.length];
    const severity = SEVERITIES[i % SEVERITIES.length];
    const message = `${fn.slice(12)} handled ${word} #${i} for customer-${(i * 31) % 977}`;
    entries.push({
      level: "USER",
      message,
      timestamp,
      data: {
        metadata: { emulator: { name: "functions" }, function: { name: fn }, message },
        user: { severity, message, [word]: { id: `${word}-${i}`, amount: (i * 13) % 1000 } },
      },
    });
  }
  return entries;
}

// The Emulator UI's /api/config stand-in and the logging stream on one loopback port.
async function startStandIn(entries) {
  const server = await startUiStandIn((at) => ({
    projectId: PROJECT,
    ui: { name: "ui", ...at },
    logging: { name: "logging", ...at, listen: [{ address: "127.0.0.1", family: "IPv4", port: at.port }] },
  }));
  const texts = entries.map((entry) => JSON.stringify(entry));
  const sockets = new WebSocketServer({ server });
  sockets.on("connection", async (socket) => {
    // The whole history, as fast as the socket takes it.
    for (let i = 0; i < texts.length && socket.readyState === socket.OPEN; i += 1000) {
      for (const text of texts.slice(i, i + 1000)) socket.send(text);
      await new Promise((resolve) => setImmediate(resolve));
    }
  });
  return { port: server.address().port, close: () => Promise.all([new Promise((r) => sockets.close(r)), new Promise((r) => server.close(r))]) };
}

// What the list should draw for a filter, as the page decides it: the entry's lower-cased JSON
// text holds the term, and the function and level filters hold.
function expectedRows(entries, { functions, levels, term }) {
  const levelOf = (entry) => {
    const severity = entry.data.user?.severity?.toLowerCase() ?? entry.level.toLowerCase();
    return severity === "warning" ? "warn" : severity;
  };
  const shown = entries.filter((entry) => {
    const fn = entry.data.metadata.function?.name;
    if (!fn || !functions.includes(fn) || !levels.includes(levelOf(entry))) return false;
    // The page searches the entry as it holds it, its level already normalised.
    const text = JSON.stringify({ ...entry, level: levelOf(entry) }).toLowerCase();
    return term === "" || text.includes(term);
  });
  return { count: shown.length, first: shown.at(-Math.min(50, shown.length))?.message ?? null, last: shown.at(-1)?.message ?? null };
}

const fmt = (n) => n.toFixed(1).padStart(7);

// Installed in the page: the moment of each key, and a watch for the rows a filter should leave.
function installKeyWatch() {
  window.__lastKeyAt = 0;
  document.addEventListener("keydown", () => (window.__lastKeyAt = performance.now()), true);
  window.__watchRows = ({ drawn, first, last }) =>
    new Promise((resolve) => {
      const matches = () => {
        const rows = document.querySelectorAll('[data-testid="log-row"]');
        if (rows.length !== drawn) return false;
        if (drawn === 0) return true;
        return rows[0].textContent.includes(first) && rows[rows.length - 1].textContent.includes(last);
      };
      const timer = setTimeout(() => {
        observer.disconnect();
        const rows = [...document.querySelectorAll('[data-testid="log-row"]')];
        resolve({ failed: `rows never matched: ${rows.length} drawn, first ${rows[0]?.innerText}, last ${rows.at(-1)?.innerText}; wanted ${drawn}, ${first}, ${last}` });
      }, 5000);
      const observer = new MutationObserver(() => {
        if (!matches()) return;
        const committed = performance.now();
        clearTimeout(timer);
        observer.disconnect();
        requestAnimationFrame(() => resolve({ keyAt: window.__lastKeyAt, committed, frame: performance.now() }));
      });
      observer.observe(document.querySelector('[data-testid="logs-page"]'), { childList: true, subtree: true, characterData: true });
    });
}

// Scrolls up by a fixed step each frame; at the top the list reveals older rows and keeps the
// rows in view in place. Answers the time between consecutive frames and the rows drawn at the end.
function scrollUp(frames) {
  return new Promise((resolve) => {
    const list = document.querySelector('[data-testid="log-list"]');
    const deltas = [];
    let last = 0;
    let step = 0;
    const tick = (now) => {
      if (last !== 0) deltas.push(now - last);
      last = now;
      if (step++ >= frames) return resolve({ deltas, drawn: document.querySelectorAll('[data-testid="log-row"]').length });
      list.scrollTop = Math.max(0, list.scrollTop - 120);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
}

const entries = makeEntries(ENTRY_COUNT, Date.now() - ENTRY_COUNT * 10 - 60_000);
const standIn = await startStandIn(entries);
const app = await serveStatic(distDir, { appRoutes: true });
const chromium = await launchChromium();
try {
  const page = await chromium.context.newPage();
  await connectToStandIn(page, app.origin, standIn.port);
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-logs"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 30000 });

  const streamStart = Date.now();
  await page.getByTestId("nav-logs").click();
  await page.waitForFunction((n) => document.querySelector('[data-testid="logs-shown"]')?.innerText.startsWith(`${n} / ${n}`), ENTRY_COUNT, {
    timeout: 600_000,
    polling: 100,
  });
  const streamMs = Date.now() - streamStart;

  // Query-language filters: four of the six functions from the function menu, three levels.
  const functions = FUNCTIONS.slice(0, 4);
  const levels = ["info", "warn", "error"];
  await page.getByTestId("logs-function-filter").click();
  for (const fn of functions) await page.getByTestId("logs-function-filter-item").filter({ hasText: fn }).click();
  await page.keyboard.press("Escape");
  await page.getByTestId("logs-level-filter").click();
  for (const level of levels) await page.getByTestId("logs-level-filter-item").filter({ hasText: new RegExp(`^${level}`, "i") }).click();
  await page.keyboard.press("Escape");
  const unfiltered = expectedRows(entries, { functions, levels, term: "" });
  await page.waitForFunction((n) => document.querySelector('[data-testid="logs-shown"]')?.innerText.startsWith(`${n} /`), unfiltered.count);

  await page.evaluate(installKeyWatch);
  await page.getByTestId("filter-toggle-button").click();
  const input = page.getByTestId("filter-input");
  await input.waitFor();
  await input.focus();

  // Each keystroke narrows or widens the rows; the last ones delete characters. A keystroke
  // that leaves the drawn rows as they were is typed but not timed: nothing is drawn for it.
  const typed = "customer-42".slice(0, Number(values.keys));
  const keys = [...typed.split("").map((c) => [c, c]), ["Backspace", null], ["Backspace", null], ["Backspace", null]];
  const keystrokes = [];
  let text = "";
  let before = unfiltered;
  for (const [key, char] of keys) {
    text = char === null ? text.slice(0, -1) : text + char;
    const want = expectedRows(entries, { functions, levels, term: text.toLowerCase() });
    const drawn = Math.min(50, want.count);
    const changes = want.first !== before.first || want.last !== before.last || drawn !== Math.min(50, before.count);
    before = want;
    // The watch stands before the key is sent; its answer is read after.
    if (changes) await page.evaluate((expect) => void (window.__watch = window.__watchRows(expect)), { drawn, first: want.first, last: want.last });
    await page.keyboard.press(key);
    if (changes) {
      const { keyAt, committed, frame, failed } = await page.evaluate(() => window.__watch);
      if (failed) throw new Error(`after typing ${JSON.stringify(text)}: ${failed}`);
      keystrokes.push({ text, shown: want.count, rows: committed - keyAt, frame: frame - keyAt });
    }
    await page.waitForTimeout(150);
  }

  // Scrolling up through revealed rows, with the filters but no search.
  await input.fill("");
  await page.waitForFunction((n) => document.querySelector('[data-testid="logs-shown"]')?.innerText.startsWith(`${n} /`), unfiltered.count);
  await page.waitForTimeout(300);
  const scroll = await page.evaluate(scrollUp, FRAMES);
  assert.ok(scroll.drawn > 50, `scrolling up revealed no older rows (${scroll.drawn} drawn)`);
  // Once more, from where that left off, under the tracer: the main thread's work in each frame.
  const { events } = await traced(page, () => page.evaluate(scrollUp, FRAMES));
  const work = busyPerFrame(events);

  console.log(`logs page, ${ENTRY_COUNT.toLocaleString("en")} entries of the logging emulator's shape over a loopback WebSocket, Chromium`);
  console.log(`reference: the replayed stream taken in whole, to "${ENTRY_COUNT} / ${ENTRY_COUNT} logs shown": ${streamMs} ms`);
  console.log(`filters: metadata.function.name = ${functions.length} functions, level = ${levels.join(", ")} (${unfiltered.count.toLocaleString("en")} entries shown)`);
  console.log("keystroke  filter text   shown  rows updated (ms)  next frame (ms)   goal 20 ms");
  for (const k of keystrokes) {
    console.log(`${"".padEnd(9)}  ${JSON.stringify(k.text).padEnd(12)} ${String(k.shown).padStart(6)}  ${fmt(k.rows)}            ${fmt(k.frame)}          ${k.rows <= 20 ? "met" : "MISSED"}`);
  }
  console.log(`keystroke to rows: median ${fmt(median(keystrokes.map((k) => k.rows)))} ms, worst ${fmt(Math.max(...keystrokes.map((k) => k.rows)))} ms (goal <= 20 ms)`);
  console.log(
    `scrolling up, ${scroll.deltas.length} frames, ${scroll.drawn} rows drawn at the end: frame median ${fmt(median(scroll.deltas))} ms, worst ${fmt(Math.max(...scroll.deltas))} ms (goal: median <= 16 ms)`,
  );
  console.log(`  the main thread's work in each frame of a second such scroll (traced): ${describeWork(work)} (an idle 60 Hz frame measures 16.7 ms above)`);
} finally {
  await chromium.close();
  await app.close();
  await standIn.close();
}
