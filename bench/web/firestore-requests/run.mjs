#!/usr/bin/env node
// The Requests section in Chromium under a steady rules stream: the built web interface (dist/,
// `npm run build`) connects to an Emulator UI stand-in on loopback whose Firestore entry points at
// a WebSocket server of ours. It replays the stream as the Firestore emulator sends it: first the
// whole list (1,000 evaluations of the emulator's shape, as recorded from it), then one
// evaluation at a time, 100 a second.
//
//   node bench/web/firestore-requests/run.mjs [--records 1000] [--rate 100] [--seconds 10]
//
// Prints, with the panel open at the full list while the records arrive:
// - per record, the time the socket's message handler takes for it, the main thread's CPU time
//   and time in tasks (the list's normalisation, rendering, style and layout), and the time from
//   its arrival until its row is in the table;
// - the frame times over the whole run, median and worst, against the goal of a 16 ms median.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { parseArgs } from "node:util";
import { fileURLToPath } from "node:url";
import { launchChromium, serveStatic } from "../../../e2e/browser/fixture.mjs";
import { connectToStandIn, median, startUiStandIn } from "../ui-stand-in.mjs";

const { values } = parseArgs({
  options: {
    records: { type: "string", default: "1000" },
    rate: { type: "string", default: "100" },
    seconds: { type: "string", default: "10" },
  },
});
const RECORDS = Number(values.records);
const RATE = Number(values.rate);
const SECONDS = Number(values.seconds);
const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
const distDir = path.join(repoRoot, "dist");
// The WebSocket server the end-to-end harness installs (bash e2e/setup.sh).
const { WebSocketServer } = createRequire(path.join(repoRoot, "e2e/package.json"))("ws");

const PROJECT = "demo-requests-bench";
const RULES = `rules_version = '2';
service cloud.firestore {
  match /databases/{database}/documents {
    match /orders/{id} {
      allow read: if request.auth != null;
      allow create: if request.resource.data.total > 0 && request.resource.data.items.size() > 0;
      allow update: if resource.data.owner == request.auth.uid;
    }
    match /{document=**} {
      allow read, write: if false;
    }
  }
}
`;
const METHODS = ["get", "list", "create", "update"];
const LINES = { get: 5, list: 5, create: 6, update: 7 };

// One evaluation in the shape the emulator streams (see its rules stream): the request as a map
// value with auth and resource, the stored resource, the rules text and its line outcomes.
function record(i, time) {
  const method = METHODS[i % METHODS.length];
  const allowed = i % 3 !== 0;
  const segments = ["databases", "(default)", "documents", "orders", `o${i}`].map((simple) => ({ simple }));
  return {
    rulesReleaseKey: `projects/${PROJECT}/releases/cloud.firestore-1`,
    requestId: `bench-${i}-${time}`,
    rules: RULES,
    time: new Date(time).toISOString().replace("Z", "123Z"),
    rulesContext: {
      path: `/databases/(default)/documents/orders/o${i}`,
      method,
      time: new Date(time).toISOString(),
      request: {
        mapValue: {
          fields: {
            headers: { mapValue: {} },
            path: { pathValue: { segments } },
            method: { stringValue: method },
            auth: allowed ? { mapValue: { fields: { uid: { stringValue: `user-${i % 50}` }, token: { mapValue: { fields: { email: { stringValue: `u${i % 50}@example.com` } } } } } } } : { nullValue: null },
            resource: { mapValue: { fields: { data: { mapValue: { fields: { total: { intValue: String(i % 200) }, items: { arrayValue: { values: [{ stringValue: "a" }, { stringValue: "b" }] } }, owner: { stringValue: `user-${i % 50}` } } } } } } },
            time: { timestampValue: new Date(time).toISOString() },
          },
        },
      },
      resource: method === "create" ? { undefined: {} } : { mapValue: { fields: { data: { mapValue: { fields: { owner: { stringValue: `user-${i % 50}` } } } } } } },
    },
    granularAllowOutcomes: [{ line: LINES[method], outcome: allowed }],
    outcome: allowed ? "allow" : "deny",
  };
}

// The Emulator UI's /api/config stand-in and the Firestore emulator's /requests stream on one port.
async function startStandIn() {
  const server = await startUiStandIn((at) => ({
    projectId: PROJECT,
    ui: { name: "ui", ...at },
    firestore: { name: "firestore", ...at, webSocketHost: at.host, webSocketPort: at.port },
  }));
  const sockets = new WebSocketServer({ server, path: "/requests" });
  const start = Date.now() - RECORDS * 10;
  const history = Array.from({ length: RECORDS }, (_, i) => record(i, start + i * 10));
  let next = RECORDS;
  let timer = null;
  sockets.on("connection", (socket) => socket.send(JSON.stringify(history)));
  return {
    port: server.address().port,
    // One record to every client each 1/rate seconds, on a fixed schedule.
    flow(count) {
      const began = Date.now();
      let sent = 0;
      return new Promise((resolve) => {
        const tick = () => {
          const due = Math.min(count, Math.floor(((Date.now() - began) * RATE) / 1000) + 1);
          for (; sent < due; sent++) {
            const text = JSON.stringify(record(next, Date.now()));
            next += 1;
            for (const socket of sockets.clients) socket.send(text);
          }
          if (sent >= count) return resolve();
          timer = setTimeout(tick, 2);
        };
        tick();
      });
    },
    close: () => {
      clearTimeout(timer);
      return Promise.all([new Promise((r) => sockets.close(r)), new Promise((r) => server.close(r))]);
    },
  };
}

