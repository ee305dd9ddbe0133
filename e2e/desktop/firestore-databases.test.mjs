// The Firestore database selector in the real executable: on an emulator project whose
// firebase.json names the database "main", that database is the project's own default and is
// never offered for forgetting, neither by its button nor by its context menu; another
// connected database is.
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { startSuite } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const ENTER = "\uE007";

describe("the Firestore database selector in the desktop shell", () => {
  let suite;
  let app;
  before(async () => {
    suite = await startSuite({ seed: false });
    const firebaseJson = path.join(suite.runDir, "firebase.json");
    const config = JSON.parse(readFileSync(firebaseJson, "utf8"));
    writeFileSync(firebaseJson, JSON.stringify({ ...config, firestore: { ...config.firestore, database: "main" } }, null, 2));
    app = await launchApp();
  });
  after(async () => {
    await app?.close();
    await suite?.stop();
  });

  const exists = (selector) => app.driver.execute("return document.querySelector(arguments[0]) !== null", [selector]);
  const textOf = (selector) => app.driver.execute("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);
  const rightClick = (selector) =>
    app.driver.execute(
      `const element = document.querySelector(arguments[0]);
       const box = element.getBoundingClientRect();
       element.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 5, clientY: box.top + 5 }));`,
      [selector],
    );
  const closeMenus = () => app.driver.execute('document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }))');

  async function connectDatabase(name) {
    await app.driver.click("[data-testid=firestore-database-selector]");
    await app.waitForSelector("[data-testid=firestore-connect-database]");
    await app.driver.click("[data-testid=firestore-connect-database]");
    await app.waitForSelector("[data-testid=firestore-connect-database-input]");
    await app.driver.type("[data-testid=firestore-connect-database-input]", `${name}${ENTER}`);
    await waitFor(async () => (await textOf("[data-testid=firestore-database-name]")) === name, { what: `the selector to show ${name}` });
    // The prompt's backdrop fades out before the page takes clicks again.
    await waitFor(async () => !(await exists(".modal__backdrop, [data-slot=modal-backdrop], [data-testid=firestore-connect-database-input]")), { what: "the prompt to close" });
    await new Promise((resolve) => setTimeout(resolve, 300));
  }

  it("shows main without a forget button or a context menu", async () => {
    // Other suites on the machine are discovered too: make this suite's project current.
    const connectionId = `emu:${suite.projectId}`;
    const current = () => app.driver.execute('return document.querySelector("[data-testid=project-switcher]")?.dataset.connectionId ?? null');
    await waitFor(async () => (await current()) !== null, { timeoutMs: 30000, what: "a current connection" });
    if ((await current()) !== connectionId) {
      await app.driver.click('[data-testid="nav-settings"]');
      const chip = `[data-testid="settings-emulator-chip-${suite.emulators.ui.port}"] button`;
      await waitFor(() => exists(chip), { timeoutMs: 30000, what: "this suite's chip" });
      await app.driver.click(chip);
      await waitFor(async () => (await current()) === connectionId, { timeoutMs: 30000, what: `the connection ${connectionId}` });
    }
    await waitFor(() => app.driver.execute('return document.querySelector("[data-testid=nav-firestore]")?.getAttribute("aria-disabled") !== "true"'), {
      what: "the Firestore entry to be enabled",
    });
    await app.driver.click("[data-testid=nav-firestore]");
    await app.waitForSelector("[data-testid=firestore-section-header]");

    await connectDatabase("other");
    await connectDatabase("main");
    assert.equal(await textOf("[data-testid=firestore-database-name]"), "main");

    await app.driver.click("[data-testid=firestore-database-selector]");
    await app.waitForSelector('[data-testid="firestore-database-item-other"]');
    assert.ok(await exists('[data-testid="firestore-forget-database-other"]'), "another database can be forgotten");
    // The project's default database is learnt from firebase.json through the native commands.
    await waitFor(async () => !(await exists('[data-testid="firestore-forget-database-main"]')), { what: "main to lose its forget button" });

    await rightClick('[data-testid="firestore-database-item-main"]');
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(await exists("[data-testid=context-menu-anchor]"), false, "main has no context menu");
    await rightClick('[data-testid="firestore-database-item-other"]');
    await app.waitForSelector("[data-testid=context-menu-anchor]");
    await closeMenus();
  });
});
