// The Firestore data page in the real executable: the mirrored database is stored in store.json,
// and after a restart with the emulator stopped the data page paints its cached documents and
// fields before any answer could come (the window then turns to the settings page, disconnected).
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import path from "node:path";
import { describe, it } from "node:test";
import { suiteAndAppOnKeptFolders } from "./lib/kept-suite.mjs";
import { pageOf, switchTo } from "./lib/page.mjs";
import { waitFor } from "./lib/webdriver.mjs";

describe("the stored Firestore cache in the desktop shell", () => {
  const kept = suiteAndAppOnKeptFolders("tarnel-e2e-firestore-cache-");

  const exists = (selector) => kept.app.driver.execute("return document.querySelector(arguments[0]) !== null", [selector]);

  it("shows the cached documents after a restart with the emulator stopped", async () => {
    const connectionId = `emu:${kept.suite.projectId}`;
    const uiPort = kept.suite.emulators.ui.port;
    const storeFile = path.join(kept.dataFolder, "store.json");
    await kept.app.waitForSelector("[data-testid=app-root]");
    const page = pageOf(kept.app);
    await switchTo(kept.app, page, uiPort, connectionId);
    await waitFor(() => kept.app.driver.execute('return document.querySelector("[data-testid=nav-firestore]")?.getAttribute("aria-disabled") !== "true"'), {
      timeoutMs: 30000,
      what: "the Firestore entry of the sidebar to be enabled",
    });
    await page.click("[data-testid=nav-firestore]");
    await waitFor(() => exists('[data-testid="firestore-document-p-100"]'), { timeoutMs: 30000, what: "the first product" });
    await waitFor(
      () => {
        if (!existsSync(storeFile)) return false;
        const cache = JSON.parse(readFileSync(storeFile, "utf8")).firestoreDataCache?.[`${connectionId}:(default)`];
        return cache !== undefined && "products" in cache && "users" in cache;
      },
      { timeoutMs: 30000, what: "store.json to hold the mirrored database" },
    );

    const shownIds = () => kept.app.driver.execute('return [...document.querySelectorAll("[data-testid=firestore-document-list-products] [data-firestore-document-id]")].map((row) => row.dataset.firestoreDocumentId)');
    const before = (await shownIds()).sort();
    assert.ok(before.includes("p-100"), JSON.stringify(before));

    await kept.restartWithSuiteStopped();
    await kept.app.waitForSelector("[data-testid=app-root]");
    // The window opens again on the product it showed. With the emulator gone it turns to the
    // settings page after a few refused probes: note what the data page showed the moment the
    // product's fields were in, whether before this script runs or after.
    await kept.app.driver.execute(
      `window.__shownFromCache = null;
       const note = () => {
         const pane = document.querySelector('[data-testid="firestore-document-pane-products/p-100"]');
         const rows = [...document.querySelectorAll("[data-testid=firestore-document-list-products] [data-firestore-document-id]")];
         // The document's fields draw in the render after the lists.
         const cells = pane ? [...pane.querySelectorAll('[data-testid^="firestore-edit-cell-"]')] : [];
         if (cells.length === 0 || !rows.some((row) => row.dataset.firestoreDocumentId === "p-100")) return false;
         window.__shownFromCache = { ids: rows.map((row) => row.dataset.firestoreDocumentId), fields: cells.map((cell) => cell.dataset.testid.slice("firestore-edit-cell-".length)) };
         return true;
       };
       if (!note()) {
         const observer = new MutationObserver(() => note() && observer.disconnect());
         observer.observe(document.body, { subtree: true, childList: true, characterData: true });
       }`,
    );
    let shown;
    await waitFor(async () => (shown = await kept.app.driver.execute("return window.__shownFromCache")) !== null, {
      timeoutMs: 30000,
      what: "the cached product on the data page",
    });
    assert.deepEqual(shown.ids.sort(), before);
    // The scalar fields of the stored document (its array opens as a branch).
    assert.deepEqual(shown.fields.sort(), ["launched", "price", "stock", "title"], JSON.stringify(shown));
  });
});
