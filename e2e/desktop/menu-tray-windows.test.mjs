// The application menu, the tray icon and workspace windows of the real
// executable. No tray host runs here: the tray is read and used through the
// menu that the indicator exports on the session bus, as a tray host would.
// The menu bar is read and used through the accessibility bus, as a screen
// reader would.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { after, before, describe, it } from "node:test";
import { launchApp } from "./lib/app.mjs";
import { gdbus, TRAY_PATH, trayModel, trayOwner } from "./lib/tray.mjs";
import { pressInMainWindow } from "./lib/x11.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const MENU_TREE = fileURLToPath(new URL("./lib/menu_tree.py", import.meta.url));

// Every window's menu bar as the accessibility bus shows it. Debian's own
// interpreter has the accessibility bindings.
function menuBars(pid) {
  return JSON.parse(execFileSync("/usr/bin/python3", [MENU_TREE, "tree", String(pid)], { encoding: "utf8", timeout: 20000 }));
}
function chooseMenuItem(pid, submenu, item) {
  execFileSync("/usr/bin/python3", [MENU_TREE, "choose", String(pid), submenu, item], { encoding: "utf8", timeout: 20000 });
}

// The application menu: submenus and their entries top to bottom. "---" is a
// separator; a shortcut is in the menu's own notation, and the items of the
// menu facility (About aside) show its default labels and shortcuts.
const APP_MENU = [
  ["Tarnel", [
    ["About Tarnel"], "---", ["Settings...", "CmdOrCtrl+,"], ["Check for Updates..."], ["Reload", "CmdOrCtrl+R"],
    "---", ["Quit", "CmdOrCtrl+Q"],
  ]],
  ["Edit", [
    ["Undo", "CmdOrCtrl+Z"], ["Redo", "CmdOrCtrl+Shift+Z"], "---", ["Cut", "CmdOrCtrl+X"], ["Copy", "CmdOrCtrl+C"],
    ["Paste", "CmdOrCtrl+V"], ["Select All", "CmdOrCtrl+A"],
  ]],
  ["Window", [["Minimize"], ["Maximize"], "---", ["Close Window"]]],
  ["Help", [["Report Bug..."], ["View Mutation History..."], "---", ["Open Logs Directory"]]],
];

// "CmdOrCtrl+Shift+Z" as GTK names the same keys: "<Primary><Shift>z".
function gtkAccelerator(shortcut) {
  if (!shortcut) return "";
  const parts = shortcut.split("+");
  const key = parts.pop();
  const modifiers = { CmdOrCtrl: "<Primary>", Shift: "<Shift>", Alt: "<Alt>" };
  return parts.map((m) => modifiers[m]).join("") + ({ ",": "comma" }[key] ?? key.toLowerCase());
}

// The tree the accessibility bus should show for one window.
const EXPECTED_MENU_BAR = APP_MENU.map(([label, entries]) => ({
  label,
  enabled: true,
  entries: entries.map((entry) => entry === "---"
    ? { role: "separator", label: "", shortcut: "", enabled: true }
    : { role: "menu item", label: entry[0], shortcut: gtkAccelerator(entry[1]), enabled: true }),
}));

