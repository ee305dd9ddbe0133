// One Local Emulator Suite on loopback: its own demo project, free ports, TMPDIR and HOME.
import { spawn } from "node:child_process";
import { mkdirSync, writeFileSync, copyFileSync, rmSync, createWriteStream } from "node:fs";
import { randomBytes } from "node:crypto";
import path from "node:path";
import {
  E2E_DIR,
  FUNCTIONS_DIR,
  HARNESS_DIR,
  DEFAULT_GCLOUD_PLATFORM_DIR,
  HarnessError,
  assertPrerequisites,
  emulatorPackagePaths,
} from "./prerequisites.mjs";
import { writeFirestoreLauncher, writePubsubLauncher, writeNpmShim } from "./launchers.mjs";
import { reserveFreePorts, releasePorts, isListening } from "./ports.mjs";
import { RUN_MARKER, endRunProcesses, signalRunProcesses, startReaper } from "./processes.mjs";
import { OWNER_HEADERS, emulatorUrl } from "./http.mjs";
import { seedSuite } from "./seed.mjs";
import { startStorageStandIn } from "./storage-stand-in.mjs";

export const FUNCTIONS_REGION = "us-central1";
/** The functions of ./functions, by the kind the Functions page shows. */
export const FUNCTION_NAMES = Object.freeze({
  http: "helloHttp",
  callable: "greetCallable",
  pubsub: "onTarnelEvent",
  taskQueue: "processTask",
  scheduled: "dailyDigest",
});
export const EVENTS_TOPIC = "tarnel-events";

const HOST = "127.0.0.1";
const PORT_NAMES = ["hub", "ui", "logging", "auth", "functions", "eventarc", "tasks", "firestore", "firestoreWebSocket", "pubsub", "storage"];
const DEFAULT_RUNS_DIR = path.join(E2E_DIR, ".runs");
const READY_TIMEOUT_MS = Number(process.env.TARNEL_EMULATORS_READY_TIMEOUT_MS || 180000);
const STOP_GRACE_MS = 15000;
const LOG_TAIL_LINES = 60;

const liveSuites = new Set();
let instanceCounter = 0;

/**
 * Starts a suite and resolves once every emulator answers (and the seed is in, unless `seed` is false).
 *
 * @param {object} [options]
 * @param {string} [options.projectId] must begin with "demo-"; a fresh one by default
 * @param {boolean} [options.seed=true]
 * @param {string} [options.runsDir] where the per-run folder goes (default e2e/.runs)
 * @param {boolean} [options.keepRunDir] keep the run folder after stop (also TARNEL_KEEP_RUNS=1)
 * @param {(line: string) => void} [options.onLog] each output line of firebase-tools
 * @param {number} [options.readyTimeoutMs]
 * @param {number} [options.pollMs=100] readiness poll interval
 * @param {string} [options.gcloudPlatformDir] where the Google Cloud CLI emulator packages are
 * @param {number} [options.uiPort] a fixed port for the /api/config stand-in (others are always free ports)
 * @param {boolean} [options.handleSignals=true] stop every suite of this process on SIGINT/SIGTERM/SIGHUP
 *   and exit; without it the caller handles signals (suites still die with the process at exit)
 */
export async function startSuite(options = {}) {
  const projectId = options.projectId ?? `demo-tarnel-${randomBytes(4).toString("hex")}`;
  if (!/^demo-[a-z0-9-]{1,24}$/.test(projectId)) {
    throw new HarnessError(`Project id "${projectId}" must begin with "demo-" (lower-case letters, digits, hyphens): the harness never talks to a real project`);
  }
  const gcloudPlatformDir = options.gcloudPlatformDir ?? DEFAULT_GCLOUD_PLATFORM_DIR;
  assertPrerequisites({ gcloudPlatformDir });
  installProcessHandlers({ signals: options.handleSignals !== false });

  // A port taken by a program outside the harness between choosing and binding fails the start:
  // try again with other ports.
  for (let attempt = 1; ; attempt++) {
    try {
      return await startOnce({ ...options, projectId, gcloudPlatformDir });
    } catch (err) {
      if (attempt >= 3 || !err.portInUse) throw err;
    }
  }
}

