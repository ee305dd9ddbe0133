// Downloads from the Storage browser in the real executable: the details drawer's "Download File"
// writes into the Downloads folder of a fresh home through the file-system plug-in, under a free
// name when the name is taken, always directly in that folder whatever the object is called, and
// two downloads of one name at once give two files.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { serveStorageOnlyConfig, startStorageStandIn } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { pageOf, switchTo } from "./lib/page.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const PROJECT = "demo-downloads";

describe("Storage downloads in the desktop shell", () => {
  let standIn;
  let config;
  let app;
  let page;
  let downloads;
  before(async () => {
    standIn = await startStorageStandIn({ projectId: PROJECT });
    for (const name of ["..\\..\\x.txt", "a/CON.txt", "a:b?.txt"]) standIn.putObject(standIn.defaultBucket, name, `bytes of ${name}`, { contentType: "text/plain" });
    config = await serveStorageOnlyConfig(standIn);
    app = await launchApp();
    downloads = path.join(app.home, "Downloads");
    mkdirSync(downloads);
    page = pageOf(app);
    await app.waitForSelector("[data-testid=app-root]");
    await switchTo(app, page, config.port, `emu:${PROJECT}`);
    await page.click('[data-testid="nav-storage"]');
  });
  after(async () => {
    await app?.close();
    await config?.close();
    await standIn?.close();
  });

  // Opens a row of the current level in the drawer; a folder row is opened as a folder.
  const openRow = async (objectPath) => {
    await waitFor(
      () =>
        app.driver.execute(
          `const row = [...document.querySelectorAll("tr[data-storage-path]")].find((r) => r.dataset.storagePath === arguments[0]);
           row?.querySelector('[data-testid="storage-name-cell"]').click();
           return Boolean(row);`,
          [objectPath],
        ),
      { what: `the row ${objectPath}`, timeoutMs: 30000 },
    );
  };
  const drawerShows = (name) =>
    waitFor(() => app.driver.execute('return document.querySelector("[data-testid=storage-drawer-name]")?.textContent ?? null').then((shown) => shown === name), {
      what: `the drawer on ${name}`,
      timeoutMs: 30000,
    });
  // The drawer's button is pressed once it is enabled for the file the drawer shows.
  const download = async (times = 1) => {
    await waitFor(
      () =>
        app.driver.execute(`const button = document.querySelector('[data-testid="storage-drawer-download"]');
          return Boolean(button) && !button.disabled && button.getAttribute("aria-disabled") !== "true" && !button.hasAttribute("data-pending");`),
      { what: "the drawer's Download button to be enabled", timeoutMs: 30000 },
    );
    await app.driver.execute(`for (let i = 0; i < arguments[0]; i++) document.querySelector('[data-testid="storage-drawer-download"]').click();`, [times]);
  };
  const files = () => readdirSync(downloads).sort();
  const until = (check, what) => waitFor(async () => check(), { what, timeoutMs: 30000 });

  it("Download File writes the file, and a taken name gets a free one", async () => {
    writeFileSync(path.join(downloads, "notes.txt"), "mine");
    await openRow("notes.txt");
    await drawerShows("notes.txt");
    await download();
    await until(() => existsSync(path.join(downloads, "notes (1).txt")), "notes (1).txt");
    assert.equal(readFileSync(path.join(downloads, "notes.txt"), "utf8"), "mine");
    assert.equal(readFileSync(path.join(downloads, "notes (1).txt"), "utf8"), "Notes kept in the default bucket.\n");
  });

  it("two downloads of one name at once give two files", async () => {
    await download(2);
    await until(() => existsSync(path.join(downloads, "notes (3).txt")), "notes (3).txt");
    assert.deepEqual(files(), ["notes (1).txt", "notes (2).txt", "notes (3).txt", "notes.txt"]);
  });

  it("names with path parts, device names and reserved characters land directly in Downloads under clean names", async () => {
    await openRow("..\\..\\x.txt");
    await drawerShows("..\\..\\x.txt");
    await download();
    await until(() => existsSync(path.join(downloads, "x.txt")), "x.txt");
    await openRow("a:b?.txt");
    await drawerShows("a:b?.txt");
    await download();
    await until(() => existsSync(path.join(downloads, "a_b_.txt")), "a_b_.txt");
    await openRow("a/");
    await openRow("a/CON.txt");
    await drawerShows("CON.txt");
    await download();
    await until(() => existsSync(path.join(downloads, "_CON.txt")), "_CON.txt");
    assert.equal(readFileSync(path.join(downloads, "x.txt"), "utf8"), "bytes of ..\\..\\x.txt");
    assert.deepEqual(files(), ["_CON.txt", "a_b_.txt", "notes (1).txt", "notes (2).txt", "notes (3).txt", "notes.txt", "x.txt"]);
    // Nothing reached the home folder or anywhere above Downloads.
    assert.deepEqual(readdirSync(app.home).filter((n) => n.endsWith(".txt")), []);
    assert.equal(existsSync(path.join(path.dirname(app.home), "x.txt")), false);
  });
});
