// Watches a harness process; when it is gone without having stopped its suite, ends the suite and
// gives back the ports it had reserved.
// Started detached by processes.mjs: node reaper.mjs <watch pid> <run id> <run folder> keep|remove
import { rmSync } from "node:fs";
import { endRunProcesses, isAlive } from "./processes.mjs";
import { releasePortsOf } from "./ports.mjs";

const [watchPid, runId, runDir, keep] = process.argv.slice(2);

// A normal stop of the suite sends SIGTERM here: then there is nothing left to do.
process.on("SIGTERM", () => process.exit(0));

const timer = setInterval(async () => {
  if (isAlive(Number(watchPid))) return;
  clearInterval(timer);
  await endRunProcesses(runId);
  releasePortsOf(Number(watchPid));
  if (keep !== "keep") rmSync(runDir, { recursive: true, force: true });
  process.exit(0);
}, 250);