async function startOnce(options) {
  const { projectId, gcloudPlatformDir } = options;
  const keepRunDir = options.keepRunDir ?? process.env.TARNEL_KEEP_RUNS === "1";
  const runId = `${projectId}-${process.pid}-${++instanceCounter}`;
  const runDir = path.resolve(options.runsDir ?? process.env.TARNEL_E2E_RUNS_DIR ?? DEFAULT_RUNS_DIR, runId);
  const dirs = {
    tmp: path.join(runDir, "tmp"),
    home: path.join(runDir, "home"),
    config: path.join(runDir, "home", ".config"),
    cache: path.join(runDir, "home", ".cache"),
    data: path.join(runDir, "home", ".local", "share"),
    bin: path.join(runDir, "bin"),
  };
  rmSync(runDir, { recursive: true, force: true });
  for (const dir of Object.values(dirs)) mkdirSync(dir, { recursive: true });

  const { firestoreJar, pubsubScript } = emulatorPackagePaths(gcloudPlatformDir);
  const firestoreLauncher = writeFirestoreLauncher(dirs.bin, firestoreJar);
  const pubsubLauncher = writePubsubLauncher(dirs.bin, pubsubScript);
  writeNpmShim(dirs.bin);
  copyFileSync(path.join(HARNESS_DIR, "firestore.rules"), path.join(runDir, "firestore.rules"));
  // firebase-tools fetches a "message of the day" unless its configstore says it did so today.
  mkdirSync(path.join(dirs.config, "configstore"), { recursive: true });
  writeFileSync(
    path.join(dirs.config, "configstore", "firebase-tools.json"),
    JSON.stringify({ motd: { fetched: Date.now() }, usage: false }),
  );

  const chosen = await reserveFreePorts(PORT_NAMES.length, HOST);
  const ports = Object.fromEntries(PORT_NAMES.map((name, i) => [name, chosen[i]]));
  if (options.uiPort) ports.ui = options.uiPort;

  const at = (name) => ({ host: HOST, port: ports[name] });
  writeFileSync(
    path.join(runDir, "firebase.json"),
    JSON.stringify(
      {
        firestore: { rules: "firestore.rules" },
        functions: [{ source: path.relative(runDir, FUNCTIONS_DIR), codebase: "default", runtime: "nodejs20" }],
        emulators: {
          singleProjectMode: true,
          hub: at("hub"),
          logging: at("logging"),
          auth: at("auth"),
          functions: at("functions"),
          eventarc: at("eventarc"),
          tasks: at("tasks"),
          firestore: { ...at("firestore"), websocketPort: ports.firestoreWebSocket },
          pubsub: at("pubsub"),
          ui: { enabled: false },
        },
      },
      null,
      2,
    ),
  );

  const env = { ...process.env };
  for (const key of Object.keys(env)) {
    // Settings of another suite (or of the test runner) must not leak into this one.
    if (/_EMULATOR_HOST$|^FIREBASE_|^GCLOUD_|^GOOGLE_CLOUD_|^NODE_TEST_CONTEXT$|^NODE_OPTIONS$/.test(key)) delete env[key];
  }
  Object.assign(env, {
    CI: "true", // otherwise firebase-tools fetches a start-up message from the internet
    HOME: dirs.home,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_DATA_HOME: dirs.data,
    TMPDIR: dirs.tmp,
    TMP: dirs.tmp,
    TEMP: dirs.tmp,
    JAVA_TOOL_OPTIONS: `-Djava.io.tmpdir=${dirs.tmp}`,
    PATH: `${dirs.bin}${path.delimiter}${process.env.PATH ?? ""}`,
    FIRESTORE_EMULATOR_BINARY_PATH: firestoreLauncher,
    PUBSUB_EMULATOR_BINARY_PATH: pubsubLauncher,
    // Google's client libraries otherwise probe the cloud metadata server (a non-loopback address).
    METADATA_SERVER_DETECTION: "none",
    START_LOGGING_EMULATOR: "true", // the logging stream starts with the UI only, unless asked
    // Functions are discovered through a manifest file in TMPDIR, not through a port picked at
    // random in 8000-8999 that two suites starting together could both pick.
    FIREBASE_FUNCTIONS_DISCOVERY_OUTPUT_PATH: "true",
    [RUN_MARKER]: runId,
    TARNEL_UI_CONFIG: JSON.stringify({ projectId, host: HOST, port: ports.ui, hubHost: HOST, hubPort: ports.hub, storage: at("storage") }),
  });

  const emulators = {
    hub: at("hub"),
    ui: at("ui"),
    auth: at("auth"),
    firestore: { ...at("firestore"), webSocketHost: HOST, webSocketPort: ports.firestoreWebSocket },
    functions: at("functions"),
    pubsub: at("pubsub"),
    eventarc: at("eventarc"),
    tasks: at("tasks"),
    logging: at("logging"),
    storage: at("storage"),
  };
  const endpoints = {
    projectId,
    runId,
    host: HOST,
    uiConfigUrl: `http://${HOST}:${ports.ui}/api/config`,
    emulators,
    functions: { region: FUNCTIONS_REGION, names: { ...FUNCTION_NAMES }, eventsTopic: EVENTS_TOPIC },
  };

  // The Storage emulator cannot start offline; our stand-in answers in its place, in this process.
  let storageStandIn;
  try {
    storageStandIn = await startStorageStandIn({ projectId, host: HOST, port: ports.storage, seed: options.seed !== false });
  } catch (err) {
    releasePorts(chosen);
    rmSync(runDir, { recursive: true, force: true });
    throw new HarnessError(`The Storage stand-in could not listen on ${HOST}:${ports.storage}: ${err.message}`, { portInUse: err.code === "EADDRINUSE" });
  }

  const logFile = path.join(runDir, "emulators.log");
  const logStream = createWriteStream(logFile);
  const tail = [];
  let reportedReady = false;
  let portTaken = false;
  const startedAt = performance.now();
  const child = spawn(
    process.execPath,
    [
      path.join(HARNESS_DIR, "firebase-emulators.cjs"),
      "emulators:start",
      "--project",
      projectId,
      "--only",
      "auth,firestore,functions,pubsub",
      // firebase-debug.log in the run folder, with every request firebase-tools makes
      ...(process.env.TARNEL_FIREBASE_DEBUG === "1" ? ["--debug"] : []),
    ],
    { cwd: runDir, env, detached: true, stdio: ["ignore", "pipe", "pipe"] },
  );
  let exitInfo = null;
  const exited = new Promise((resolve) => {
    child.once("exit", (code, signal) => {
      exitInfo = { code, signal };
      resolve(exitInfo);
    });
    child.once("error", (err) => {
      exitInfo = { code: null, signal: null, error: err };
      resolve(exitInfo);
    });
  });
  let partial = "";
  const onData = (chunk) => {
    const text = chunk.toString("utf8");
    logStream.write(text);
    const lines = (partial + text).split("\n");
    partial = lines.pop();
    for (const line of lines) {
      tail.push(line);
      if (tail.length > LOG_TAIL_LINES) tail.shift();
      reportedReady ||= line.includes("All emulators ready!");
      portTaken ||= /already in use|EADDRINUSE|could not listen|port taken|is not open on/i.test(line);
      options.onLog?.(line);
    }
  };
  child.stdout.on("data", onData);
  child.stderr.on("data", onData);

  const reaper = startReaper({ watchPid: process.pid, runId, runDir, keepRunDir, env: process.env });

  let stopping = null;
  const record = { runId, runDir, keepRunDir, child, reaper, ports: chosen, storageStandIn };
  /** Stops the suite; the run folder goes too unless it is to be kept. Calling again answers the same promise. */
  const stop = ({ keep = keepRunDir } = {}) => {
    stopping ??= (async () => {
      if (!exitInfo && child.pid) {
        try {
          process.kill(child.pid, "SIGINT"); // firebase-tools' clean shutdown of every emulator
        } catch {
          // already gone
        }
        const grace = new AbortController();
        await Promise.race([exited, delay(STOP_GRACE_MS, grace.signal)]);
        grace.abort();
      }
      killGroup(child.pid, "SIGKILL");
      await Promise.all([endRunProcesses(runId), storageStandIn.close()]);
      try {
        process.kill(reaper.pid, "SIGTERM");
      } catch {
        // already gone
      }
      releasePorts(chosen);
      await new Promise((resolve) => logStream.end(resolve));
      if (!keep) rmSync(runDir, { recursive: true, force: true });
      liveSuites.delete(record);
    })();
    return stopping;
  };
  record.stop = stop;
  liveSuites.add(record);

  const readyChecks = readinessChecks(endpoints, () => reportedReady);
  let milestones;
  try {
    milestones = await waitUntilReady(readyChecks, {
      startedAt,
      timeoutMs: options.readyTimeoutMs ?? READY_TIMEOUT_MS,
      pollMs: options.pollMs ?? 100,
      exited: () => exitInfo,
    });
  } catch (err) {
    await stop().catch(() => {});
    const keptNote = keepRunDir
      ? `\nThe run folder ${runDir} is kept.`
      : "\n(Set TARNEL_KEEP_RUNS=1 to keep the run folder with every emulator's log.)";
    throw new HarnessError(
      `${err.message}\nLast lines of firebase-tools (project ${projectId}):\n${tail.map((l) => `  | ${l}`).join("\n")}${keptNote}`,
      { portInUse: portTaken, pending: err.pending, runId, runDir },
    );
  }
  const readyMs = performance.now() - startedAt;
  if (options.seed !== false) {
    try {
      await seedSuite(endpoints);
    } catch (err) {
      await stop().catch(() => {});
      throw new HarnessError(`The emulators started but the seed failed: ${err.message}`);
    }
  }
  const suite = {
    ...endpoints,
    pid: child.pid,
    runDir,
    logFile,
    timings: { readyMs, seededMs: performance.now() - startedAt, milestones },
    /** The Storage stand-in: objects, many-object seeding, injected failures (see storage-stand-in.mjs). */
    storage: storageStandIn,
    toJSON: () => ({ ...endpoints, pid: child.pid }),
    /** Resolves with {code, signal} when firebase-tools exits (after stop(), or on its own). */
    exited,
    stop,
  };
  return suite;
}

