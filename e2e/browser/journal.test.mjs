// The mutation history in a plain browser: the journal lives in the desktop application only, so
// "/mutations" says so at once, offers no filter menus, and Refresh reads nothing.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, serveStatic } from "./fixture.mjs";

const distDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../dist");

let app;
let browser;

before(async () => {
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  [app, browser] = await Promise.all([serveStatic(distDir, { appRoutes: true }), launchChromium()]);
});

after(async () => {
  await Promise.all([app?.close(), browser?.close()]);
});

test('"/mutations" in a plain browser shows the desktop-only text and no filter menus', async () => {
  const page = await browser.context.newPage();
  const journalReads = [];
  page.on("console", (message) => {
    if (message.text().includes("[mutations]")) journalReads.push(message.text());
  });
  await page.goto(`${app.origin}/mutations`);
  const notice = page.getByTestId("mutations-desktop-only");
  await notice.waitFor({ timeout: 15000 });
  assert.equal(await notice.textContent(), "Mutation history is only available in the desktop app.");
  assert.equal(new URL(page.url()).pathname, "/mutations");
  assert.equal(await page.getByRole("table", { name: "Mutation history" }).count(), 1);

  await page.getByTestId("mutations-refresh").click();
  assert.equal(await page.getByTestId("mutations-loading").count(), 0);
  assert.equal(await notice.textContent(), "Mutation history is only available in the desktop app.");
  for (const filter of ["connection", "project", "service"]) {
    assert.equal(await page.getByTestId(`mutations-filter-${filter}`).count(), 0, `the ${filter} filter menu`);
  }
  assert.deepEqual(journalReads, []);
});
