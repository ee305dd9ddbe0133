// The real executable finds a running emulator suite on its own: the native process and port
// commands name the suite's firebase process and its ports, and the Emulator UI among them
// becomes the current connection with no port typed in. The same process, found on the UI port,
// names the suite's project folder, and the node program that runs it reads its firebase.json.
import assert from "node:assert/strict";
import { readFileSync, realpathSync, renameSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { build } from "esbuild";
import { startSuite } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");

// The web interface's own look-up, bundled from its source so the page can run it against the
// real bridge: nothing in the built interface shows the project folder yet.
async function bundleProjectInfo() {
  const result = await build({
    entryPoints: [path.join(repoRoot, "web/connections/project-info.ts")],
    bundle: true,
    format: "iife",
    globalName: "tarnelProjectInfo",
    target: "es2022",
    write: false,
    logLevel: "error",
    alias: { firebase: path.join(repoRoot, "node_modules/firebase") },
    define: Object.fromEntries(
      ["VITE_FIREBASE_CLI_CLIENT_ID", "VITE_FIREBASE_CLI_CLIENT_SECRET", "VITE_GOOGLE_OAUTH_TOKEN_URL", "VITE_FIREBASE_MANAGEMENT_API_URL"].map(
        (name) => [`import.meta.env.${name}`, '""'],
      ),
    ),
  });
  return result.outputFiles[0].text;
}

/** Replaces a file as a whole, so a reader never sees it half written. */
function replaceFile(file, text) {
  writeFileSync(`${file}.new`, text);
  renameSync(`${file}.new`, file);
}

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

  // Other suites may run on the same machine (other test runs): discovery saves each of them
  // and makes the first one it collected current, which is this suite's only when it runs alone.
  it("discovers the running suite and makes its project current", async () => {
    await app.waitForSelector("[data-testid=app-root]", 60000);
    const connectionId = `emu:${suite.projectId}`;
    const state = () =>
      app.driver.execute(
        `return {
           current: document.querySelector("[data-testid=project-switcher]")?.dataset.connectionId ?? null,
           stored: JSON.parse(localStorage.getItem("tarnel:projects") ?? "[]"),
         };`,
      );
    const found = await waitFor(
      async () => {
        const { current, stored } = await state();
        return current !== null && stored.some((c) => c.connectionId === connectionId) && { current, stored };
      },
      { timeoutMs: 60000, what: `discovery to save ${connectionId} and make a connection current` },
    );
    const ours = found.stored.find((c) => c.connectionId === connectionId);
    assert.deepEqual(ours.ui, { host: suite.emulators.ui.host, port: suite.emulators.ui.port });
    assert.equal(ours.accessMode, "readwrite");
    assert.ok(
      found.stored.some((c) => c.connectionId === found.current && c.kind === "emu"),
      `${found.current} is not one of the discovered suites: ${JSON.stringify(found.stored)}`,
    );
    if (found.stored.length === 1) {
      assert.equal(found.current, connectionId);
      const dot = await app.driver.execute('return document.querySelector("[data-testid=project-switcher] [data-testid=status-dot]")?.dataset.status');
      assert.equal(dot, "up");
    }
  });

  it("names the suite's project folder, its node program and the database its firebase.json names", async () => {
    const firebaseJson = path.join(suite.runDir, "firebase.json");
    const original = readFileSync(firebaseJson, "utf8");
    const config = JSON.parse(original);
    // The emulators read firebase.json only at start; the look-up reads it afresh.
    replaceFile(firebaseJson, JSON.stringify({ ...config, firestore: { ...config.firestore, database: "  orders  " } }));
    try {
      const lookUp = await bundleProjectInfo();
      const info = await app.driver.executeAsync(
        `${lookUp}
        const done = arguments[arguments.length - 1];
        tarnelProjectInfo.getEmulatorProjectInfo(arguments[0], arguments[1]).then(done, (error) => done({ error: String(error) }));`,
        [suite.projectId, suite.emulators.ui.port],
      );
      assert.deepEqual(info, {
        projectRoot: realpathSync(suite.runDir),
        nodeBinary: realpathSync(process.execPath),
        defaultDatabaseId: "orders",
      });
    } finally {
      replaceFile(firebaseJson, original);
    }
  });
});
