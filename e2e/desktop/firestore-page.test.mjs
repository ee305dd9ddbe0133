// The Firestore data page in the real executable against a seeded emulator suite: ten visits to the
// page, each mirroring the database and polling the shown document, then leaving it; afterwards the
// window sends the Firestore emulator nothing more (the mirror and the document watch were
// released), and a field edited on the page on an eleventh visit is stored in the emulator.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { OWNER_HEADERS, emulatorUrl, requestJson, startSuite } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { pageOf, saveSuiteAsCurrent } from "./lib/page.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const exists = (driver, selector) => driver.execute("return document.querySelector(arguments[0]) !== null", [selector]);

describe("the Firestore data page in the desktop application", () => {
  let suite;
  let app;
  before(async () => {
    suite = await startSuite({ seed: true });
    app = await launchApp();
    await saveSuiteAsCurrent(app, suite);
    // Every request of the window to the Firestore emulator, counted from here on.
    await app.driver.execute(
      `const port = ":" + arguments[0] + "/";
       window.__firestoreRequests = 0;
       const original = window.fetch.bind(window);
       window.fetch = (input, init) => {
         const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
         if (url.includes(port)) window.__firestoreRequests++;
         return original(input, init);
       };`,
      [suite.emulators.firestore.port],
    );
  });
  after(async () => {
    await app?.close();
    await suite?.stop();
  });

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
  const requests = () => app.driver.execute("return window.__firestoreRequests");

  it("releases the mirror and the document watch on each leave, and a later edit is stored", async () => {
    for (let visit = 0; visit < 10; visit++) {
      await openPage("firestore");
      // The first visit opens the third root collection's first document on its own; later ones return to it.
      await waitFor(() => exists(app.driver, "[data-testid=firestore-edit-cell-title]"), { timeoutMs: 30000, what: `the shown document on visit ${visit + 1}` });
      const before = await requests();
      await waitFor(async () => (await requests()) > before, { timeoutMs: 15000, what: "the page to read from the emulator" });
      await openPage("settings");
      await waitFor(async () => !(await exists(app.driver, "[data-testid=firestore-data-page]")), { what: "the data page to go" });
    }

    // Scans and the shown document's reads come about every second while held: none now.
    const left = await requests();
    await new Promise((resolve) => setTimeout(resolve, 4000));
    assert.equal(await requests(), left, "requests to the emulator after the page left");

    await openPage("firestore");
    await app.waitForSelector("[data-testid=firestore-edit-cell-title]");
    // The driver puts the pointer on the line and presses at once, before the line's tooltip set-up
    // its arrival starts has settled; the page's click helper makes sure the click arrives.
    await pageOf(app).click("[data-testid=firestore-edit-cell-title] input");
    await app.waitForSelector("[data-testid=firestore-edit-field-title] input");
    await app.driver.execute(
      `const input = document.querySelector("[data-testid=firestore-edit-field-title] input");
       const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
       set.call(input, "After ten visits");
       input.dispatchEvent(new Event("input", { bubbles: true }));
       input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));`,
    );
    const url = emulatorUrl(suite, "firestore", `/v1/projects/${suite.projectId}/databases/(default)/documents/products/p-100`);
    await waitFor(async () => (await requestJson("GET", url, undefined, OWNER_HEADERS)).fields?.title?.stringValue === "After ten visits", {
      timeoutMs: 15000,
      what: "the edited title in the emulator",
    });
  });
});
