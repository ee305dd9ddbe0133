import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";

// The host's copy of the two native settings follows the web side's stored copy.
describe("settings sync between the interface and settings.json", () => {
  let app;
  let settingsFile;
  const readSettings = () => {
    try {
      return JSON.parse(readFileSync(settingsFile, "utf8"));
    } catch {
      return null;
    }
  };
  const waitForSetting = (key, value) =>
    waitFor(() => readSettings()?.[key] === value, { what: `settings.json ${key} = ${value}` });

  before(async () => {
    app = await launchApp();
    settingsFile = join(app.home, "data", "app.dunmark.tarnel", "settings.json");
    await app.waitForSelector("#root > *");
  });
  after(async () => {
    await app?.close();
  });

  it("sends the stored values when the window starts", async () => {
    await waitForSetting("showMissingIndexNotifications", false);
    await app.driver.execute(`localStorage.setItem("tarnel:showMissingIndexNotifications", "true"); location.reload();`);
    await waitForSetting("showMissingIndexNotifications", true);
  });

  it("sends a change that another window wrote", async () => {
    await app.waitForSelector("#root > *");
    await app.driver.execute(`
      localStorage.setItem("tarnel:showMissingIndexNotifications", "false");
      window.dispatchEvent(new StorageEvent("storage", {
        key: "tarnel:showMissingIndexNotifications", newValue: "false", storageArea: localStorage,
      }));`);
    await waitForSetting("showMissingIndexNotifications", false);
  });

  it("keeps its stored state across a reload after migrating it once", async () => {
    const state = await app.driver.execute(
      `return { version: localStorage.getItem("tarnel:storageVersion"), projects: localStorage.getItem("tarnel:projects") }`,
    );
    assert.deepEqual(state, { version: "2", projects: "[]" });
  });
});
