// The application menu, the tray icon and workspace windows of the real
// executable. No tray host runs here: the tray is read and used through the
// menu that the indicator exports on the session bus, as a tray host would.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const TRAY_PATH = "/org/ayatana/NotificationItem/main_tray";

function gdbus(...args) {
  return execFileSync("gdbus", ["call", "--session", ...args], { encoding: "utf8", timeout: 5000, stdio: ["ignore", "pipe", "ignore"] });
}

// The bus name of the newest connection that exports the tray icon.
function trayOwner() {
  const names = [...gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
    "org.freedesktop.DBus.ListNames").matchAll(/'(:[0-9.]+)'/g)].map((m) => m[1]);
  const owners = names.filter((name) => {
    try {
      return gdbus("--dest", name, "--object-path", TRAY_PATH, "--method", "org.freedesktop.DBus.Properties.Get",
        "org.kde.StatusNotifierItem", "Status").includes("Active");
    } catch {
      return false;
    }
  });
  return owners.sort((a, b) => Number(b.split(".")[1]) - Number(a.split(".")[1]))[0];
}

// The tray menu's items as [dbusmenu id, label] pairs, and the icon's title.
function trayModel(owner) {
  const layout = gdbus("--dest", owner, "--object-path", `${TRAY_PATH}/Menu`, "--method",
    "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "[]");
  const items = [...layout.matchAll(/<\((\d+), \{([^}]*)\}/g)].map(([, id, props]) => {
    const label = /'label': <'([^']*)'>/.exec(props);
    const separator = /'type': <'separator'>/.test(props);
    return [Number(id), separator ? "---" : label ? label[1] : ""];
  });
  const title = /<'([^']*)'>/.exec(gdbus("--dest", owner, "--object-path", TRAY_PATH, "--method",
    "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "Title"))[1];
  return { items, title };
}

async function invoke(driver, command, args = {}) {
  return driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__TARNEL__.invoke(arguments[0], arguments[1]).then((value) => done({ value: value ?? null }), (error) => done({ error: String(error) }));`,
    [command, args],
  );
}

// Records the named events as the page receives them.
async function record(driver, events) {
  await driver.execute(
    `window.__seen = [];
     for (const name of arguments[0]) window.__TARNEL__.listen(name, () => window.__seen.push(name));`,
    [events],
  );
}
const seen = (driver) => driver.execute("return window.__seen");

describe("menu, tray and workspace windows of the desktop application", () => {
  let app;
  before(async () => {
    app = await launchApp();
    await waitFor(() => app.driver.execute('return "__TARNEL__" in window'), { what: "the bridge" });
  });
  after(async () => {
    await app?.close();
  });

  it("shows the tray's entries and counts, answers its items with their events, and follows the menu-bar icon setting", async () => {
    const owner = await waitFor(() => trayOwner(), { what: "the tray icon on the session bus" });
    assert.deepEqual(await invoke(app.driver, "update_tray_firestore_counts", { indexCount: 2, requestCount: 5 }), { value: null });
    await waitFor(() => trayModel(owner).title === "Tarnel: 7 issues", { what: "the tooltip" });
    const { items } = trayModel(owner);
    assert.deepEqual(items.map(([, label]) => label), [
      "Open Tarnel", "Firestore Requests (5)...", "Firestore Indexes (2)...", "Settings...", "---", "Quit",
    ]);

    await record(app.driver, ["tray://open-settings", "tray://open-firestore-indexes"]);
    for (const label of ["Firestore Indexes (2)...", "Settings..."]) {
      const [id] = items.find(([, l]) => l === label);
      gdbus("--dest", owner, "--object-path", `${TRAY_PATH}/Menu`, "--method", "com.canonical.dbusmenu.Event",
        String(id), "clicked", "<0>", "0");
      await waitFor(async () => (await seen(app.driver)).length === (label === "Settings..." ? 2 : 1), { what: label });
    }
    assert.deepEqual(await seen(app.driver), ["tray://open-firestore-indexes", "tray://open-settings"]);

    const settingsFile = join(app.home, "data", "app.dunmark.tarnel", "settings.json");
    assert.deepEqual(await invoke(app.driver, "set_menu_bar_icon_enabled", { enabled: false }), { value: null });
    assert.equal(JSON.parse(readFileSync(settingsFile, "utf8")).showMenuBarIcon, false);
    await waitFor(() => !trayOwner(), { what: "the tray icon to go" });
    // Counts while the setting is off make no icon.
    assert.deepEqual(await invoke(app.driver, "update_tray_firestore_counts", { indexCount: 1 }), { value: null });
    assert.equal(trayOwner(), undefined);

    assert.deepEqual(await invoke(app.driver, "set_menu_bar_icon_enabled", { enabled: true }), { value: null });
    assert.equal(JSON.parse(readFileSync(settingsFile, "utf8")).showMenuBarIcon, true);
    const again = await waitFor(() => trayOwner(), { what: "the tray icon again" });
    assert.equal(trayModel(again).title, "Tarnel");
    assert.equal(trayModel(again).items[2][1], "Firestore Indexes...");
  });

  it("opens workspace windows with each placement and refuses a malformed label", async () => {
    const windows = async () => (await invoke(app.driver, "plugin:window|get_all_windows")).value;
    const position = async (label) => (await invoke(app.driver, "plugin:window|outer_position", { label })).value;

    assert.deepEqual(await invoke(app.driver, "open_workspace_window", { label: "workspace-Bad_1", placement: "cursor" }),
      { error: "invalid workspace window label" });
    assert.deepEqual(await invoke(app.driver, "open_workspace_window", { label: "workspace-a1", placement: "Cursor" }),
      { error: "invalid args `placement` for command `open_workspace_window`: unknown variant `Cursor`, expected one of `restore`, `cursor`, `offset`" });

    for (const placement of ["restore", "cursor", "offset"]) {
      assert.deepEqual(await invoke(app.driver, "open_workspace_window", { label: `workspace-${placement}`, placement }), { value: null });
    }
    await waitFor(async () => (await windows()).filter((l) => l.startsWith("workspace-")).length === 3, { what: "three workspace windows" });
    assert.deepEqual((await windows()).sort(), ["main", "workspace-cursor", "workspace-offset", "workspace-restore"]);

    const main = await position("main");
    const offset = await position("workspace-offset");
    assert.deepEqual([offset.x - main.x, offset.y - main.y], [32, 32]);

    assert.deepEqual(await invoke(app.driver, "plugin:window|title", { label: "workspace-offset" }), { value: "Tarnel" });
  });
});
