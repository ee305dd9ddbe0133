#!/usr/bin/env node
// The emulator suite from the command line.
//
//   node e2e/harness/cli.mjs demo [--endpoints-file FILE] [--project-id demo-tarnel] [--ui-port 4000] [--verbose]
//       Starts a seeded suite in the foreground, prints its endpoints, stops on SIGINT/SIGTERM.
//   node e2e/harness/cli.mjs start --endpoints-file FILE [--project-id ID] [--no-seed] [--verbose]
//       Same, quietly; writes the endpoints as JSON into FILE once ready (removed again at stop).
//   node e2e/harness/cli.mjs check
//       Names what a suite would miss on this machine; exit 1 when something is missing.
import { writeFileSync, renameSync, rmSync } from "node:fs";
import path from "node:path";
import { parseArgs } from "node:util";
import { startSuite, findMissingPrerequisites, isListening } from "./index.mjs";

const USAGE = `usage:
  node e2e/harness/cli.mjs demo [--endpoints-file FILE] [--project-id ID] [--ui-port PORT] [--verbose]
  node e2e/harness/cli.mjs start --endpoints-file FILE [--project-id ID] [--ui-port PORT] [--no-seed] [--verbose]
  node e2e/harness/cli.mjs check`;

const DEMO_PROJECT_ID = "demo-tarnel";
const DEMO_UI_PORT = 4000; // where the Emulator UI usually is, and where Tarnel looks first

function fail(message, code = 2) {
  console.error(message);
  process.exit(code);
}

function describe(suite) {
  const rows = Object.entries(suite.emulators).map(([name, e]) => {
    const extra = e.webSocketPort ? ` (WebSocket ${e.webSocketHost}:${e.webSocketPort})` : "";
    return `  ${name.padEnd(10)} ${e.host}:${e.port}${extra}`;
  });
  return [
    `Emulator suite ready for project ${suite.projectId} (${(suite.timings.readyMs / 1000).toFixed(1)} s).`,
    `  UI config  ${suite.uiConfigUrl}`,
    ...rows,
    `Functions (${suite.functions.region}): ${Object.values(suite.functions.names).join(", ")}`,
    `Logs: ${suite.logFile}`,
  ].join("\n");
}

async function main() {
  const [command, ...rest] = process.argv.slice(2);
  if (command === "check") {
    const missing = findMissingPrerequisites();
    if (!missing.length) {
      console.log("Everything the emulator suite needs is installed.");
      return;
    }
    fail(`Missing:\n${missing.map((m) => `  - ${m}`).join("\n")}`, 1);
  }
  if (command !== "demo" && command !== "start") fail(USAGE);

  let values;
  try {
    ({ values } = parseArgs({
      args: rest,
      options: {
        "project-id": { type: "string" },
        "ui-port": { type: "string" },
        "endpoints-file": { type: "string" },
        "no-seed": { type: "boolean", default: false },
        verbose: { type: "boolean", default: false },
      },
    }));
  } catch (err) {
    fail(`${err.message}\n${USAGE}`);
  }
  const demo = command === "demo";
  const endpointsFile = values["endpoints-file"] && path.resolve(values["endpoints-file"]);
  if (!demo && !endpointsFile) fail(`start needs --endpoints-file\n${USAGE}`);

  let uiPort = values["ui-port"] ? Number(values["ui-port"]) : undefined;
  if (demo && uiPort === undefined && !(await isListening(DEMO_UI_PORT))) uiPort = DEMO_UI_PORT;

  let suite = null;
  let stopping = false;
  const stopAndExit = async (code, { keepLogs = false } = {}) => {
    if (stopping) return;
    stopping = true;
    if (endpointsFile) rmSync(endpointsFile, { force: true });
    if (suite) {
      if (demo) console.log("Stopping the emulator suite…");
      await suite.stop(keepLogs ? { keep: true } : undefined);
      if (demo) console.log("Emulator suite stopped.");
    }
    process.exit(code);
  };
  // Until the suite exists the harness's exit handler cleans up; afterwards a signal stops it cleanly.
  for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
    process.on(signal, () => (stopping ? process.exit(1) : stopAndExit(0)));
  }

  if (demo) console.log("Starting the emulator suite…");
  try {
    suite = await startSuite({
      projectId: values["project-id"] ?? (demo ? DEMO_PROJECT_ID : undefined),
      uiPort,
      seed: !values["no-seed"],
      handleSignals: false,
      onLog: values.verbose ? (line) => console.log(`  | ${line}`) : undefined,
    });
  } catch (err) {
    if (stopping) return;
    fail(err.message, 1);
  }
  if (stopping) {
    await suite.stop();
    return;
  }
  if (endpointsFile) {
    const partial = `${endpointsFile}.${process.pid}.tmp`;
    writeFileSync(partial, `${JSON.stringify(suite, null, 2)}\n`);
    renameSync(partial, endpointsFile); // readers never see half a file
  }
  console.log(demo ? describe(suite) : `Emulator suite ${suite.projectId} ready; endpoints in ${endpointsFile}`);
  suite.exited.then(({ code, signal }) => {
    if (stopping) return;
    console.error(`firebase-tools exited on its own (code ${code}, signal ${signal}); see ${suite.logFile}`);
    stopAndExit(1, { keepLogs: true });
  });
}

main();
