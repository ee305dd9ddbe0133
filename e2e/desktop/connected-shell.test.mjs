// The real executable connected to a seeded emulator suite, used as a user
// would: every page the sidebar offers opens without an error view or an
// uncaught page error, and the command menu opens with Ctrl+K and runs an
// item of each of its sources.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { SEED, startSuite } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { saveSuiteAsCurrent } from "./lib/page.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const exists = (driver, selector) => driver.execute("return document.querySelector(arguments[0]) !== null", [selector]);
const pathname = (driver) => driver.execute("return location.pathname");

// Errors that reach the window uncaught, from now on; and the error views shown.
async function watchPageErrors(driver) {
  await driver.execute(`window.__pageErrors = [];
    addEventListener("error", (event) => window.__pageErrors.push(String(event.error ?? event.message)));
    addEventListener("unhandledrejection", (event) => window.__pageErrors.push("unhandled: " + String(event.reason)));`);
}
const pageErrors = (driver) =>
  driver.execute(`return [...window.__pageErrors,
    ...[...document.querySelectorAll('[data-testid^="error-view-"], [data-testid="error-fallback"]')].map((view) => "error view: " + view.innerText)]`);

describe("the desktop application connected to an emulator suite", () => {
  let suite;
  let app;
  before(async () => {
    suite = await startSuite({ seed: true });
    app = await launchApp();
    await saveSuiteAsCurrent(app, suite);
    await watchPageErrors(app.driver);
  });
  after(async () => {
    await app?.close();
    await suite?.stop();
  });

  // Chooses a page in the sidebar as a user would, once nothing covers its entry.
  async function openPage(id) {
    const entry = `[data-tarnel-nav-item="${id}"]`;
    await waitFor(
      async () => {
        await app.driver.click(entry).catch(() => {});
        return app.driver.execute("return document.querySelector(arguments[0])?.getAttribute('aria-selected') === 'true'", [entry]);
      },
      { intervalMs: 300, what: `the ${id} page to be chosen` },
    );
  }

  it("opens every page the sidebar offers without an error", async () => {
    // The connection's services come in shortly after it is current; its pages with them.
    const items = await waitFor(async () => {
      const found = await app.driver.execute(
        `return [...document.querySelectorAll('[data-testid="sidebar"] [data-tarnel-nav-item]')]
          .filter((item) => item.getAttribute("aria-disabled") !== "true").map((item) => item.dataset.tarnelNavItem)`,
      );
      return found.length >= 5 && found;
    }, { what: "the connection's pages in the sidebar" });
    for (const id of items) {
      await openPage(id);
      // Two frames after the choice the page has rendered and run its first effects.
      await app.driver.executeAsync("requestAnimationFrame(() => requestAnimationFrame(() => arguments[0]()))");
      assert.deepEqual(await pageErrors(app.driver), [], `on the ${id} page (${await pathname(app.driver)})`);
    }
  });

  // Opens the menu with Ctrl+K, types the query and runs the item whose id begins
  // so; answers the path the tab went to from where it was.
  async function run(query, itemId) {
    const before = await pathname(app.driver);
    await app.driver.pressWithControl("k");
    await waitFor(() => exists(app.driver, '[data-testid="command-menu-input"]'), { what: "the command menu" });
    // The menu keeps its text between openings: the query replaces all of it.
    await app.driver.pressWithControl("a");
    await app.driver.type('[data-testid="command-menu-input"]', query || "\uE003");
    const item = `[data-testid^="command-item-${itemId}"]`;
    await waitFor(() => exists(app.driver, item), { timeoutMs: 30000, what: `the item ${itemId}` }).catch(async (error) => {
      const shown = await app.driver.execute('return [...document.querySelectorAll("[data-testid^=command-item-]")].map((i) => i.dataset.testid)');
      throw new Error(`${error.message}; shown: ${shown.join(" ")}`);
    });
    // The list scrolls within the menu, as the user's wheel would move it; the
    // menu slides in, so a click waits until the item takes it.
    await app.driver.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' })", [item]);
    await waitFor(() => app.driver.click(item).then(() => true), { what: `a click on ${itemId}` });
    await waitFor(async () => !(await exists(app.driver, '[data-testid="command-menu-input"]')), { what: "the menu to close" });
    return waitFor(async () => {
      const now = await pathname(app.driver);
      return now !== before && now;
    }, { what: `the tab to leave ${before}` });
  }

  it("opens the command menu with Ctrl+K and runs an item of each source", async () => {
    // The emulators' own lists: functions, Pub/Sub topics and task queues.
    const topic = `projects/${suite.projectId}/topics/${SEED.pubsub.topics[0]}`;
    assert.equal(await run("helloHttp", "function-helloHttp"), "/functions");
    await openPage("settings");
    assert.equal(await run("tarnel-orders", `pubsub-topic-${topic}`), "/queues");
    await openPage("settings");
    assert.equal(await run("processTask", "task-queue-queue:"), "/queues");
    assert.match(await run("docs", "storage-directory-docs"), /^\/storage\/[^/]+\/docs\/?$/);
    assert.match(await run("users/alice", "firestore-path-jump-users-alice"), /^\/firestore\/.*users\/alice$/);
    // Auth users are offered while the user searches.
    const carol = SEED.authUsers.find((user) => user.email === "carol@example.com");
    assert.match(await run("carol", `auth-user-${carol.localId}`), /^\/auth/);
    assert.deepEqual(await pageErrors(app.driver), []);
  });
});
