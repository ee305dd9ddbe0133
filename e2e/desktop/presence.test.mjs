// Single instance, close-to-hide and the autostart launch of the real executable.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, describe, it } from "node:test";
import { launchApp, TARNEL_BINARY } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";

async function isVisible(app) {
  return app.driver.executeAsync(`const done = arguments[arguments.length - 1];
    window.__TARNEL__.invoke("plugin:window|is_visible", {}).then(done, (error) => done({ error }));`);
}

describe("the main window's presence", () => {
  let app;
  after(async () => {
    await app?.close();
  });

  it("hides main on close while a background presence exists, and a second launch exits 0 and brings it back", async () => {
    app = await launchApp();
    await app.waitForSelector("[data-testid=app-root]");
    assert.equal(await isVisible(app), true);

    // No settings.json: the tray icon counts as wanted, so closing only hides.
    await app.driver.executeAsync(`const done = arguments[arguments.length - 1];
      window.__TARNEL__.invoke("plugin:window|close", {}).then(() => done(), (error) => done(error));`);
    await waitFor(async () => (await isVisible(app)) === false, { what: "main to hide" });

    const second = spawnSync(TARNEL_BINARY, ["some-file.txt"], { env: { ...process.env, ...app.env }, timeout: 20000 });
    assert.equal(second.status, 0, second.stderr?.toString());
    await waitFor(async () => (await isVisible(app)) === true, { what: "main to come back" });
  });

  it("starts hidden when launched at login", async () => {
    const autostart = await launchApp({ args: ["--autostart"] });
    try {
      await autostart.waitForSelector("[data-testid=app-root]");
      assert.equal(await isVisible(autostart), false);
      // A later launch at login changes nothing.
      const again = spawnSync(TARNEL_BINARY, ["--autostart"], { env: { ...process.env, ...autostart.env }, timeout: 20000 });
      assert.equal(again.status, 0, again.stderr?.toString());
      await autostart.waitForLogLine(/A launch at login found Tarnel running/);
      assert.equal(await isVisible(autostart), false);
    } finally {
      await autostart.close();
    }
  });

  it("stops with exit code 101 when the start-up cannot find its folders", () => {
    const runtime = mkdtempSync(join(tmpdir(), "tarnel-e2e-runtime-"));
    try {
      const result = spawnSync(TARNEL_BINARY, [], {
        env: { ...process.env, HOME: "", XDG_DATA_HOME: "", XDG_RUNTIME_DIR: runtime },
        timeout: 20000,
      });
      assert.equal(result.status, 101);
      assert.match(result.stderr.toString(), /^Failed to build the application: /);
    } finally {
      rmSync(runtime, { recursive: true, force: true });
    }
  });

  it("stops with exit code 101 and the reader's text when settings.json is there but cannot be read", () => {
    const home = mkdtempSync(join(tmpdir(), "tarnel-e2e-home-"));
    const runtime = mkdtempSync(join(tmpdir(), "tarnel-e2e-runtime-"));
    try {
      const data = join(home, "data");
      // A folder in the file's place, with something in it that a save would lose.
      mkdirSync(join(data, "app.dunmark.tarnel", "settings.json", "kept"), { recursive: true });
      const result = spawnSync(TARNEL_BINARY, [], {
        env: { ...process.env, HOME: home, XDG_DATA_HOME: data, XDG_CONFIG_HOME: join(home, "config"), XDG_RUNTIME_DIR: runtime },
        timeout: 60000,
      });
      assert.equal(result.status, 101, result.stderr?.toString());
      assert.match(result.stderr.toString(), /Failed to setup app: error encountered during setup hook: Is a directory \(os error 21\)/);
      assert.deepEqual(readdirSync(join(data, "app.dunmark.tarnel", "settings.json")), ["kept"]);
    } finally {
      rmSync(home, { recursive: true, force: true });
      rmSync(runtime, { recursive: true, force: true });
    }
  });
});
