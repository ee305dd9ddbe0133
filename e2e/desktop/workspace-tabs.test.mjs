import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { after, before, describe, it } from "node:test";
import { launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const tabCount = (driver) => driver.execute('return document.querySelectorAll("[data-testid=workspace-tab]").length');
const storedTabs = (driver) =>
  driver.execute('return JSON.parse(localStorage.getItem("tarnel:workspaceTabs:main") ?? "null")');

describe("tabs of the main window", () => {
  let app;
  before(async () => {
    app = await launchApp();
    await app.waitForSelector("[data-testid=workspace-tab]");
    await waitFor(() => app.driver.execute('return location.pathname === "/settings"'), { what: "the settings route" });
    if (process.env.TARNEL_E2E_SCREENSHOT) writeFileSync(process.env.TARNEL_E2E_SCREENSHOT, await app.driver.screenshot());
  });
  after(async () => {
    await app?.close();
  });

  it("opens a tab with Ctrl+T and closes it with Ctrl+W, storing each change", async () => {
    await app.driver.pressWithControl("t");
    await waitFor(async () => (await tabCount(app.driver)) === 2, { what: "a second tab" });
    assert.equal((await storedTabs(app.driver)).tabs.length, 2);

    await app.driver.pressWithControl("w");
    await waitFor(async () => (await tabCount(app.driver)) === 1, { what: "one tab again" });
    assert.equal((await storedTabs(app.driver)).tabs.length, 1);
  });

  it("brings its tabs back after a reload, with their titles and the active tab", async () => {
    await app.driver.execute(`localStorage.setItem("tarnel:workspaceTabs:main", JSON.stringify({
      tabs: [{ id: "11111111-1111-4111-8111-111111111111", path: "/settings" }, { id: "22222222-2222-4222-8222-222222222222", path: "/mutations" }],
      activeTabId: "22222222-2222-4222-8222-222222222222",
    })); location.reload();`);
    await waitFor(async () => (await tabCount(app.driver)) === 2, { what: "the stored tabs" });
    await waitFor(() => app.driver.execute('return location.pathname === "/mutations"'), { what: "the mutation history" });
    const titles = await app.driver.execute(
      'return [...document.querySelectorAll("[data-testid=workspace-tab]")].map((tab) => [tab.textContent, tab.getAttribute("aria-selected")])',
    );
    assert.deepEqual(titles, [
      ["Settings", "false"],
      ["Mutation History", "true"],
    ]);
  });

  it("moves the active tab to the settings page when the host sends the tray's settings event", async () => {
    assert.equal(await app.driver.execute('return "__TARNEL__" in window'), true, "the host injects its bridge into the page");
    await waitFor(() => app.driver.execute('return location.pathname === "/mutations"'), { what: "the mutation history" });
    const sent = await app.driver.executeAsync(`const done = arguments[arguments.length - 1];
      window.__TARNEL__.emit("tray://open-settings").then(() => done(true), (e) => done(String(e)));`);
    assert.equal(sent, true);
    await waitFor(() => app.driver.execute('return location.pathname === "/settings"'), { what: "the settings page" });
  });
});
