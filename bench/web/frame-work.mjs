// The renderer main thread's work in each frame, from a Chromium trace. Frames at 60 Hz come every
// 16.7 ms however little they cost, so frame intervals cannot tell a frame made in 9 ms from one
// made in 16; the busy time between one frame's start and the next can.

/** The top-level tasks' time on the renderer main thread between consecutive frame starts, in ms. */
export function busyPerFrame(events) {
  const main = events.find((event) => event.name === "thread_name" && event.args?.name === "CrRendererMain");
  if (!main) return [];
  const own = events.filter((event) => event.ph === "X" && event.pid === main.pid && event.tid === main.tid);
  const starts = own.filter((event) => event.name === "ProxyMain::BeginMainFrame").map((event) => event.ts).sort((a, b) => a - b);
  const tasks = [];
  let end = -Infinity;
  for (const task of own.filter((event) => event.name === "RunTask").sort((a, b) => a.ts - b.ts)) {
    if (task.ts < end) continue; // nested in the one before
    tasks.push(task);
    end = task.ts + task.dur;
  }
  const busy = [];
  for (let i = 0, t = 0; i + 1 < starts.length; i++) {
    let sum = 0;
    while (t < tasks.length && tasks[t].ts < starts[i]) t++;
    for (let k = t; k < tasks.length && tasks[k].ts < starts[i + 1]; k++) sum += tasks[k].dur / 1000;
    busy.push(sum);
  }
  return busy;
}

/** The categories `busyPerFrame` needs. */
export const FRAME_WORK_CATEGORIES = "disabled-by-default-devtools.timeline,cc";

/**
 * Runs `run` under the tracer of `page` (and the CPU profiler with `profile`); answers its result,
 * the trace's events and the CPU profile.
 */
export async function traced(page, run, categories = FRAME_WORK_CATEGORIES, profile = false) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on("Tracing.dataCollected", ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => cdp.once("Tracing.tracingComplete", resolve));
  await cdp.send("Tracing.start", { categories, transferMode: "ReportEvents" });
  if (profile) {
    await cdp.send("Profiler.enable");
    await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
    await cdp.send("Profiler.start");
  }
  const result = await run();
  const cpu = profile ? (await cdp.send("Profiler.stop")).profile : null;
  await cdp.send("Tracing.end");
  await complete;
  await cdp.detach();
  return { result, events, cpu };
}

/** "median …, over 16 ms …%, worst …" of per-frame work. */
export function describeWork(busy) {
  if (busy.length === 0) return "no frames traced";
  const sorted = [...busy].sort((a, b) => a - b);
  const over = (100 * busy.filter((t) => t > 16).length) / busy.length;
  return `median ${sorted[Math.floor(sorted.length / 2)].toFixed(1)} ms, over 16 ms ${over.toFixed(0)}%, worst ${sorted[sorted.length - 1].toFixed(1)} ms`;
}

// Groups of trace events by what the main thread was doing.
const WORK_KINDS = [
  ["script", /^(EventDispatch|FunctionCall|TimerFire|RunMicrotasks|v8\.)/],
  ["style and layout", /^(UpdateLayoutTree|Layout)$/],
  ["paint", /^(PrePaint|Paint|Layerize|Commit|UpdateLayer)$/],
  ["GC", /GC/],
];

/**
 * The renderer main thread's time between two user timing marks, by kind of work: its top-level
 * events (those of its tasks) that start between them, in ms; `waiting` is the rest (the thread
 * idle, or descheduled on a busy machine).
 */
export function workBetweenMarks(events, startMark, endMark) {
  const main = events.find((e) => e.name === "thread_name" && e.args?.name === "CrRendererMain" && events.some((x) => x.pid === e.pid && x.tid === e.tid && x.name === startMark));
  if (!main) return null;
  const own = events.filter((e) => e.pid === main.pid && e.tid === main.tid);
  const start = own.find((e) => e.name === startMark)?.ts;
  const end = own.find((e) => e.name === endMark && e.ts >= start)?.ts;
  if (start === undefined || end === undefined) return null;
  const work = Object.fromEntries([...WORK_KINDS.map(([kind]) => [kind, 0]), ["other", 0]]);
  const open = [];
  for (const event of own.filter((e) => e.ph === "X").sort((a, b) => a.ts - b.ts || b.dur - a.dur)) {
    while (open.length > 0 && open.at(-1) <= event.ts) open.pop();
    open.push(event.ts + event.dur);
    // Tasks are depth 0; what they ran is depth 1. The frame callback ending the span is left out.
    if (open.length !== 2 || event.ts < start || event.ts > end || event.name === "FireAnimationFrame") continue;
    const kind = WORK_KINDS.find(([, names]) => names.test(event.name))?.[0] ?? "other";
    work[kind] += Math.min(event.dur, end - event.ts) / 1000;
  }
  const total = (end - start) / 1000;
  return { total, ...work, waiting: Math.max(0, total - Object.values(work).reduce((a, b) => a + b, 0)) };
}
