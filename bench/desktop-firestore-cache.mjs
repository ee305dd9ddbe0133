#!/usr/bin/env node
// The Firestore data cache of 100,000 documents stored in store.json, in the real executable.
//
//   xvfb-run -a dbus-run-session -- node bench/desktop-firestore-cache.mjs [--runs 3] [--documents 100000]
//
// A fresh emulator suite holds one collection, people, of 100,000 documents. The application
// mirrors it once and writes store.json itself (its own stored form). The stored copy is then
// made one step older (every document's age differs from the emulator's by one) and, for each
// run, put back before the executable starts again:
// - start: from the exec (the wrapper's wall-clock stamp) to the frame after the people list's
//   first row is in the page, with the cache stored and the emulator answering; inside it the
//   page's own marks of reading the key (from asking to the value in the page) and checking it;
// - beside it, in the same run, the application's own start without the cache: the same store.json
//   without the cache's key, from the exec to the frame after the data page first shows (its
//   loading state, as the mirror has only begun);
// - save: the page's own "native store save" timeline entries (one per save, from its start to
//   the file written) after the mirror found all 100,000 documents changed (the whole collection
//   written), and after one document changed from outside. Inside each save the longest
//   main-thread task of the page: WebKit has no long-task entries, so the longest stall of a timer
//   that asks to run every 4 ms (the stall less those 4 ms), among the stalls that hold a piece of
//   the save's own work (the writer marks each piece on the timeline) and among all of them (the
//   page's other work, such as the mirror's, runs meanwhile); and the host's main thread, which
//   takes every bridge message, as the slowest answer of a main-thread command called every
//   20 ms through the bridge.
// Beside them: the page's own first paint, the size of store.json and the host's write of it alone
// (a save without changes).
// Prints medians over the runs and each run's figures; nothing here passes or fails on time.
import { copyFileSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { parseArgs } from "node:util";
import { OWNER_HEADERS, emulatorUrl, requestJson, startSuite } from "../e2e/harness/index.mjs";
import { keptFolders, launchApp } from "../e2e/desktop/lib/app.mjs";
import { pageOf, saveSuiteAsCurrent } from "../e2e/desktop/lib/page.mjs";
import { waitFor } from "../e2e/desktop/lib/webdriver.mjs";
import { seedPeople } from "./web/firestore/people-seed.mjs";

const { values } = parseArgs({ options: { runs: { type: "string", default: "3" }, documents: { type: "string", default: "100000" } } });
const RUNS = Number(values.runs);
const DOCUMENTS = Number(values.documents);
const ROWS = '[data-testid="firestore-document-list-people"] [data-firestore-document-id]';
const step = (what) => process.env.BENCH_TRACE && console.error(`.. ${what}`);

const readStore = (file) => {
  try {
    return JSON.parse(readFileSync(file, "utf8"));
  } catch {
    return null;
  }
};
const peopleIn = (store, databaseKey) => store?.firestoreDataCache?.[databaseKey]?.people;
const modified = (file) => {
  try {
    return statSync(file).mtimeMs;
  } catch {
    return 0;
  }
};

// Waits until store.json is written again and `check` holds for what it holds; polls the file's time first.
async function waitForStore(file, check, what, timeoutMs = 180_000) {
  let seen = modified(file);
  let first = true;
  await waitFor(
    () => {
      const now = modified(file);
      if (!first && now === seen) return false;
      first = false;
      seen = now;
      return check(readStore(file));
    },
    { timeoutMs, intervalMs: 250, what },
  );
}

// In the page, as soon as the driver can reach it: notes when what is looked for (the first row of
// the list, or the data page in any state) is in the page and a frame has passed, the timer's
// stalls, and (once started) the bridge probe's answers.
const WATCH = `
  const [selector, text] = arguments;
  const shown = () => document.querySelector(selector) !== null || (text !== null && document.body.textContent.includes(text));
  const epoch = (t) => performance.timeOrigin + t;
  const bench = (window.__cacheBench = { rowsAt: null, rowsAlready: shown(), stalls: [], probes: [], probing: false });
  if (bench.rowsAlready) bench.rowsAt = epoch(performance.now());
  else {
    const look = () => {
      if (shown()) requestAnimationFrame(() => (bench.rowsAt = epoch(performance.now())));
      else requestAnimationFrame(look);
    };
    look();
  }
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    if (now - last > 12) bench.stalls.push([epoch(last), now - last - 4]);
    last = now;
    setTimeout(tick, 4);
  };
  setTimeout(tick, 4);
  bench.startProbe = () => {
    if (bench.probing) return;
    bench.probing = true;
    const probe = async () => {
      const started = performance.now();
      await window.__TARNEL__.invoke("capture_workspace_preview", {}).catch(() => {});
      bench.probes.push([epoch(started), performance.now() - started]);
      setTimeout(probe, 20);
    };
    probe();
  };
`;

const FIRST_PAINT = `const entry = performance.getEntriesByName("first-contentful-paint")[0]; return entry ? performance.timeOrigin + entry.startTime : NaN;`;
// The page's own marks of reading and checking the cache's key: [start, length] in epoch ms.
const CACHE_READ = `const mark = (name) => performance.getEntriesByName(name).filter((e) => e.detail === "firestoreDataCache").map((e) => [performance.timeOrigin + e.startTime, e.duration])[0] ?? null;
  return { read: mark("native store read"), check: mark("native store check") };`;

// Starts the executable on the store.json in place and waits for what `selector` (or `text`) shows.
async function startAndWatch(selector, text = null) {
  const started = await launchApp({ env, stampLaunch: true });
  await waitFor(() => started.driver.execute(`${WATCH}; return true`, [selector, text]), { timeoutMs: 60_000, intervalMs: 20, what: "the page" });
  const shownAt = await waitFor(() => started.driver.execute("return window.__cacheBench.rowsAt"), { timeoutMs: 120_000, what: selector });
  const already = await started.driver.execute("return window.__cacheBench.rowsAlready");
  const exec = started.launched().epochMs;
  return { app: started, shown: shownAt - exec, already, firstPaint: (await started.driver.execute(FIRST_PAINT)) - exec, exec };
}
const SAVES = `return performance.getEntriesByName("native store save").map((e) => [performance.timeOrigin + e.startTime, e.duration]);`;

// Inside each save that began after `since`: the longest page stall that holds a piece of the save's
// own work (the writer marks each piece), the longest stall of any work, and the slowest host answer.
async function savesSince(app, since) {
  const [saves, pieces, stalls, probes] = await app.driver.execute(
    `const entries = (name) => performance.getEntriesByName(name).map((e) => [performance.timeOrigin + e.startTime, e.duration]);
     return [entries("native store save"), entries("native store save piece"), window.__cacheBench.stalls, window.__cacheBench.probes];`,
  );
  const overlaps = (a, b) => a[0] < b[0] + b[1] && b[0] < a[0] + a[1];
  return saves
    .filter(([start]) => start >= since)
    .map((save) => {
      const inside = (entry) => overlaps(entry, save);
      const ownPieces = pieces.filter(inside);
      const longest = (xs) => Math.max(0, ...xs.map(([, length]) => length));
      return {
        duration: save[1],
        piece: longest(ownPieces),
        pageTask: longest(stalls.filter((stall) => inside(stall) && ownPieces.some((piece) => overlaps(stall, piece)))),
        anyTask: longest(stalls.filter(inside)),
        hostAnswer: longest(probes.filter(inside)),
      };
    });
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (n) => `${n.toFixed(0).padStart(6)} ms`;
const longest = (saves, key) => Math.max(0, ...saves.map((s) => s[key]));

const suite = await startSuite({ seed: false });
const { home, env, dataFolder } = keptFolders("tarnel-bench-firestore-cache-");
const storeFile = path.join(dataFolder, "store.json");
const olderCopy = path.join(home, "store-older.json");
const uncachedCopy = path.join(home, "store-uncached.json");
const databaseKey = `emu:${suite.projectId}:(default)`;
let app;
try {
  step("seeding");
  await seedPeople(suite, DOCUMENTS);

  step("first mirror");
  app = await launchApp({ env });
  await saveSuiteAsCurrent(app, suite);
  await pageOf(app).click("[data-testid=nav-firestore]");
  await app.waitForSelector(ROWS, 300_000);
  await waitForStore(storeFile, (store) => Object.keys(peopleIn(store, databaseKey) ?? {}).length === DOCUMENTS, "store.json to hold the mirrored collection", 300_000);
  await app.close();
  app = undefined;

  const store = readStore(storeFile);
  for (const node of Object.values(peopleIn(store, databaseKey))) node.data.age += 1;
  writeFileSync(olderCopy, JSON.stringify(store, null, 2));
  const bytes = statSync(olderCopy).size;
  delete store.firestoreDataCache;
  writeFileSync(uncachedCopy, JSON.stringify(store, null, 2));

  const runs = [];
  for (let run = 1; run <= RUNS; run++) {
    step(`run ${run}: without the cache`);
    copyFileSync(uncachedCopy, storeFile);
    const bare = await startAndWatch("[data-testid=firestore-data-page]", "Loading Firestore database...");
    app = bare.app;
    await app.close();
    app = undefined;

    step(`run ${run}: with the cache`);
    copyFileSync(olderCopy, storeFile);
    const cached = await startAndWatch(ROWS);
    app = cached.app;
    const start = cached.shown;
    const { firstPaint, already } = cached;
    const marks = await app.driver.execute(CACHE_READ);
    const sinceExec = (mark) => (mark ? { at: mark[0] - cached.exec, length: mark[1] } : null);
    const read = sinceExec(marks.read);
    const check = sinceExec(marks.check);
    await app.driver.execute("window.__cacheBench.startProbe()");

    // The mirror reads every document again and finds each one changed.
    const expectedAge = (i) => i % 90;
    await waitForStore(storeFile, (s) => peopleIn(s, databaseKey)?.d000007?.data.age === expectedAge(7), "the mirrored ages in store.json");
    const whole = await savesSince(app, 0);

    // One document changed from outside.
    const since = performance.timeOrigin + performance.now();
    const documentUrl = emulatorUrl(suite, "firestore", `/v1/projects/${suite.projectId}/databases/(default)/documents/people/d000123?updateMask.fieldPaths=age`);
    await requestJson("PATCH", documentUrl, { fields: { age: { integerValue: String(1000 + run) } } }, OWNER_HEADERS);
    await waitForStore(storeFile, (s) => peopleIn(s, databaseKey)?.d000123?.data.age === 1000 + run, "the outside change in store.json");
    const one = await savesSince(app, since);

    // The host's write of the file alone.
    const hostSave = await app.driver.executeAsync(`const done = arguments[0];
      (async () => {
        const rid = await window.__TARNEL__.invoke("plugin:store|get_store", { path: "store.json" });
        const started = performance.now();
        await window.__TARNEL__.invoke("plugin:store|save", { rid });
        done(performance.now() - started);
      })().catch((error) => done(String(error)));`);
    await app.close();
    app = undefined;

    runs.push({ start, firstPaint, already, bare: bare.shown, bareFirstPaint: bare.firstPaint, read, check, whole, one, hostSave });
    const describe = (saves) =>
      saves.map((s) => `${s.duration.toFixed(0)} ms (longest piece ${s.piece.toFixed(0)}, stall holding a piece ${s.pageTask.toFixed(0)}, any task ${s.anyTask.toFixed(0)}, host answer ${s.hostAnswer.toFixed(0)})`).join("; ") || "none seen";
    const span = (mark) => (mark ? `${mark.at.toFixed(0)}–${(mark.at + mark.length).toFixed(0)} ms` : "not marked");
    console.log(`run ${run}/${RUNS}: start to rows ${start.toFixed(0)} ms (first paint of the page ${firstPaint.toFixed(0)} ms)${already ? " (rows already there when first looked: an upper bound)" : ""}`);
    console.log(`  the key read ${span(read)}, checked ${span(check)} after the exec`);
    console.log(`  without the cache: the data page shows ${bare.shown.toFixed(0)} ms (first paint ${bare.firstPaint.toFixed(0)} ms)${bare.already ? " (already there when first looked)" : ""}`);
    console.log(`  saves after the mirror: ${describe(whole)}`);
    console.log(`  saves after one outside change: ${describe(one)}`);
  }

  const figure = (pick) => median(runs.map(pick));
  console.log(`\nsummary on ${os.cpus().length} cores, load average ${os.loadavg().map((n) => n.toFixed(2)).join(" ")}; ${DOCUMENTS.toLocaleString("en")} documents, store.json ${(bytes / 1e6).toFixed(1)} MB; medians of ${RUNS} runs`);
  console.log(`start with the cache stored, exec to the list's first rows  ${ms(figure((r) => r.start))}   (goal 1000 ms)`);
  console.log(`  reference: exec to the page's first paint (first-contentful-paint) ${ms(figure((r) => r.firstPaint))}`);
  console.log(`  the key asked for, after the exec                          ${ms(figure((r) => r.read?.at ?? NaN))}`);
  console.log(`  the key read: asked to the value in the page               ${ms(figure((r) => r.read?.length ?? NaN))}`);
  console.log(`  the key checked                                            ${ms(figure((r) => r.check?.length ?? NaN))}`);
  console.log(`the application's own start without the cache, exec to the data page ${ms(figure((r) => r.bare))}`);
  console.log(`  its first paint (first-contentful-paint)                   ${ms(figure((r) => r.bareFirstPaint))}`);
  console.log(`the cache's own cost: rows with the cache less the data page without  ${ms(figure((r) => r.start - r.bare))}`);
  for (const [title, saves] of [
    ["save after the mirror changed every document:", "whole"],
    ["save after one document changed from outside:", "one"],
  ]) {
    const longestOf = (field) => ms(figure((r) => longest(r[saves], field)));
    console.log(title);
    console.log(`  longest piece of the save's own work on the page     ${longestOf("piece")}   (goal 100 ms)`);
    console.log(`  longest main-thread task holding such a piece         ${longestOf("pageTask")}`);
    console.log(`    longest task of any work on the page meanwhile      ${longestOf("anyTask")}`);
    console.log(`  slowest answer of the host's main thread              ${longestOf("hostAnswer")}`);
    console.log(`  save, start to file written                           ${longestOf("duration")}`);
  }
  console.log(`reference: the host writing store.json alone (worker thread)  ${ms(figure((r) => (typeof r.hostSave === "number" ? r.hostSave : NaN)))}`);
} finally {
  await app?.close();
  await suite.stop();
  rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
}
