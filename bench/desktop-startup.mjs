#!/usr/bin/env node
// Start-up, bridge round trip and idle memory of the real executable, next to a bare WebKitGTK
// window on a static page (build/bench/tarnel_bench_bare_webview).
//
//   xvfb-run -a dbus-run-session -- node bench/desktop-startup.mjs [--runs 5] [--calls 10000] [--idle-ms 3000]
//
// Both programs start the same way: WebKitWebDriver runs a wrapper (fresh HOME and XDG folders)
// that notes the wall-clock time and then execs the program with --automation. "First painted
// frame" is the page's own first-contentful-paint entry (Paint Timing: the first rendering
// update that painted text or an image), taken as wall-clock time: performance.timeOrigin +
// startTime. So start-up runs from the exec to that frame, on one clock, for both programs; the
// driver only reads the entry afterwards. The application's page is empty until the interface
// renders, so its first contentful paint is the interface's first frame. The page's own start
// (timeOrigin) is printed too: before it lie the process, its window and the web process. After
// it, the application's page marks its steps (entry script, first screen's modules in, render
// asked for, first commit), printed as medians beside its first paint.
// Every run has fresh user folders (so empty WebKit and shader caches); the system's file
// cache stays warm.
//
// The bridge round trip is timed in the page: one call at a time through window.__TARNEL__.invoke,
// from the call to its answer. WebKit coarsens performance.now() to whole milliseconds (the tick
// is printed), so each call is timed against the clock's ticks: a call starts right after a tick,
// and the part of its last tick that it used is found by counting loop turns until the next tick
// against the turns a whole tick holds. Waiting for the tick lets the host idle for a moment
// before each call, as between a user's actions, which makes a call slower than in a tight loop;
// the mean of the same number of calls back to back is printed beside it. The same loop against
// the bare window's echo handler, which answers each message at once through its reply, gives
// WebKit's own round trip between the page and the host: the floor under the bridge.
// Resident memory is VmRSS from /proc/<pid>/status, the host alone and summed over the WebKit
// processes it started (shared pages count once in each), after the page has painted and the
// process has sat idle. Beside it, how each web process paints (on the CPU or through GL).
// Prints numbers only; nothing here passes or fails on time.
import { readdirSync, readFileSync } from "node:fs";
import os from "node:os";
import { basename, resolve } from "node:path";
import { parseArgs } from "node:util";
import { launchApp } from "../e2e/desktop/lib/app.mjs";
import { waitFor } from "../e2e/desktop/lib/webdriver.mjs";

const { values } = parseArgs({
  options: {
    runs: { type: "string", default: "5" },
    calls: { type: "string", default: "10000" },
    "idle-ms": { type: "string", default: "3000" },
  },
});
const runs = Number(values.runs);
const calls = Number(values.calls);
const idleMs = Number(values["idle-ms"]);

const PROGRAMS = {
  tarnel: { title: "tarnel, the real interface" },
  bare: {
    title: "bare WebKitGTK window, static page",
    binary: resolve(process.env.BARE_WEBVIEW_BINARY ?? "build/bench/tarnel_bench_bare_webview"),
    browserName: "bare-webview",
  },
};

// The page's start and its first contentful paint in wall-clock milliseconds, once it has painted,
// and the application's own start-up marks (milliseconds after the page's start; none in the bare page).
const FIRST_PAINT = `const entry = performance.getEntriesByName("first-contentful-paint")[0];
  const marks = performance.getEntriesByType("mark").filter((m) => m.name.startsWith("tarnel:startup:"));
  return entry ? [performance.timeOrigin, performance.timeOrigin + entry.startTime, marks.map((m) => [m.name, m.startTime])] : null;`;

function statusOf(pid) {
  const text = readFileSync(`/proc/${pid}/status`, "utf8");
  const field = (name) => text.match(new RegExp(`^${name}:\\s*(.*)$`, "m"))?.[1];
  // The status name stops at 15 characters; the program's own path does not.
  const program = readFileSync(`/proc/${pid}/cmdline`, "utf8").split("\0")[0];
  return {
    name: program ? basename(program) : field("Name"),
    ppid: Number(field("PPid")),
    rssKiB: parseInt(field("VmRSS") ?? "0", 10),
  };
}

// Every living process below `pid`, with its name and resident size.
function descendants(pid) {
  const all = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      all.set(Number(entry), statusOf(entry));
    } catch {
      // ended while we looked
    }
  }
  const found = [];
  const parents = new Set([pid]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const [child, status] of all) {
      if (parents.has(status.ppid) && !parents.has(child)) {
        parents.add(child);
        found.push({ pid: child, ...status });
        grew = true;
      }
    }
  }
  return found;
}

