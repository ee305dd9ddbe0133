// Starting and stopping: a clean end on every signal, no orphans, and loud failures.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { RESERVATIONS_DIR } from "../harness/ports.mjs";
import { SEED } from "../harness/seed.mjs";
import {
  HarnessError,
  findMissingPrerequisites,
  findRunProcesses,
  isListening,
  releasePorts,
  reserveFreePorts,
  startSuite,
} from "../harness/index.mjs";

const CLI = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "harness", "cli.mjs");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, condition, timeoutMs = 180000, pollMs = 200) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`Timed out waiting for ${what}`);
    await sleep(pollMs);
  }
}

const INDEX = path.join(path.dirname(CLI), "index.mjs");
// A program that uses the JS API and relies on its default signal handling.
const API_PROGRAM = `
  const { startSuite } = await import(${JSON.stringify(INDEX)});
  const suite = await startSuite({ seed: false, projectId: process.argv[1] });
  console.log("ENDPOINTS " + JSON.stringify(suite));
  setInterval(() => {}, 1000);
`;

function runCli(args) {
  return runNode([CLI, ...args]);
}

function runNode(args) {
  const child = spawn(process.execPath, args, { stdio: ["ignore", "pipe", "pipe"] });
  const run = { child, output: "", exit: null };
  child.stdout.on("data", (d) => (run.output += d));
  child.stderr.on("data", (d) => (run.output += d));
  run.exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve((run.exit = { code, signal }))));
  return run;
}

const RUNS_DIR = path.join(path.dirname(CLI), "..", ".runs");

/** The ports that process `pid` holds reserved. */
function portsReservedBy(pid) {
  return readdirSync(RESERVATIONS_DIR).filter((port) => {
    try {
      return Number(readFileSync(path.join(RESERVATIONS_DIR, port, "owner"), "utf8")) === pid;
    } catch {
      return false;
    }
  });
}

/**
 * Starts the CLI, waits until its suite is ready, runs `inspect` on it, sends `signal`, and checks
 * that no process, port, run folder or endpoints file of it is left.
 */
async function signalAndCheck({ mode, signal, expectCode, seed = false, inspect }) {
  const dir = mkdtempSync(path.join(os.tmpdir(), "tarnel-cli-"));
  const endpointsFile = path.join(dir, "endpoints.json");
  const [uiPort] = await reserveFreePorts(1);
  const projectId = `demo-cli-${mode}-${signal.toLowerCase()}`;
  const run = {
    demo: () => runCli(["demo", "--project-id", projectId, "--ui-port", String(uiPort)]),
    start: () => runCli(["start", "--endpoints-file", endpointsFile, "--project-id", projectId, ...(seed ? [] : ["--no-seed"])]),
    api: () => runNode(["--input-type=module", "-e", API_PROGRAM, projectId]),
  }[mode]();
  const readEndpoints = () =>
    mode === "api"
      ? JSON.parse(/^ENDPOINTS (.+)$/m.exec(run.output)?.[1] ?? "null")
      : existsSync(endpointsFile) && JSON.parse(readFileSync(endpointsFile, "utf8"));
  try {
    const runDir = await until(`the ${mode} suite to be ready`, () => {
      if (run.exit) throw new Error(`cli ${mode} exited early (${JSON.stringify(run.exit)}):\n${run.output}`);
      if (mode === "demo") return /^Logs: (.+)\/emulators\.log$/m.exec(run.output)?.[1];
      const endpoints = readEndpoints();
      return endpoints && path.join(RUNS_DIR, endpoints.runId);
    });
    const runId = path.basename(runDir);
    const endpoints = mode === "demo" ? null : readEndpoints();
    const ports = endpoints ? Object.values(endpoints.emulators).map((e) => e.port) : [uiPort];
    assert.equal(endpoints?.projectId ?? projectId, projectId);
    assert.ok(findRunProcesses(runId).length >= 3, "firebase-tools and both Java emulators run");
    assert.equal(portsReservedBy(run.child.pid).length, 11, "its ports (ten emulator ports and the Storage stand-in's) are reserved while it runs");
    await inspect?.({ run, endpoints, uiPort, projectId });

    run.child.kill(signal);
    const exit = await run.exited;
    if (expectCode !== undefined) assert.equal(exit.code, expectCode, run.output);
    // After SIGKILL nothing in the dead process can clean up: the reaper does.
    await until(`no process of ${runId} to be left`, () => findRunProcesses(runId).length === 0, 30000);
    await until(`the run folder of ${runId} to be removed`, () => !existsSync(runDir), 10000);
    await until(`the ports reserved by ${mode} to be given back`, () => portsReservedBy(run.child.pid).length === 0, 10000);
    for (const port of ports) assert.equal(await isListening(port), false, `port ${port} is free again`);
    if (mode === "start" && signal !== "SIGKILL") assert.ok(!existsSync(endpointsFile), "the endpoints file is removed at stop");
  } finally {
    if (!run.exit) run.child.kill("SIGKILL");
    releasePorts([uiPort]);
    rmSync(dir, { recursive: true, force: true });
  }
}

