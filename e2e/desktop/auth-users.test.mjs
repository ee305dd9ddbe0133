// The Auth users page in the real executable against a real Auth emulator: an in-place rename is
// journaled with the old and the new name, the users cache in store.json holds no password hash
// or salt, and after a restart with the emulator stopped the cached users still show.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { OWNER_HEADERS, emulatorUrl, requestJson } from "../harness/index.mjs";
import { suiteAndAppOnKeptFolders } from "./lib/kept-suite.mjs";
import { pageOf } from "./lib/page.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const twoDigits = (n) => String(n).padStart(2, "0");
const localDate = (d = new Date()) => `${d.getFullYear()}-${twoDigits(d.getMonth() + 1)}-${twoDigits(d.getDate())}`;

const rowSelector = (uid) => `[data-testid="auth-user-row"][data-uid="${uid}"]`;

describe("the Auth users page in the desktop shell", () => {
  const kept = suiteAndAppOnKeptFolders("tarnel-e2e-auth-");
  let uiPort;

  const dayFile = () => path.join(kept.dataFolder, "mutations", "emu", kept.suite.projectId, `${localDate()}.jsonl`);
  const exists = (selector) => kept.app.driver.execute("return document.querySelector(arguments[0]) !== null", [selector]);
  const shownUids = () => kept.app.driver.execute('return [...document.querySelectorAll("[data-testid=auth-user-row]")].map((r) => r.dataset.uid)');

  // Other suites on the machine are discovered too: make this suite's project current.
  async function useSuiteConnection(port, connectionId) {
    const current = () => kept.app.driver.execute('return document.querySelector("[data-testid=project-switcher]")?.dataset.connectionId ?? null');
    await waitFor(async () => (await current()) !== null, { timeoutMs: 30000, what: "a current connection" });
    if ((await current()) === connectionId) return;
    await kept.app.driver.click('[data-testid="nav-settings"]');
    const chip = `[data-testid="settings-emulator-chip-${port}"] button`;
    await waitFor(() => exists(chip), { timeoutMs: 30000, what: `the chip of port ${port}` });
    await kept.app.driver.click(chip);
    await waitFor(async () => (await current()) === connectionId, { timeoutMs: 30000, what: `the connection ${connectionId}` });
  }

  async function openUsersPage() {
    await waitFor(
      () => kept.app.driver.execute('const nav = document.querySelector("[data-testid=nav-auth]"); return nav !== null && nav.getAttribute("aria-disabled") !== "true"'),
      { timeoutMs: 30000, what: "the Auth entry of the sidebar to be enabled by the discovered suite" },
    );
    await kept.app.driver.click("[data-testid=nav-auth]");
    await waitFor(() => exists(rowSelector("dave")), { timeoutMs: 30000, what: "dave's row" });
  }

  it("journals an in-place rename with the old and the new name", async () => {
    await kept.app.waitForSelector("[data-testid=app-root]");
    uiPort = kept.suite.emulators.ui.port;
    await useSuiteConnection(uiPort, `emu:${kept.suite.projectId}`);
    await openUsersPage();
    const cell = `${rowSelector("dave")} [data-testid="auth-inline-displayName"]`;
    const input = `${cell} input`;
    await kept.app.driver.click(cell);
    await waitFor(() => kept.app.driver.execute("const field = document.querySelector(arguments[0]); return field !== null && !field.readOnly", [input]), {
      what: "the cell to turn editable",
    });
    await kept.app.driver.execute(
      `const field = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "Dave Renamed");
       field.dispatchEvent(new Event("input", { bubbles: true }));`,
      [input],
    );
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(await kept.app.driver.execute("return document.querySelector(arguments[0]).value", [input]), "Dave Renamed");
    await kept.app.driver.type(input, "\uE007");
    const authApi = emulatorUrl(kept.suite, "auth", `/identitytoolkit.googleapis.com/v1/projects/${kept.suite.projectId}/accounts:lookup`);
    await waitFor(async () => (await requestJson("POST", authApi, { localId: ["dave"] }, OWNER_HEADERS)).users[0].displayName === "Dave Renamed", {
      what: "the emulator to hold the new name",
    });

    await waitFor(() => existsSync(dayFile()), { what: "the day's journal file" });
    const entries = readFileSync(dayFile(), "utf8").trimEnd().split("\n").map((line) => JSON.parse(line));
    const update = entries.filter((e) => e.service === "auth" && e.op === "update");
    assert.equal(update.length, 1, JSON.stringify(entries));
    assert.equal(update[0].path, "auth/users/dave");
    assert.deepEqual(update[0].before, { displayName: "Dave Example" });
    assert.deepEqual(update[0].after, { displayName: "Dave Renamed" });
  });

  it("journals a password change with the password redacted", async () => {
    const page = pageOf(kept.app);
    await page.click(`${rowSelector("alice")} [data-auth-field="uid"]`);
    await waitFor(() => exists('[data-provider-chip="password"] button'), { what: "alice's drawer with her providers" });
    await page.click('[data-provider-chip="password"] button');
    const field = '[data-testid="auth-provider-password"]';
    await waitFor(() => exists(field), { what: "the password field" });
    await kept.app.driver.execute(
      `const field = document.querySelector(arguments[0]);
       Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, "changed-secret-9");
       field.dispatchEvent(new Event("input", { bubbles: true }));`,
      [field],
    );
    await waitFor(() => kept.app.driver.execute('return document.querySelector("[data-testid=auth-user-save]")?.disabled === false'), { what: "Update User to be enabled" });
    await page.click("[data-testid=auth-user-save]");
    await waitFor(async () => !(await exists("[data-testid=auth-user-drawer]")), { timeoutMs: 20000, what: "the drawer to close after the save" });

    const entries = readFileSync(dayFile(), "utf8").trimEnd().split("\n").map((line) => JSON.parse(line));
    const change = entries.filter((e) => e.service === "auth" && e.op === "update" && e.path === "auth/users/alice");
    assert.equal(change.length, 1, JSON.stringify(entries));
    assert.deepEqual(change[0].after, { password: "[REDACTED]" });
    assert.deepEqual(change[0].before, { password: "[REDACTED]" });
    assert.ok(!readFileSync(dayFile(), "utf8").includes("changed-secret-9"), "the password is in no journal line");
  });

  it("saves the users in store.json without password hash or salt", async () => {
    const storeFile = path.join(kept.dataFolder, "store.json");
    const connectionId = `emu:${kept.suite.projectId}`;
    let users;
    await waitFor(
      () => {
        if (!existsSync(storeFile)) return false;
        users = JSON.parse(readFileSync(storeFile, "utf8")).authUsersByProject?.[connectionId];
        return users?.some((u) => u.localId === "dave" && u.displayName === "Dave Renamed") ?? false;
      },
      { timeoutMs: 20000, what: "store.json to hold the renamed user" },
    );
    assert.ok(users.some((u) => u.localId === "alice" && u.email === "alice@example.com"));
    for (const user of users) assert.ok(!("passwordHash" in user) && !("salt" in user), JSON.stringify(user));
    assert.ok(!readFileSync(storeFile, "utf8").includes("password="), "no emulator password in the file");
  });

  it("shows the cached users after a restart with the emulator stopped", async () => {
    const before = (await shownUids()).sort();
    const connectionId = `emu:${kept.suite.projectId}`;
    await kept.restartWithSuiteStopped();
    await kept.app.waitForSelector("[data-testid=app-root]");
    await useSuiteConnection(uiPort, connectionId);
    // The sidebar's Auth entry waits for the emulator; the command menu lists the cached users.
    const page = pageOf(kept.app);
    await page.pickFromCommandMenu("Dave Renamed", "dave@example.com");
    await waitFor(() => exists(rowSelector("alice")), { timeoutMs: 30000, what: "the cached users' rows" });
    assert.deepEqual((await shownUids()).sort(), before);
  });
});
