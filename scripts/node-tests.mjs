// Runs `node --test` with the given arguments and fails unless it ran at least
// one test and skipped none: a stage that tests nothing, or quietly leaves a
// test out, must not pass. The progress goes to standard output as usual.
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const folder = mkdtempSync(join(tmpdir(), "node-tests-"));
const tap = join(folder, "report.tap");
const child = spawn(
  process.execPath,
  ["--test", "--test-reporter=spec", "--test-reporter-destination=stdout", "--test-reporter=tap", `--test-reporter-destination=${tap}`, ...process.argv.slice(2)],
  { stdio: "inherit" },
);
const code = await new Promise((resolve) => child.on("close", (status, signal) => resolve(status ?? (signal ? 1 : 0))));

// The summary of the whole run: the last "# tests N", "# skipped N" and "# todo N" lines of the report.
function count(report, name) {
  const found = [...report.matchAll(new RegExp(`^# ${name} (\\d+)$`, "gm"))];
  return found.length ? Number(found[found.length - 1][1]) : null;
}
let report = "";
try {
  report = readFileSync(tap, "utf8");
} finally {
  rmSync(folder, { recursive: true, force: true });
}
const tests = count(report, "tests");
const skipped = (count(report, "skipped") ?? 0) + (count(report, "todo") ?? 0);
const problems = [];
if (!tests) problems.push("no test ran");
if (skipped > 0) {
  const names = [...report.matchAll(/^\s*ok \d+ - (.*?) # (?:SKIP|TODO)\b(.*)$/gm)].map(([, name, why]) => `  ${name}${why}`);
  problems.push(`${skipped} test(s) skipped or left to do:\n${names.join("\n")}`);
}
for (const problem of problems) console.error(`node-tests: ${problem}`);
process.exit(code !== 0 ? code : problems.length ? 1 : 0);
