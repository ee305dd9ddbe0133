// Finding and ending every process of one suite.
//
// firebase-tools starts the Java emulators with `detached: true` (each in a process group of its
// own), so a process group alone does not hold a suite. Every process of a suite inherits the
// variable TARNEL_HARNESS_RUN=<run id> from the firebase-tools child, and /proc/<pid>/environ keeps
// it even after a process is re-parented: that marker finds them all.
import { readdirSync, readFileSync } from "node:fs";
import { spawn } from "node:child_process";
import path from "node:path";
import { HARNESS_DIR } from "./prerequisites.mjs";

export const RUN_MARKER = "TARNEL_HARNESS_RUN";

/** Process ids whose environment holds TARNEL_HARNESS_RUN=<runId> (this process excluded). */
export function findRunProcesses(runId) {
  const needle = Buffer.from(`\0${RUN_MARKER}=${runId}\0`);
  const nul = Buffer.from([0]);
  const pids = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const pid = Number(entry);
    if (pid === process.pid) continue;
    let environ;
    try {
      environ = readFileSync(`/proc/${entry}/environ`);
    } catch {
      continue; // gone, or not ours to read
    }
    if (Buffer.concat([nul, environ, nul]).includes(needle) && !isZombie(pid)) pids.push(pid);
  }
  return pids;
}

function isZombie(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat.slice(stat.lastIndexOf(")") + 2).startsWith("Z");
  } catch {
    return true;
  }
}

export function signalRunProcesses(runId, signal) {
  const pids = findRunProcesses(runId);
  for (const pid of pids) {
    try {
      process.kill(pid, signal);
    } catch {
      // already gone
    }
  }
  return pids;
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return err.code === "EPERM";
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** SIGTERM every marked process, then SIGKILL what is left after `graceMs`. Resolves when none is left. */
export async function endRunProcesses(runId, graceMs = 3000) {
  if (!signalRunProcesses(runId, "SIGTERM").length) return;
  const deadline = Date.now() + graceMs;
  while (Date.now() < deadline) {
    await sleep(100);
    if (!findRunProcesses(runId).length) return;
  }
  signalRunProcesses(runId, "SIGKILL");
  for (let i = 0; i < 50 && findRunProcesses(runId).length; i++) await sleep(100);
}

/**
 * A small detached watcher that outlives `watchPid`: when that process dies without stopping its
 * suite (SIGKILL, a crash), the watcher ends the suite's processes and removes the run folder.
 * The watcher is not marked, so it never ends itself.
 */
export function startReaper({ watchPid, runId, runDir, keepRunDir, env }) {
  const childEnv = { ...env };
  delete childEnv[RUN_MARKER];
  const child = spawn(
    process.execPath,
    [path.join(HARNESS_DIR, "reaper.mjs"), String(watchPid), runId, runDir, keepRunDir ? "keep" : "remove"],
    { detached: true, stdio: "ignore", env: childEnv },
  );
  child.unref();
  return child;
}
