// Starts the real tarnel executable under WebKitWebDriver with a fresh HOME and
// XDG folders, so every test sees a first launch of its own.
import { chmodSync, mkdtempSync, readdirSync, readFileSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Driver, waitFor } from "./webdriver.mjs";

export const TARNEL_BINARY = resolve(process.env.TARNEL_BINARY ?? "build/src/tarnel");

// `binary` and `browserName` start another WebKitGTK program the same way (the benchmarks'
// yardstick). With `stampLaunch` the wrapper notes its pid and the wall-clock time in nanoseconds
// just before it becomes the program; `launched()` reads them back.
export async function launchApp({
  args = [],
  env = {},
  binary = TARNEL_BINARY,
  browserName = "tarnel",
  stampLaunch = false,
} = {}) {
  const home = mkdtempSync(join(tmpdir(), "tarnel-e2e-"));
  const wrapper = join(home, "tarnel-wrapper.sh");
  // The driver passes its own environment to the application; the wrapper sets
  // the per-test folders without touching the driver's.
  const appEnv = {
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    // The single-instance lock and socket live here: each test is a first launch.
    XDG_RUNTIME_DIR: join(home, "runtime"),
    // Shared by every launch: compiling the software renderer's shaders afresh takes tens of
    // seconds on a loaded machine, and the page draws no frame until they are ready.
    MESA_SHADER_CACHE_DIR: join(tmpdir(), "tarnel-e2e-shader-cache"),
    ...env,
  };
  const exports = Object.entries(appEnv)
    .map(([k, v]) => `export ${k}='${String(v).replaceAll("'", "'\\''")}'`)
    .join("\n");
  const stampFile = join(home, "launched");
  const stamp = stampLaunch ? `echo "$$ $(date +%s%N)" > '${stampFile}'\n` : "";
  writeFileSync(wrapper, `#!/bin/sh\n${exports}\n${stamp}exec '${binary}' "$@"\n`);
  chmodSync(wrapper, 0o755);

  const driver = await Driver.start();
  try {
    await driver.newSession({ browserName, binary: wrapper, args: ["--automation", ...args] });
  } catch (error) {
    await driver.stop();
    throw error;
  }
  return {
    driver,
    home,
    // The environment the application runs with, for launching it a second time.
    env: appEnv,
    launched() {
      const [pid, ns] = readFileSync(stampFile, "utf8").trim().split(" ");
      return { pid: Number(pid), epochMs: Number(BigInt(ns) / 1000n) / 1000 };
    },
    // The application's process id: the driver's child, which the wrapper became.
    pid: () => applicationPid(driver),
    // The application's log file, and a wait for a line of it that matches.
    logFile: join(appEnv.XDG_DATA_HOME, "app.dunmark.tarnel", "logs", "tarnel.log"),
    async waitForLogLine(pattern, timeoutMs = 15000) {
      const read = () => {
        try {
          return readFileSync(this.logFile, "utf8");
        } catch {
          return "";
        }
      };
      return waitFor(() => read().split("\n").find((line) => pattern.test(line)), { timeoutMs, what: `a log line matching ${pattern}` });
    },
    async waitForSelector(selector, timeoutMs = 15000) {
      return waitFor(() => driver.execute("return document.querySelector(arguments[0]) !== null", [selector]), {
        timeoutMs,
        what: `selector ${selector}`,
      });
    },
    // Reloads the page and waits for `selector` in the new document, never the old one.
    async reload(selector, timeoutMs = 60000) {
      await driver.execute("window.__beforeReload = true; location.reload()");
      return waitFor(
        () => driver.execute("return !window.__beforeReload && document.querySelector(arguments[0]) !== null", [selector]),
        { timeoutMs, what: `selector ${selector} after the reload` },
      );
    },
    async close() {
      let pid;
      try {
        pid = applicationPid(driver);
      } catch {
        // Already gone.
      }
      await driver.stop();
      // Ending the session closes only the window it drives; with other windows
      // open the application can outlive the driver and hold the test's pipes.
      if (pid !== undefined) await endProcess(pid);
      // The application may still be writing its caches while it shuts down;
      // a temporary folder left behind fails no test.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch (error) {
        console.warn(`could not remove ${home}: ${error.message}`);
      }
    },
  };
}

function parentPid(pid) {
  // The parent id follows the command name, which ends at the last ")".
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
}

function applicationPid(driver) {
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (parentPid(entry) === driver.child.pid) return Number(entry);
    } catch {
      // The process ended while the list was read.
    }
  }
  throw new Error("the application's process was not found");
}

/** A home and XDG folders of a test's own, passed to `launchApp({ env })` to keep them across launches. */
export function keptFolders(prefix) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const env = {
    HOME: home,
    XDG_DATA_HOME: join(home, "data"),
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
  };
  return { home, env, dataFolder: join(env.XDG_DATA_HOME, "app.dunmark.tarnel") };
}

// A process that has ended but not yet been reaped counts as gone.
export function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return stat[stat.lastIndexOf(")") + 2] !== "Z";
  } catch {
    return false;
  }
}

// Waits a few seconds for the application to end by itself, then ends it.
async function endProcess(pid) {
  const deadline = Date.now() + 5000;
  while (alive(pid) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  if (!alive(pid)) return;
  process.kill(pid, "SIGKILL");
  while (alive(pid)) await new Promise((r) => setTimeout(r, 50));
}
