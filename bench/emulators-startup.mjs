#!/usr/bin/env node
// Start to ready of the whole emulator suite, and the share each emulator takes.
//
//   node bench/emulators-startup.mjs [--runs 3] [--seed]
//
// Each run starts a fresh suite (its own project, ports and folders), polls every endpoint every
// 25 ms, and stops it. firebase-tools starts the emulators one after another, each once the one
// before listens; so an emulator's step runs from the previous port opening to its own port
// opening, and the steps add up to start-to-ready. The last steps are the functions' discovery and
// registration, and firebase-tools' own "ready". "answer" is how much later than its port opening
// an emulator first answered its readiness request (this overlaps the next steps).
// Prints numbers only; nothing here passes or fails on time.
import { parseArgs } from "node:util";
import os from "node:os";
import { startSuite } from "../e2e/harness/index.mjs";

const { values } = parseArgs({
  options: { runs: { type: "string", default: "3" }, seed: { type: "boolean", default: false } },
});
const runs = Number(values.runs);

const NOTES = {
  hub: "node loads firebase-tools, then the hub and the UI stand-in",
  functions: "the Functions server (its functions load at the end)",
  firestore: "a JVM",
  pubsub: "a JVM",
  logging: "includes waiting for the Pub/Sub emulator to answer",
  "firebase-tools": 'functions discovered and registered; it prints "All emulators ready!"',
  "function triggers": "/backends, the topic and the queue all answer",
};

const fmt = (ms) => (ms / 1000).toFixed(2).padStart(6);

const results = [];
for (let i = 1; i <= runs; i++) {
  const suite = await startSuite({ seed: values.seed, pollMs: 25 });
  const steps = [];
  let previous = 0;
  const events = suite.timings.milestones
    .filter((m) => m.name !== "ui") // the stand-in starts with the hub, in the same process
    .map((m) => ({ name: m.name, at: m.listeningMs ?? m.ms, answer: m.listeningMs === undefined ? null : m.ms - m.listeningMs }))
    .sort((a, b) => a.at - b.at);
  for (const e of events) {
    steps.push({ ...e, step: e.at - previous });
    previous = e.at;
  }
  results.push({ readyMs: suite.timings.readyMs, seedMs: suite.timings.seededMs - suite.timings.readyMs, steps });
  await suite.stop();

  console.log(`run ${i}/${runs}: ready after ${fmt(suite.timings.readyMs).trim()} s${values.seed ? `, seeded ${fmt(results.at(-1).seedMs).trim()} s later` : ""}`);
  console.log(`  ${"step".padEnd(18)} ${"at s".padStart(6)} ${"step s".padStart(6)}  share  ${"answer s".padStart(8)}`);
  for (const s of steps) {
    const share = ((100 * s.step) / suite.timings.readyMs).toFixed(1).padStart(5);
    const answer = s.answer === null ? "" : fmt(s.answer);
    console.log(`  ${s.name.padEnd(18)} ${fmt(s.at)} ${fmt(s.step)} ${share} %  ${answer.padStart(8)}  ${NOTES[s.name] ?? ""}`);
  }
}

// Mean step per endpoint over the runs (an endpoint's order can differ by a poll between runs).
const totals = new Map();
for (const r of results) for (const s of r.steps) totals.set(s.name, (totals.get(s.name) ?? 0) + s.step);
const meanReady = results.reduce((n, r) => n + r.readyMs, 0) / runs;
const sorted = results.map((r) => r.readyMs).sort((a, b) => a - b);
console.log(`\nsummary over ${runs} run(s) on ${os.cpus().length} cores, load average ${os.loadavg()[0].toFixed(2)}:`);
console.log(`  start to ready: mean ${fmt(meanReady).trim()} s, min ${fmt(sorted[0]).trim()} s, max ${fmt(sorted.at(-1)).trim()} s`);
if (values.seed) console.log(`  seed: mean ${fmt(results.reduce((n, r) => n + r.seedMs, 0) / runs).trim()} s`);
console.log(`  ${"step".padEnd(18)} ${"mean s".padStart(6)}  share of start to ready`);
for (const [name, total] of [...totals].sort((a, b) => b[1] - a[1])) {
  console.log(`  ${name.padEnd(18)} ${fmt(total / runs)} ${((100 * total) / runs / meanReady).toFixed(1).padStart(5)} %`);
}