async function startOnce(kind) {
  const { binary, browserName } = PROGRAMS[kind];
  const app = await launchApp({ stampLaunch: true, ...(binary ? { binary, browserName } : {}) });
  try {
    const [pageAt, paintedAt, marks] = await waitFor(() => app.driver.execute(FIRST_PAINT), {
      timeoutMs: 60000,
      intervalMs: 50,
      what: `the first contentful paint of ${kind}`,
    });
    const { pid, epochMs } = app.launched();
    return { app, pid, startMs: paintedAt - epochMs, pageMs: pageAt - epochMs, paintMs: paintedAt - pageAt, marks };
  } catch (error) {
    await app.close();
    throw error;
  }
}

async function memoryAtIdle(pid) {
  await new Promise((r) => setTimeout(r, idleMs));
  const host = statusOf(pid).rssKiB;
  const children = descendants(pid);
  const byName = new Map();
  for (const c of children) byName.set(c.name, (byName.get(c.name) ?? 0) + c.rssKiB);
  return { host, children: children.reduce((n, c) => n + c.rssKiB, 0), byName, painting: paintingOf(children) };
}

// How the web process paints: the application has it paint on the CPU where GL would run in
// software (WebKit's own choice is GPU painting, here on Mesa's software rasterizer), which
// weighs on its memory; the bare window keeps WebKit's choice.
function paintingOf(children) {
  const web = children.find((c) => c.name === "WebKitWebProcess");
  if (!web) return "unknown";
  const cpu = readFileSync(`/proc/${web.pid}/environ`, "utf8").split("\0").find((v) => v.startsWith("WEBKIT_SKIA_ENABLE_CPU_RENDERING="));
  return cpu && !cpu.endsWith("=0") ? "on the CPU" : "through GL";
}