/** Resolves after `ms`, or at once when `signal` aborts (so a lost race leaves no timer behind). */
function delay(ms, signal) {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal?.addEventListener("abort", () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

function killGroup(pid, signal) {
  if (!pid) return;
  try {
    process.kill(-pid, signal);
  } catch {
    // no such group any more
  }
}

async function getJson(url) {
  const answer = await fetch(url, { headers: OWNER_HEADERS, signal: AbortSignal.timeout(2000) });
  if (!answer.ok) return null;
  return answer.json();
}

/**
 * What "ready" means, emulator by emulator: its port (`listen`) accepts connections, and then its
 * `test`, if any, answers true.
 */
function readinessChecks(endpoints, reportedReady) {
  const { projectId, emulators } = endpoints;
  const url = (name, p) => emulatorUrl(endpoints, name, p);
  const names = Object.values(FUNCTION_NAMES);
  const queueKey = `queue:${projectId}-${FUNCTIONS_REGION}-${FUNCTION_NAMES.taskQueue}`;
  return [
    { name: "hub", listen: emulators.hub, what: "GET /emulators answers", test: async () => !!(await getJson(url("hub", "/emulators"))) },
    {
      name: "ui",
      listen: emulators.ui,
      what: "the /api/config stand-in answers with the project id",
      test: async () => (await getJson(endpoints.uiConfigUrl))?.projectId === projectId,
    },
    { name: "logging", listen: emulators.logging, what: "the logging stream accepts connections" },
    { name: "storage", listen: emulators.storage, what: "the Storage stand-in lists its buckets", test: async () => !!(await getJson(url("storage", "/b"))) },
    { name: "eventarc", listen: emulators.eventarc, what: "the Eventarc emulator accepts connections" },
    { name: "tasks", listen: emulators.tasks, what: "GET /queueStats answers", test: async () => !!(await getJson(url("tasks", "/queueStats"))) },
    {
      name: "functions",
      listen: emulators.functions,
      what: "GET /backends answers",
      test: async () => !!(await getJson(url("functions", "/backends"))),
    },
    {
      name: "firestore",
      listen: emulators.firestore,
      what: "GET / answers Ok",
      test: async () => {
        const answer = await fetch(url("firestore", "/"), { signal: AbortSignal.timeout(2000) });
        return answer.ok && (await answer.text()).trim() === "Ok";
      },
    },
    {
      name: "auth",
      listen: emulators.auth,
      what: "GET /emulator/v1/projects/<project>/config answers",
      test: async () => !!(await getJson(url("auth", `/emulator/v1/projects/${projectId}/config`))),
    },
    {
      name: "pubsub",
      listen: emulators.pubsub,
      what: "GET /v1/projects/<project>/topics answers",
      test: async () => !!(await getJson(url("pubsub", `/v1/projects/${projectId}/topics`))),
    },
    {
      name: "function triggers",
      what: `/backends lists ${names.join(", ")}; the topic ${EVENTS_TOPIC} and the queue ${queueKey} exist`,
      test: async () => {
        const [backends, topics, queues] = await Promise.all([
          getJson(url("functions", "/backends")),
          getJson(url("pubsub", `/v1/projects/${projectId}/topics`)),
          getJson(url("tasks", "/queueStats")),
        ]);
        const listed = new Set((backends?.backends ?? []).flatMap((b) => (b.functionTriggers ?? []).map((t) => t.name)));
        return (
          names.every((n) => listed.has(n)) &&
          (topics?.topics ?? []).some((t) => t.name === `projects/${projectId}/topics/${EVENTS_TOPIC}`) &&
          !!queues?.[queueKey]
        );
      },
    },
    {
      name: "firebase-tools",
      what: 'firebase-tools prints "All emulators ready!"',
      test: async () => reportedReady(),
    },
  ];
}

/**
 * Polls every pending check until all pass. Resolves to when each check's port first accepted a
 * connection (`listeningMs`) and when it passed (`ms`), in milliseconds after start, ordered by `ms`.
 */
async function waitUntilReady(checks, { startedAt, timeoutMs, pollMs, exited }) {
  const pending = new Set(checks);
  const milestones = [];
  const listeningAt = new Map();
  const deadline = startedAt + timeoutMs;
  while (pending.size) {
    const exit = exited();
    if (exit) {
      const how = exit.error ? `could not start (${exit.error.message})` : `exited (code ${exit.code}, signal ${exit.signal})`;
      const err = new Error(`firebase-tools ${how} before the suite was ready; not ready: ${[...pending].map((c) => c.name).join(", ")}`);
      err.pending = [...pending].map((c) => c.name);
      throw err;
    }
    if (performance.now() > deadline) {
      const err = new Error(
        `The emulator suite was not ready after ${Math.round(timeoutMs / 1000)} s. Still waiting for:\n` +
          [...pending].map((c) => `  - ${c.name}: ${c.what}`).join("\n"),
      );
      err.pending = [...pending].map((c) => c.name);
      throw err;
    }
    await Promise.all(
      [...pending].map(async (check) => {
        let ok = false;
        try {
          if (check.listen && !listeningAt.has(check)) {
            if (!(await isListening(check.listen.port, check.listen.host))) return;
            listeningAt.set(check, performance.now() - startedAt);
          }
          ok = check.test ? await check.test() : true;
        } catch {
          ok = false;
        }
        if (ok) {
          pending.delete(check);
          const ms = performance.now() - startedAt;
          milestones.push({ name: check.name, ms, ...(listeningAt.has(check) ? { listeningMs: listeningAt.get(check) } : {}) });
        }
      }),
    );
    if (pending.size) await delay(pollMs);
  }
  return milestones.sort((a, b) => a.ms - b.ms);
}

let exitHandlerInstalled = false;
let signalHandlersInstalled = false;

/** Every suite of this process ends with it: at exit (at once) and, if asked, on a signal (after a clean stop). */
function installProcessHandlers({ signals }) {
  if (!exitHandlerInstalled) {
    exitHandlerInstalled = true;
    process.on("exit", killLiveSuitesNow);
  }
  if (!signals || signalHandlersInstalled) return;
  signalHandlersInstalled = true;
  let signalled = false;
  const onSignal = (number) => {
    if (signalled) process.exit(128 + number); // a second signal: the exit handler kills at once
    signalled = true;
    stopAllSuites().then(() => process.exit(128 + number));
  };
  process.on("SIGINT", () => onSignal(2));
  process.on("SIGTERM", () => onSignal(15));
  process.on("SIGHUP", () => onSignal(1));
}

function killLiveSuitesNow() {
  for (const record of liveSuites) {
    killGroup(record.child.pid, "SIGKILL");
    signalRunProcesses(record.runId, "SIGKILL");
    releasePorts(record.ports);
    try {
      process.kill(record.reaper.pid, "SIGTERM");
    } catch {
      // already gone
    }
    if (!record.keepRunDir) rmSync(record.runDir, { recursive: true, force: true });
  }
}

/** Stops every suite started by this process. */
export async function stopAllSuites() {
  await Promise.allSettled([...liveSuites].map((r) => r.stop()));
}

