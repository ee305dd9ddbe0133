// Workspace windows across a restart of the real executable: a window closed
// while the application runs forgets its tabs and stays closed; one still open
// when the user quits comes back at the next start.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { alive, launchApp } from "./lib/app.mjs";
import { waitFor } from "./lib/webdriver.mjs";
import { pressInMainWindow } from "./lib/x11.mjs";

async function invoke(driver, command, args = {}) {
  return driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__TARNEL__.invoke(arguments[0], arguments[1]).then((value) => done({ value: value ?? null }), (error) => done({ error: String(error) }));`,
    [command, args],
  );
}

const workspaceWindows = async (driver) =>
  (await invoke(driver, "plugin:window|get_all_windows")).value.filter((label) => label.startsWith("workspace-")).sort();
const storedLabels = (driver) =>
  driver.execute(`return Object.keys(localStorage).filter((key) => key.startsWith("tarnel:workspaceTabs:workspace-"))
    .map((key) => key.slice("tarnel:workspaceTabs:".length)).sort()`);

const storedTabCount = (driver, label) =>
  driver.execute("return JSON.parse(localStorage.getItem(arguments[0]) ?? '{\"tabs\":[]}').tabs.length", [`tarnel:workspaceTabs:${label}`]);

// A tab moved out of main into a window of its own, as dragging it out does,
// and a second one dropped onto that window's strip once its page is up.
async function moveTabsOut(driver, label, path) {
  const tab = () => ({ id: crypto.randomUUID(), path });
  const first = tab();
  await driver.execute("localStorage.setItem(arguments[0], arguments[1])", [
    `tarnel:workspaceTabs:${label}`,
    JSON.stringify({ tabs: [first], activeTabId: first.id, sidebarCollapsed: false }),
  ]);
  assert.deepEqual(await invoke(driver, "open_workspace_window", { label, placement: "offset" }), { value: null });
  await waitFor(
    async () => {
      await driver.execute("window.__TARNEL__.emitTo(arguments[0], 'workspace://adopt-tab', { tab: arguments[1] })", [label, tab()]);
      return (await storedTabCount(driver, label)) >= 2;
    },
    { intervalMs: 500, what: `the page of ${label} to take a tab` },
  );
}

describe("workspace windows across a restart", () => {
  const apps = [];
  after(async () => {
    for (const app of apps.reverse()) await app.close();
  });

  it("forgets a window closed while running and brings back the one open at Quit", async () => {
    const first = await launchApp();
    apps.push(first);
    await waitFor(() => first.driver.execute('return "__TARNEL__" in window'), { what: "the bridge" });
    await moveTabsOut(first.driver, "workspace-closed", "/settings");
    await moveTabsOut(first.driver, "workspace-kept", "/mutations");
    assert.deepEqual(await workspaceWindows(first.driver), ["workspace-closed", "workspace-kept"]);

    // Closed as the window's own close button would: the page hears the request and forgets its tabs.
    assert.deepEqual(await invoke(first.driver, "plugin:window|close", { label: "workspace-closed" }), { value: null });
    await waitFor(async () => (await workspaceWindows(first.driver)).join() === "workspace-kept", { what: "the window to close" });
    assert.deepEqual(await storedLabels(first.driver), ["workspace-kept"]);

    const pid = first.pid();
    pressInMainWindow(pid, "ctrl+q");
    await waitFor(() => !alive(pid), { what: "the application to quit" });

    const second = await launchApp({ env: first.env });
    apps.push(second);
    await waitFor(async () => (await workspaceWindows(second.driver)).join() === "workspace-kept", {
      timeoutMs: 20000,
      what: "the kept workspace window to come back alone",
    });
    assert.deepEqual(await storedLabels(second.driver), ["workspace-kept"]);
  });
});