async function invoke(driver, command, args = {}) {
  return driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__TARNEL__.invoke(arguments[0], arguments[1]).then((value) => done({ value: value ?? null }), (error) => done({ error: String(error) }));`,
    [command, args],
  );
}

// Records the named events as the page receives them, from now on and
// instead of any earlier recording.
async function record(driver, events) {
  await driver.execute(
    `for (const unlisten of window.__unlisten ?? []) unlisten();
     window.__seen = [];
     window.__unlisten = arguments[0].map((name) => window.__TARNEL__.listen(name, () => window.__seen.push(name)));`,
    [events],
  );
}
const seen = (driver) => driver.execute("return window.__seen");

describe("menu, tray and workspace windows of the desktop application", () => {
  let app;
  before(async () => {
    app = await launchApp();
    await waitFor(() => app.driver.execute('return "__TARNEL__" in window'), { what: "the bridge" });
    // The page sends its stored settings once it has started, which would turn the icon back on
    // in the middle of a test that turned it off: the tests begin after both have been written.
    const settingsFile = join(app.home, "data", "app.dunmark.tarnel", "settings.json");
    await waitFor(
      () => {
        const settings = JSON.parse(readFileSync(settingsFile, "utf8"));
        return settings.showMenuBarIcon === true && settings.showMissingIndexNotifications === false;
      },
      { timeoutMs: 60000, what: "the page's stored settings in settings.json" },
    );
  });
  after(async () => {
    await app?.close();
  });

  it("shows the tray's entries and counts, answers its items with their events, and follows the menu-bar icon setting", async () => {
    const pid = app.pid();
    // Each look spawns gdbus calls, slow on a loaded machine.
    const slow = { timeoutMs: 60000 };
    const owner = await waitFor(() => trayOwner(pid), { ...slow, what: "the tray icon on the session bus" });
    // The page sends its own counts (none) once its layout is up; these are sent after that.
    await waitFor(() => app.driver.execute('return document.querySelector("[data-testid=app-root]") !== null'), { what: "the layout" });
    const labels = ["Open Tarnel", "Firestore Requests (5)...", "Firestore Indexes (2)...", "Settings...", "---", "Quit"];
    await waitFor(async () => {
      assert.deepEqual(await invoke(app.driver, "update_tray_firestore_counts", { indexCount: 2, requestCount: 5 }), { value: null });
      const model = trayModel(owner);
      return model.title === "Tarnel: 7 issues" && JSON.stringify(model.items.map(([, label]) => label)) === JSON.stringify(labels);
    }, { ...slow, what: "the tooltip and the counted entries" });
    const { items } = trayModel(owner);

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
    await waitFor(() => !trayOwner(pid), { ...slow, what: "the tray icon to go" });
    // Counts while the setting is off make no icon.
    assert.deepEqual(await invoke(app.driver, "update_tray_firestore_counts", { indexCount: 1 }), { value: null });
    assert.equal(trayOwner(pid), undefined);

    assert.deepEqual(await invoke(app.driver, "set_menu_bar_icon_enabled", { enabled: true }), { value: null });
    assert.equal(JSON.parse(readFileSync(settingsFile, "utf8")).showMenuBarIcon, true);
    const again = await waitFor(() => trayOwner(pid), { ...slow, what: "the tray icon again" });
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

  it("shows the whole application menu, enabled, on every window", async () => {
    // A window made after start-up shows the menu as well.
    assert.deepEqual(await invoke(app.driver, "open_workspace_window", { label: "workspace-menu", placement: "offset" }), { value: null });
    const labels = (await invoke(app.driver, "plugin:window|get_all_windows")).value;
    const bars = await waitFor(() => {
      const found = menuBars(app.pid());
      return found.length === labels.length && found;
    }, { what: `a menu bar on each of ${labels.length} windows` });
    for (const { menus } of bars) assert.deepEqual(menus, EXPECTED_MENU_BAR);
  });

  it("sends the page the event of each menu item that opens a page or dialog", async () => {
    const items = [
      ["Tarnel", "Settings...", "tray://open-settings"],
      ["Tarnel", "Check for Updates...", "menu://check-for-updates"],
      ["Help", "Report Bug...", "tray://open-bug-report"],
      ["Help", "View Mutation History...", "tray://open-mutation-history"],
    ];
    await record(app.driver, items.map(([, , event]) => event));
    for (const [index, [submenu, item]] of items.entries()) {
      chooseMenuItem(app.pid(), submenu, item);
      await waitFor(async () => (await seen(app.driver)).length === index + 1, { what: `the event of ${item}` });
    }
    assert.deepEqual(await seen(app.driver), items.map(([, , event]) => event));
  });

  it("chooses Settings... with Control and comma, and reloads the focused window with Control and R", async () => {
    await record(app.driver, ["tray://open-settings"]);
    pressInMainWindow(app.pid(), "ctrl+comma");
    await waitFor(async () => (await seen(app.driver)).length > 0, { what: "the event of Settings..." });
    assert.deepEqual(await seen(app.driver), ["tray://open-settings"]);

    // A reload starts the page afresh: the recording is gone and the bridge is back.
    pressInMainWindow(app.pid(), "ctrl+r");
    await waitFor(() => app.driver.execute('return window.__seen === undefined && "__TARNEL__" in window'), { what: "main's page to reload" });
  });
});