const percentile = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor((xs.length * p) / 100))];
const fmt = (n) => n.toFixed(2).padStart(7);
// Frames come at the display's 60 Hz: a page that keeps up shows 16.7 ms between them.
const ONE_FRAME_MS = 1000 / 60 + 0.1;

// Installed before the page's scripts: the handler time and arrival of each message of the rules
// stream, the moment each record's row is first in the table, and every frame.
function instrument() {
  const arrivals = new Map();
  window.__bench = { handled: [], arrivals, committed: new Map(), frames: [], measuring: false };
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    set onmessage(handler) {
      super.onmessage = (event) => {
        const at = performance.now();
        handler(event);
        if (!window.__bench.measuring || !this.url.endsWith("/requests") || event.data.startsWith("[")) return;
        window.__bench.handled.push(performance.now() - at);
        arrivals.set(JSON.parse(event.data).requestId, at);
      };
    }
    get onmessage() {
      return super.onmessage;
    }
  };
  new MutationObserver(() => {
    if (!window.__bench.measuring) return;
    const now = performance.now();
    for (const row of document.querySelectorAll('[data-testid="firestore-request-row"]')) {
      const id = row.dataset.requestId;
      if (arrivals.has(id) && !window.__bench.committed.has(id)) window.__bench.committed.set(id, now);
    }
  }).observe(document, { childList: true, subtree: true });
  let last = 0;
  const frame = (now) => {
    if (window.__bench.measuring && last !== 0) window.__bench.frames.push(now - last);
    last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

const standIn = await startStandIn();
const app = await serveStatic(distDir, { appRoutes: true });
const chromium = await launchChromium();
try {
  const page = await chromium.context.newPage();
  await page.addInitScript(instrument);
  await connectToStandIn(page, app.origin, standIn.port);
  await page.waitForFunction(() => document.querySelector('[data-testid="nav-firestore"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 30000 });
  await page.getByTestId("nav-firestore").click();
  await page.getByTestId("firestore-section-requests").click();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="firestore-request-row"]').length > 10, null, { timeout: 30000 });
  // One row open, so its code viewers are drawn too while records arrive.
  await page.getByTestId("firestore-request-toggle").nth(3).click();
  await page.getByTestId("firestore-request-rules-text").waitFor();
  await page.waitForTimeout(500);

  // The reference: frames of the same open panel while nothing arrives.
  await page.evaluate(() => (window.__bench.measuring = true));
  await page.waitForTimeout(2000);
  const idleFrames = await page.evaluate(() => {
    window.__bench.measuring = false;
    return window.__bench.frames.splice(0);
  });

  const count = RATE * SECONDS;
  // The renderer's own account of its main thread: its CPU time does not count waiting for a
  // CPU on a loaded machine, which time in tasks and frame times do.
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const metrics = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map(({ name, value }) => [name, value]));
  const before = await metrics();
  await page.evaluate(() => (window.__bench.measuring = true));
  const flowStart = Date.now();
  await standIn.flow(count);
  const sentMs = Date.now() - flowStart;
  await page.waitForFunction((n) => window.__bench.handled.length >= n, count, { timeout: 120000, polling: 50 });
  const takenMs = Date.now() - flowStart;
  const after = await metrics();
  const busy = (name) => ((after[name] - before[name]) * 1000) / count;
  await page.waitForTimeout(300);
  const result = await page.evaluate(() => {
    window.__bench.measuring = false;
    const { handled, arrivals, committed, frames } = window.__bench;
    const toRow = [...arrivals].filter(([id]) => committed.has(id)).map(([id, at]) => committed.get(id) - at);
    return { handled, toRow, frames, missing: arrivals.size - toRow.length };
  });
  assert.equal(result.handled.length, count, "every record reached the page");


  console.log(`Requests section, ${RECORDS.toLocaleString("en")} evaluations of the emulator's shape then ${RATE} a second for ${SECONDS} s over a loopback WebSocket, Chromium, one row open`);
  console.log(`sent in ${sentMs} ms, all taken in by the page after ${takenMs} ms`);
  console.log(`per record, the socket's message handler (parse and queue; the list takes in what arrived every 16 ms at most): median ${fmt(median(result.handled))} ms, p95 ${fmt(percentile(result.handled, 95))} ms, worst ${fmt(Math.max(...result.handled))} ms`);
  console.log(`per record, arrival to its row in the table (${result.missing} of ${count} passed through the view between two frames, unmeasured): median ${fmt(median(result.toRow))} ms, p95 ${fmt(percentile(result.toRow, 95))} ms, worst ${fmt(Math.max(...result.toRow))} ms`);
  console.log(
    `per record, the page's main thread: ${fmt(busy("ThreadTime"))} ms of CPU time, ${busy("TaskDuration").toFixed(2)} ms in tasks (script ${busy("ScriptDuration").toFixed(2)}, style ${busy("RecalcStyleDuration").toFixed(2)}, layout ${busy("LayoutDuration").toFixed(2)}); tasks take ${((busy("TaskDuration") * RATE) / 10).toFixed(0)}% of the time at ${RATE} a second`,
  );
  console.log(`reference, frames of the open panel with nothing arriving, ${idleFrames.length} frames: median ${fmt(median(idleFrames))} ms, worst ${fmt(Math.max(...idleFrames))} ms`);
  console.log(`frames while records arrive, ${result.frames.length} frames: median ${fmt(median(result.frames))} ms, p95 ${fmt(percentile(result.frames, 95))} ms, worst ${fmt(Math.max(...result.frames))} ms (goal: median <= 16 ms, one frame at 60 Hz) ${median(result.frames) <= ONE_FRAME_MS ? "met" : "MISSED"}`);
} finally {
  await chromium.close();
  await app.close();
  await standIn.close();
}
