// The real executable finds a running emulator suite on its own: the native process and port
// commands name the suite's firebase process and its ports, and the Emulator UI among them
// becomes the current connection with no port typed in.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startSuite } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";

describe("emulator discovery in the desktop shell", () => {
  let suite;
  let app;
  before(async () => {
    suite = await startSuite({ seed: false });
    app = await launchApp();
  });
  after(async () => {
    await app?.close();
    await suite?.stop();
  });

  it("discovers the running suite and makes its project current", async () => {
    await app.waitForSelector("[data-testid=app-root]");
    const connectionId = `emu:${suite.projectId}`;
    await waitFor(
      () => app.driver.execute('return document.querySelector("[data-testid=project-switcher]")?.dataset.connectionId ?? null').then((id) => id === connectionId),
      { timeoutMs: 30000, what: `the project switcher to show ${connectionId}` },
    );
    const stored = await app.driver.execute('return JSON.parse(localStorage.getItem("tarnel:projects"))');
    const found = stored.find((c) => c.connectionId === connectionId);
    assert.deepEqual(found.ui, { host: suite.emulators.ui.host, port: suite.emulators.ui.port });
    assert.equal(found.accessMode, "readwrite");
    const dot = await app.driver.execute('return document.querySelector("[data-testid=project-switcher] [data-testid=status-dot]")?.dataset.status');
    assert.equal(dot, "up");
  });
});