// Times `calls` calls of one command, one at a time, in the page. Answers a sorted list of
// microseconds, and the clock's resolution.
// `bare` calls the bare window's echo handler instead of the application's bridge.
async function roundTrips(app, command, args, { bare = false } = {}) {
  await app.driver.session("POST", "/timeouts", { script: 600000 });
  return app.driver.executeAsync(
    `const [command, args, calls, bare, done] = arguments;
     const invoke = bare
       ? (c, a) => window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ cmd: c, args: a }))
       : window.__TARNEL__.invoke;
     const nextTick = () => { const t = performance.now(); let now; while ((now = performance.now()) === t); return now; };
     const turnsToNextTick = () => { const t = performance.now(); let turns = 0; while (performance.now() === t) turns++; return turns; };
     // The clock's tick, and how many loop turns a whole tick holds now (the median of five;
     // other programs' load changes it, so it is measured again every 50 calls).
     let tick = Infinity;
     for (let i = 0, last = nextTick(); i < 5; i++) { const now = nextTick(); tick = Math.min(tick, now - last); last = now; }
     let turnsPerTick = 0;
     const calibrate = () => {
       const turns = [];
       for (let i = 0; i < 5; i++) { nextTick(); turns.push(turnsToNextTick()); }
       turnsPerTick = turns.sort((a, b) => a - b)[2];
     };
     const times = [];
     (async () => {
       for (let i = 0; i < calls; i++) {
         if (i % 50 === 0) calibrate();
         const start = nextTick();
         try { await invoke(command, args); } catch {}
         const end = performance.now();
         const rest = Math.min(turnsToNextTick() / turnsPerTick, 1);
         times.push((end - start + tick * (1 - rest)) * 1000);
       }
       times.sort((a, b) => a - b);
       // The same calls back to back, timed as a whole: the host never idles between them.
       const started = performance.now();
       for (let i = 0; i < calls; i++) { try { await invoke(command, args); } catch {} }
       done({ times, tickUs: tick * 1000, meanUs: ((performance.now() - started) / calls) * 1000 });
     })().catch((error) => done({ error: String(error) }));`,
    [command, args, calls, bare],
  );
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

const starts = { tarnel: [], bare: [] };
const pageStarts = { tarnel: [], bare: [] };
// The application's start-up marks and its first paint, in milliseconds after the page's start.
const pageSteps = new Map();
const addStep = (name, ms) => pageSteps.set(name, [...(pageSteps.get(name) ?? []), ms]);
let emulatorSuites;
const memory = {};
let bridge = [];
let floor;
for (let i = 1; i <= runs; i++) {
  // Alternate the two programs so a change in the machine's load falls on both.
  for (const kind of i % 2 ? ["tarnel", "bare"] : ["bare", "tarnel"]) {
    const { app, pid, startMs, pageMs, paintMs, marks } = await startOnce(kind);
    try {
      starts[kind].push(startMs);
      pageStarts[kind].push(pageMs);
      if (kind === "tarnel") {
        for (const [name, ms] of marks) addStep(name.replace("tarnel:startup:", ""), ms);
        addStep("first painted frame", paintMs);
      }
      console.log(
        `run ${i}/${runs} ${kind.padEnd(6)} page began ${pageMs.toFixed(0)} ms, first painted frame ${startMs.toFixed(0)} ms after exec`,
      );
      if (i === runs) {
        memory[kind] = await memoryAtIdle(pid);
        if (kind === "tarnel") {
          await app.waitForSelector("[data-testid=app-root]", 60000);
          bridge = [
            // Does nothing: a main-thread window question that answers at once (with its error text).
            { what: "no-op on the main thread", command: "capture_workspace_preview", args: {} },
            // The path of most commands: the answer comes from a worker thread.
            { what: "worker thread", command: "read_last_log_lines", args: { lines: 0 } },
          ];
          for (const b of bridge) Object.assign(b, await roundTrips(app, b.command, b.args));
          // The application finds running emulator suites and connects to one, which adds to its memory.
          emulatorSuites = (await app.driver.executeAsync(
            `window.__TARNEL__.invoke("find_firebase_emulator_pids", {}).then(arguments[0], () => arguments[0](null));`,
          ))?.length;
        } else {
          floor = { what: "the bare window's echo handler", command: "echo", ...(await roundTrips(app, "echo", {}, { bare: true })) };
        }
      }
    } finally {
      await app.close();
    }
  }
}

console.log(`\nsummary on ${os.cpus().length} cores, load average ${os.loadavg()[0].toFixed(2)}:`);
console.log(`start-up, exec to first painted frame (first-contentful-paint), ${runs} run(s) each:`);
for (const kind of ["tarnel", "bare"]) {
  const xs = [...starts[kind]].sort((a, b) => a - b);
  console.log(
    `  ${PROGRAMS[kind].title.padEnd(36)} median ${median(xs).toFixed(0).padStart(5)} ms  (min ${xs[0].toFixed(0)}, max ${xs.at(-1).toFixed(0)})`,
  );
  console.log(`    of which up to the page's start (performance.timeOrigin): median ${median(pageStarts[kind]).toFixed(0)} ms`);
}
console.log(`  ratio of the medians: ${(median(starts.tarnel) / median(starts.bare)).toFixed(2)}`);
console.log(
  `  the application's page, ms after its start (medians): ${[...pageSteps].map(([name, xs]) => `${name} ${median(xs).toFixed(0)}`).join(", ")}`,
);

console.log(`bridge round trip from the page, ${calls} calls one at a time:`);
for (const b of [...bridge, floor].filter(Boolean)) {
  if (b.error) {
    console.log(`  ${b.command}: failed: ${b.error}`);
    continue;
  }
  const us = (x) => `${x.toFixed(0)} µs`;
  console.log(`  ${b.command} (${b.what}): median ${us(median(b.times))}, 99th percentile ${us(percentile(b.times, 99))}`);
  const mean = b.times.reduce((n, x) => n + x, 0) / b.times.length;
  console.log(`    page clock tick ${us(b.tickUs)}; mean ${us(mean)}; mean of as many calls back to back ${us(b.meanUs)}`);
}

console.log(`resident memory (VmRSS) ${idleMs} ms after the first painted frame:`);
for (const kind of ["tarnel", "bare"]) {
  const m = memory[kind];
  const parts = [...m.byName].map(([name, kib]) => `${name} ${mib(kib)}`).join(", ");
  console.log(`  ${PROGRAMS[kind].title.padEnd(36)} host ${mib(m.host)}; its child processes ${mib(m.children)} (${parts}); web process paints ${m.painting}`);
}
const webProcess = (kind) => memory[kind].byName.get("WebKitWebProcess") ?? 0;
console.log(`  ratio of the hosts: ${(memory.tarnel.host / memory.bare.host).toFixed(2)}; of the web processes: ${(webProcess("tarnel") / webProcess("bare")).toFixed(2)}`);
console.log(`  emulator suites running during the run (the application connects to one): ${emulatorSuites ?? "unknown"}`);
