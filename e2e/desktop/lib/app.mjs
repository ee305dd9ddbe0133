// Starts the real tarnel executable under WebKitWebDriver with a fresh HOME and
// XDG folders, so every test sees a first launch of its own.
import { chmodSync, mkdtempSync, writeFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { Driver, waitFor } from "./webdriver.mjs";

export const TARNEL_BINARY = resolve(process.env.TARNEL_BINARY ?? "build/src/tarnel");

export async function launchApp({ args = [], env = {} } = {}) {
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
    ...env,
  };
  const exports = Object.entries(appEnv)
    .map(([k, v]) => `export ${k}='${String(v).replaceAll("'", "'\\''")}'`)
    .join("\n");
  writeFileSync(wrapper, `#!/bin/sh\n${exports}\nexec '${TARNEL_BINARY}' "$@"\n`);
  chmodSync(wrapper, 0o755);

  const driver = await Driver.start();
  try {
    await driver.newSession({ browserName: "tarnel", binary: wrapper, args: ["--automation", ...args] });
  } catch (error) {
    await driver.stop();
    throw error;
  }
  return {
    driver,
    home,
    // The environment the application runs with, for launching it a second time.
    env: appEnv,
    async waitForSelector(selector, timeoutMs = 15000) {
      return waitFor(() => driver.execute("return document.querySelector(arguments[0]) !== null", [selector]), {
        timeoutMs,
        what: `selector ${selector}`,
      });
    },
    async close() {
      await driver.stop();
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