test("the CLI and the JS API stop their suite on SIGTERM and SIGINT, and the reaper after SIGKILL: no orphans", async () => {
  await Promise.all([
    signalAndCheck({
      mode: "demo",
      signal: "SIGTERM",
      expectCode: 0,
      inspect: ({ run, uiPort, projectId }) => {
        assert.match(run.output, new RegExp(`ready for project ${projectId}`));
        assert.match(run.output, new RegExp(`UI config  http://127\\.0\\.0\\.1:${uiPort}/api/config`));
      },
    }),
    signalAndCheck({
      mode: "start",
      signal: "SIGINT",
      expectCode: 0,
      seed: true,
      // The endpoints file holds what a desktop test needs, and the suite is seeded.
      inspect: async ({ endpoints, projectId }) => {
        assert.equal(endpoints.uiConfigUrl, `http://127.0.0.1:${endpoints.emulators.ui.port}/api/config`);
        for (const name of ["hub", "ui", "auth", "firestore", "functions", "pubsub", "eventarc", "tasks", "logging"]) {
          assert.equal(typeof endpoints.emulators[name].port, "number", name);
        }
        assert.equal((await (await fetch(endpoints.uiConfigUrl)).json()).projectId, projectId);
        const { port } = endpoints.emulators.auth;
        const users = await fetch(
          `http://127.0.0.1:${port}/identitytoolkit.googleapis.com/v1/projects/${projectId}/accounts:batchGet`,
          { headers: { Authorization: "Bearer owner" } },
        );
        assert.equal((await users.json()).users.length, SEED.authUsers.length);
      },
    }),
    signalAndCheck({ mode: "start", signal: "SIGKILL" }),
    // The JS API's own handler: a clean stop, then the exit status of the signal.
    signalAndCheck({ mode: "api", signal: "SIGTERM", expectCode: 143 }),
  ]);
});

test("a missing package or binary is named, never passed over", async () => {
  await assert.rejects(startSuite({ gcloudPlatformDir: "/nonexistent/google-cloud-sdk/platform" }), (err) => {
    assert.ok(err instanceof HarnessError);
    assert.match(err.message, /google-cloud-cli-firestore-emulator/);
    assert.match(err.message, /google-cloud-cli-pubsub-emulator/);
    assert.match(err.message, /bash e2e\/setup\.sh/);
    return true;
  });
  const withoutJava = findMissingPrerequisites({ env: { ...process.env, PATH: "/nonexistent" } });
  assert.ok(withoutJava.some((m) => /java .*openjdk-17-jre-headless/.test(m)), withoutJava.join("\n"));
  assert.deepEqual(findMissingPrerequisites(), [], "this machine has everything");
});

test("a suite that is not ready in time fails, names what it waited for, and leaves nothing", async () => {
  let failure;
  await assert.rejects(startSuite({ seed: false, readyTimeoutMs: 1500, projectId: "demo-too-slow" }), (err) => {
    failure = err;
    assert.ok(err instanceof HarnessError);
    assert.match(err.message, /not ready after 2 s/);
    assert.match(err.message, /auth: GET \/emulator\/v1\/projects\/<project>\/config answers/);
    assert.match(err.message, /Last lines of firebase-tools \(project demo-too-slow\)/);
    return true;
  });
  assert.deepEqual(findRunProcesses(failure.runId), []);
  assert.ok(!existsSync(failure.runDir), "the run folder is removed");
});
