// The Storage browser in Chromium against an emulator suite whose Storage stand-in sends sizes as
// text: browsing, the tree and its memory, sorting, search, every operation of the table, the
// failures the stand-in is told to cause, and the details drawer's previews.
import { test, before, after, beforeEach } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { serveStorageOnlyConfig, startStorageStandIn } from "../harness/index.mjs";
import { openConnected, serveStatic, useBrowserAndEmulators } from "./fixture.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const distDir = path.resolve(here, "../../dist");

const env = useBrowserAndEmulators();
let app;
let standIn;
let bucket;
let connected = null;

before(async () => {
  assert.ok(existsSync(path.join(distDir, "index.html")), "the web interface is not built: run `npm run build` first");
  app = await serveStatic(distDir, { appRoutes: true });
});
after(() => app?.close());
beforeEach(() => {
  standIn = env.suite.storage;
  bucket = standIn.defaultBucket;
  standIn.reset();
});

function connectOnce() {
  connected ??= openConnected(env, app.origin, env.suite.emulators.ui.port).then(async (page) => {
    await page.waitForFunction(() => document.querySelector('[data-testid="nav-storage"]')?.getAttribute("aria-disabled") !== "true", null, { timeout: 15000 });
    await page.close();
  });
  return connected;
}

const route = (...parts) => `/storage/${encodeURIComponent(bucket)}${parts.length ? `/${parts.map(encodeURIComponent).join("/")}` : ""}`;

/** A page at `pathname` with the connection kept and the tabs and Storage memory of earlier tests gone. */
async function openAt(pathname, { keepMemory = false } = {}) {
  await connectOnce();
  const page = await env.newPage();
  page.alerts = [];
  page.on("dialog", (dialog) => {
    page.alerts.push(dialog.message());
    void dialog.dismiss();
  });
  if (!keepMemory) {
    await page.goto(`${app.origin}/settings`);
    await page.evaluate(() => {
      for (const key of Object.keys(localStorage)) {
        if (key.startsWith("tarnel:workspaceTabs:") || /^tarnel:storage(CurrentPath|ExpandedFolders|SortDescriptor)/.test(key)) localStorage.removeItem(key);
      }
    });
  }
  await page.goto(`${app.origin}${pathname}`);
  return page;
}

const row = (page, objectPath) => page.locator(`tr[data-storage-path="${objectPath}"]`);
const rowPaths = (page) => page.$$eval("tr[data-storage-path]", (rows) => rows.map((r) => r.getAttribute("data-storage-path")));
const idOf = (objectPath) => objectPath.replace(/[^A-Za-z0-9]/g, "-");

async function waitForRows(page, wanted, { exact = false } = {}) {
  try {
    await page.waitForFunction(
      ([paths, exactly]) => {
        const shown = [...document.querySelectorAll("tr[data-storage-path]")].map((r) => r.getAttribute("data-storage-path"));
        return exactly ? JSON.stringify(shown) === JSON.stringify(paths) : paths.every((p) => shown.includes(p));
      },
      [wanted, exact],
      { timeout: 15000 },
    );
  } catch (error) {
    error.message += ` (rows: ${JSON.stringify(await rowPaths(page))}, at ${new URL(page.url()).pathname}, alerts ${JSON.stringify(page.alerts)})`;
    throw error;
  }
}
const waitGone = (page, objectPath) => row(page, objectPath).waitFor({ state: "detached", timeout: 15000 });
const waitForPathname = (page, pathname) => page.waitForFunction((p) => window.location.pathname === p, pathname, { timeout: 15000 });
const until = async (check, what) => {
  const deadline = Date.now() + 15000;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
};
const textOf = (name) => {
  const object = standIn.object(bucket, name);
  return object ? Buffer.from(object.content).toString("utf8") : undefined;
};

async function contextMenu(page, objectPath, item) {
  await row(page, objectPath).locator('[data-testid="storage-name-cell"]').click({ button: "right" });
  await page.getByRole("menuitem", { name: item, exact: true }).click();
}

test("browses the bucket and its nested folders, sizes read from text", async () => {
  const page = await openAt(route());
  // reports/ holds only a ".folder" object: the folder shows, the object never does.
  await waitForRows(page, ["docs/", "empty-folder/", "images/", "reports/", "notes.txt"], { exact: true });
  assert.equal((await row(page, "notes.txt").getByTestId("storage-row-size").textContent()).trim(), "34 B");
  // A row's selection cell holds its box alone: never cut off with an ellipsis, with or without the pointer on it.
  const selectCell = await row(page, "notes.txt").locator("td[data-storage-select-column]").evaluate((td) => {
    const style = getComputedStyle(td);
    return { ellipsis: style.textOverflow === "ellipsis", fits: td.scrollWidth <= td.clientWidth, paddings: [style.paddingLeft, style.paddingRight] };
  });
  assert.deepEqual(selectCell, { ellipsis: false, fits: true, paddings: ["12px", "12px"] });
  await row(page, "docs/").getByTestId("storage-row-name").click();
  await waitForPathname(page, route("docs"));
  await waitForRows(page, ["docs/archive/", "docs/readme.txt", "docs/report 100% #1.txt"], { exact: true });
  await page.getByTestId(`storage-expand-folder-${idOf("docs/archive/")}`).click();
  await waitForRows(page, ["docs/archive/2023/"]);
  await page.getByTestId(`storage-expand-folder-${idOf("docs/archive/2023/")}`).click();
  await waitForRows(page, ["docs/archive/", "docs/archive/2023/", "docs/archive/2023/summary.txt", "docs/readme.txt", "docs/report 100% #1.txt"], { exact: true });
  // The empty folder is there through its placeholder, and shows nothing inside.
  await page.locator('[data-root]').click();
  await waitForRows(page, ["empty-folder/"]);
  await row(page, "empty-folder/").getByTestId("storage-row-name").click();
  await waitForPathname(page, route("empty-folder"));
  await page.getByText("No files or folders found").waitFor();
  await page.close();
});

test("a typed path is always opened as a folder, also when it names a file", async () => {
  const page = await openAt(route());
  await waitForRows(page, ["docs/"]);
  await page.getByTestId("storage-path-bar-space").click();
  await page.getByTestId("storage-path-input").fill("/docs/readme.txt/");
  await page.getByTestId("storage-path-input").press("Enter");
  await waitForPathname(page, route("docs", "readme.txt"));
  await page.getByText("No files or folders found").waitFor();
  await new Promise((r) => setTimeout(r, 500));
  assert.equal(new URL(page.url()).pathname, route("docs", "readme.txt"));
  assert.equal(await page.getByTestId("storage-file-drawer").count(), 0);
  await page.close();
});

test("outside the desktop shell, Download File is the browser's own download under the file's name", async () => {
  const page = await openAt(route("docs"));
  await waitForRows(page, ["docs/readme.txt"]);
  const [download] = await Promise.all([page.waitForEvent("download"), contextMenu(page, "docs/readme.txt", "Download File")]);
  assert.equal(download.suggestedFilename(), "readme.txt");
  const { readFileSync } = await import("node:fs");
  assert.equal(readFileSync(await download.path(), "utf8"), "Read me first.\n");
  await page.close();
});

test("a route to a file opens its folder with the file in the drawer; a one-segment route stays", async () => {
  standIn.putObject(bucket, "docs/report.pdf", "%PDF-1.4\n", { contentType: "application/pdf" });
  const page = await openAt(route("docs", "report.pdf"));
  await waitForPathname(page, route("docs"));
  const drawer = page.getByTestId("storage-file-drawer");
  await drawer.waitFor();
  assert.equal(await drawer.getByTestId("storage-drawer-name").textContent(), "report.pdf");
  assert.match(await drawer.textContent(), new RegExp(`gs://${bucket.replace(/\./g, "\\.")}/docs/report\\.pdf`));
  await page.close();

  const single = await openAt(route("report.pdf"));
  await single.getByText("No files or folders found").waitFor();
  assert.equal(new URL(single.url()).pathname, route("report.pdf"));
  await single.close();
});

test("expanded folders and the last folder come back after a reload", async () => {
  const page = await openAt(route("docs"));
  await waitForRows(page, ["docs/archive/"]);
  await page.getByTestId(`storage-expand-folder-${idOf("docs/archive/")}`).click();
  await waitForRows(page, ["docs/archive/2023/"]);
  await page.goto(`${app.origin}${route()}`);
  await waitForPathname(page, route("docs"));
  await waitForRows(page, ["docs/archive/", "docs/archive/2023/", "docs/readme.txt"]);
  await page.close();
});

test("sorting by size in either direction keeps folders first", async () => {
  standIn.putObject(bucket, "big.bin", Buffer.alloc(5000));
  const page = await openAt(route());
  await waitForRows(page, ["big.bin", "notes.txt"]);
  const header = page.getByRole("columnheader", { name: "File Size" });
  await header.click();
  await header.click();
  await until(async () => (await rowPaths(page)).indexOf("big.bin") === 4, "big.bin to lead the files");
  const paths = await rowPaths(page);
  assert.deepEqual(paths.slice(0, 4).sort(), ["docs/", "empty-folder/", "images/", "reports/"]);
  assert.deepEqual(paths.slice(4), ["big.bin", "notes.txt"]);
  await page.close();
});

test("a search lists files of several folders flat, each with links to its folders", async () => {
  const page = await openAt(route());
  await waitForRows(page, ["notes.txt"]);
  await page.getByTestId("filter-toggle-button").click();
  await page.getByTestId("filter-input").fill("star");
  await waitForRows(page, ["images/icons/star.svg"], { exact: true });
  await page.getByTestId("filter-input").fill(".txt");
  await waitForRows(page, ["docs/archive/2023/summary.txt", "docs/readme.txt", "docs/report 100% #1.txt", "notes.txt"]);
  // The table lays its rows out by one height: a file at the top, without links, is as tall as the others.
  const heights = await page.$$eval("tr[data-storage-path]", (rows) => rows.map((r) => r.getBoundingClientRect().height));
  assert.deepEqual(new Set(heights).size, 1, `row heights ${heights}`);
  // Narrowed to one file: the rows kept for the next keystroke are out of sight, below the table's
  // end, and leave nothing to scroll to. So it is in the layout right after the render that narrows
  // the table (what a script reading it then sees), and in each frame painted after it.
  await page.evaluate(() => {
    const looks = (window.__looksUnderTheLastRow = []);
    const look = (when) => {
      const shown = document.querySelectorAll("tr[data-storage-path]");
      if (shown.length !== 1) return;
      const last = shown[0].getBoundingClientRect();
      const under = document.elementFromPoint(last.left + 200, last.bottom + 20)?.closest("tr");
      const scroller = shown[0].closest(".overflow-auto");
      looks.push({
        when,
        kept: document.querySelectorAll("tbody tr[data-spare-row]").length,
        under: under ? under.outerHTML.slice(0, 80) : null,
        overflow: scroller.scrollHeight - scroller.clientHeight,
      });
    };
    const body = document.querySelector("tr[data-storage-path]").closest("tbody");
    new MutationObserver(() => look("after a render")).observe(body, { childList: true, subtree: true, attributes: true });
    // A size observer made in a frame runs after the table's own, once its layout is as it will be painted.
    let frames = 0;
    const frame = () => {
      const probe = document.body.appendChild(document.createElement("div"));
      const sizes = new ResizeObserver(() => {
        sizes.disconnect();
        probe.remove();
        look("as painted");
      });
      sizes.observe(probe);
      if (++frames < 30) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  await page.getByTestId("filter-input").fill("summary");
  await waitForRows(page, ["docs/archive/2023/summary.txt"], { exact: true });
  await page.waitForFunction(() => window.__looksUnderTheLastRow.filter((look) => look.when === "as painted").length >= 5, null, { timeout: 15000 });
  const looks = await page.evaluate(() => window.__looksUnderTheLastRow);
  assert.ok(looks.some((look) => look.when === "after a render"), JSON.stringify(looks));
  assert.ok(looks.every((look) => look.kept >= 3), `rows kept: ${JSON.stringify(looks)}`);
  assert.deepEqual(
    looks.filter((look) => look.under !== null || look.overflow !== 0),
    [],
  );
  await page.getByTestId("filter-input").fill(".txt");
  await waitForRows(page, ["docs/archive/2023/summary.txt", "docs/readme.txt", "docs/report 100% #1.txt", "notes.txt"]);
  const links = row(page, "docs/archive/2023/summary.txt").getByTestId("storage-row-parents").getByRole("button");
  assert.deepEqual(await links.allTextContents(), ["docs", "archive", "2023"]);
  await links.nth(1).click();
  await waitForPathname(page, route("docs", "archive"));
  await page.close();
});

test("uploads from the picker, makes a folder and duplicates a file", async () => {
  const page = await openAt(route("docs"));
  await waitForRows(page, ["docs/readme.txt"]);
  await page.getByTestId("storage-file-input").setInputFiles({ name: "hello world.txt", mimeType: "text/plain", buffer: Buffer.from("hi there") });
  await waitForRows(page, ["docs/hello world.txt"]);
  await until(() => textOf("docs/hello world.txt") === "hi there", "the upload");

  await page.getByTestId("storage-create-folder-button").click();
  await page.getByTestId("storage-folder-name-input").fill("fresh");
  await page.getByRole("button", { name: "Create", exact: true }).click();
  await waitForRows(page, ["docs/fresh/"]);
  assert.ok(standIn.object(bucket, "docs/fresh/"));

  await contextMenu(page, "docs/readme.txt", "Duplicate");
  await waitForRows(page, ["docs/readme (copy).txt"]);
  assert.equal(textOf("docs/readme (copy).txt"), "Read me first.\n");
  await page.close();
});

test("the command menu's Upload File uploads into the folder on screen; Copy URL copies an address that serves the file", async () => {
  const page = await openAt(route("docs"));
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: app.origin });
  await waitForRows(page, ["docs/readme.txt"]);

  await page.keyboard.press("Control+K");
  await page.getByTestId("command-menu-input").fill("upload");
  const [chooser] = await Promise.all([page.waitForEvent("filechooser", { timeout: 15000 }), page.getByTestId("command-item-action-storage-upload").click()]);
  await chooser.setFiles({ name: "from menu.txt", mimeType: "text/plain", buffer: Buffer.from("picked from the menu") });
  await waitForRows(page, ["docs/from menu.txt"]);
  await until(() => textOf("docs/from menu.txt") === "picked from the menu", "the upload from the command menu");
  assert.equal(new URL(page.url()).pathname, route("docs"));

  await contextMenu(page, "docs/readme.txt", "Copy URL");
  await page.getByText("Copied to clipboard").waitFor({ timeout: 15000 });
  const url = await page.evaluate(() => navigator.clipboard.readText());
  const response = await fetch(url);
  assert.equal(response.status, 200, url);
  assert.equal(await response.text(), textOf("docs/readme.txt"));
  await page.close();
});

test("a rename with a relative path moves the file up, keeping its custom metadata", async () => {
  const page = await openAt(route("docs"));
  await waitForRows(page, ["docs/readme.txt"]);
  await contextMenu(page, "docs/readme.txt", "Rename");
  await page.getByTestId("storage-rename-input").fill("../moved.txt");
  await page.getByRole("button", { name: "Rename", exact: true }).click();
  await waitGone(page, "docs/readme.txt");
  await until(() => standIn.object(bucket, "moved.txt") !== undefined && standIn.object(bucket, "docs/readme.txt") === undefined, "the rename");
  assert.equal(standIn.object(bucket, "moved.txt").metadata.reviewed, "yes");
  await page.close();
});

test("move-to offers no way into the moved folder and refuses its own folder", async () => {
  const page = await openAt(route("docs"));
  await waitForRows(page, ["docs/archive/"]);
  await contextMenu(page, "docs/archive/", "Move to...");
  const dialog = page.getByTestId("storage-move-dialog");
  await dialog.getByTestId("storage-move-folder").first().waitFor();
  const offered = await dialog.getByTestId("storage-move-folder").allTextContents();
  assert.ok(offered.includes("docs") && offered.includes("images"), JSON.stringify(offered));
  await dialog.getByTestId("storage-move-folder").filter({ hasText: "docs" }).click();
  await dialog.getByText("No subfolders").waitFor();
  assert.equal(await dialog.getByTestId("storage-move-dialog-confirm").isDisabled(), true);
  await dialog.getByRole("button", { name: bucket }).click();
  await dialog.getByTestId("storage-move-folder").filter({ hasText: "images" }).click();
  await dialog.getByTestId("storage-move-dialog-confirm").click();
  await waitGone(page, "docs/archive/");
  await until(() => standIn.object(bucket, "images/archive/2023/summary.txt") !== undefined, "the folder move");
  assert.equal(standIn.object(bucket, "docs/archive/2023/summary.txt"), undefined);
  await page.close();
});

async function dragRow(page, from, onto) {
  await row(page, from).getByTestId("storage-name-cell").dragTo(row(page, onto).getByTestId("storage-name-cell"));
}

test("dragging a file onto a folder moves it; a same-name file asks first and is replaced", async () => {
  standIn.putObject(bucket, "images/notes.txt", "older notes", { contentType: "text/plain" });
  standIn.putObject(bucket, "todo.txt", "todo");
  const page = await openAt(route());
  await waitForRows(page, ["images/", "todo.txt"]);
  await dragRow(page, "todo.txt", "images/");
  await waitGone(page, "todo.txt");
  await until(() => textOf("images/todo.txt") === "todo" && !standIn.object(bucket, "todo.txt"), "the drag move");

  await dragRow(page, "notes.txt", "images/");
  const dialog = page.getByTestId("storage-move-overwrite-dialog");
  await dialog.waitFor();
  assert.match(await dialog.textContent(), /A file named notes\.txt already exists in this location/);
  await dialog.getByTestId("storage-move-overwrite-dialog-confirm").click();
  await waitGone(page, "notes.txt");
  await until(() => textOf("images/notes.txt") === "Notes kept in the default bucket.\n", "the overwrite");
  assert.deepEqual(standIn.object(bucket, "images/notes.txt").metadata.author, "alice");
  await page.close();
});

test("a failed move puts the row back, says why and leaves the object; a failed overwrite leaves the target", async () => {
  standIn.putObject(bucket, "images/notes.txt", "older notes", { contentType: "text/plain" });
  standIn.putObject(bucket, "todo.txt", "todo");
  const failure = standIn.failRequests({ route: "upload" }, { status: 503, body: { error: { message: "the disk is full" } } });
  const page = await openAt(route());
  await waitForRows(page, ["images/", "todo.txt"]);
  await dragRow(page, "todo.txt", "images/");
  await until(() => page.alerts.length > 0, "the failure's alert");
  assert.deepEqual(page.alerts, ["Failed to move File: the disk is full"]);
  await waitForRows(page, ["todo.txt"]);
  assert.equal(textOf("todo.txt"), "todo");
  assert.equal(standIn.object(bucket, "images/todo.txt"), undefined);

  await dragRow(page, "notes.txt", "images/");
  await page.getByTestId("storage-move-overwrite-dialog-confirm").click();
  await until(() => page.alerts.length > 1, "the second alert");
  await waitForRows(page, ["notes.txt"]);
  assert.equal(textOf("images/notes.txt"), "older notes");
  assert.ok(standIn.object(bucket, "notes.txt"));
  failure.cancel();
  await page.close();
});

test("bulk delete of a folder and a file", async () => {
  const page = await openAt(route());
  await waitForRows(page, ["images/", "notes.txt"]);
  await page.getByTestId(`storage-select-file-${idOf("images/")}`).click();
  await page.getByTestId(`storage-select-file-${idOf("notes.txt")}`).click();
  await page.getByRole("button", { name: /Delete/ }).first().click();
  const dialog = page.getByTestId("storage-delete-dialog");
  await dialog.getByRole("heading", { name: "Delete 2 Files" }).waitFor();
  await dialog.getByTestId("storage-delete-dialog-confirm").click();
  await waitGone(page, "images/");
  await waitGone(page, "notes.txt");
  assert.deepEqual(standIn.names(bucket).filter((n) => n.startsWith("images/") || n === "notes.txt"), []);
  await page.close();
});

test("creates a bucket from the selector and opens it", async () => {
  const page = await openAt(route());
  await waitForRows(page, ["notes.txt"]);
  await page.getByTestId("storage-bucket-selector").click();
  await page.getByTestId("storage-create-bucket").click();
  await page.getByTestId("storage-bucket-name-input").fill("  fresh-bucket  ");
  await page.getByRole("button", { name: "Create", exact: true }).click();
  await waitForPathname(page, "/storage/fresh-bucket");
  assert.ok(standIn.bucketNames().includes("fresh-bucket"));
  await page.getByText("No files or folders found").waitFor();
  await page.close();
});

test("a folder dropped from the desktop uploads with its relative paths", async () => {
  const page = await openAt(route());
  await waitForRows(page, ["docs/"]);
  // A drop whose items are a directory entry holding a.jpg and sub/b.jpg, read in two batches each.
  await page.evaluate(() => {
    const fileEntry = (name, text) => ({ isFile: true, isDirectory: false, name, file: (ok) => ok(new File([text], name, { type: "image/jpeg" })) });
    const dirEntry = (name, children) => ({
      isFile: false,
      isDirectory: true,
      name,
      createReader() {
        const batches = [children, []];
        return { readEntries: (ok) => ok(batches.shift() ?? []) };
      },
    });
    const photos = dirEntry("photos", [fileEntry("a.jpg", "A"), dirEntry("sub", [fileEntry("b.jpg", "B")])]);
    const dataTransfer = { types: ["Files"], files: [], items: [{ kind: "file", webkitGetAsEntry: () => photos, getAsFile: () => null }], dropEffect: "none" };
    const target = document.querySelector('tr[data-storage-path="docs/"] [data-testid="storage-name-cell"]');
    for (const type of ["dragover", "drop"]) {
      const event = new Event(type, { bubbles: true, cancelable: true });
      Object.defineProperty(event, "dataTransfer", { value: dataTransfer });
      target.dispatchEvent(event);
    }
  });
  await until(() => textOf("docs/photos/a.jpg") === "A" && textOf("docs/photos/sub/b.jpg") === "B", "the dropped folder's files");
  await page.close();
});

test("drawer: text previews at and over their limits", async () => {
  const limit = 2 * 1024 * 1024;
  standIn.putObject(bucket, "big/at-limit.txt", Buffer.alloc(limit, "a"), { contentType: "text/plain" });
  standIn.putObject(bucket, "big/over-limit.txt", Buffer.alloc(limit + 1, "a"), { contentType: "text/plain" });
  const page = await openAt(route("big"));
  await waitForRows(page, ["big/at-limit.txt", "big/over-limit.txt"]);
  const preview = page.getByTestId("storage-text-preview");
  await row(page, "big/at-limit.txt").getByTestId("storage-row-name").click();
  await page.locator('[data-testid="storage-text-preview"][data-status="ready"]').waitFor({ timeout: 20000 });
  assert.match(await preview.textContent(), /Showing first 256 KB of file/);
  await page.keyboard.press("Escape");
  await page.getByTestId("storage-file-drawer").waitFor({ state: "detached" });
  await row(page, "big/over-limit.txt").getByTestId("storage-row-name").click();
  await page.locator('[data-testid="storage-text-preview"][data-status="tooLarge"]').waitFor();
  assert.match(await preview.textContent(), /File is larger than 2 MB and too large to preview/);
  await page.close();
});

test("drawer: an SVG holding a script is an image whose script never runs; HTML and names stay text", async () => {
  const evil = '<svg xmlns="http://www.w3.org/2000/svg" onload="top.__ranSvg=1"><script>top.__ranSvg=1</script><rect width="9" height="9"/></svg>';
  standIn.putObject(bucket, "x/evil.svg", evil, { contentType: "image/svg+xml", metadata: { note: "<b id=meta-injected>m</b>" } });
  standIn.putObject(bucket, "x/page.html", '<b id="html-injected">bold</b><script>window.__ranHtml=1</script>', { contentType: "text/html" });
  standIn.putObject(bucket, "x/<img src=q onerror=window.__ranName=1>.txt", "named");
  const page = await openAt(route("x"));
  await waitForRows(page, ["x/evil.svg", "x/page.html"]);
  await row(page, "x/evil.svg").getByTestId("storage-row-name").click();
  const media = page.getByTestId("storage-media-preview");
  await media.locator("img").waitFor();
  assert.match(await media.locator("img").getAttribute("src"), /\/v0\/b\/.+\/o\/x%2Fevil\.svg\?alt=media&token=/);
  await page.waitForFunction(() => document.querySelector('[data-testid="storage-media-preview"] img')?.complete === true);
  assert.equal(await media.locator("svg, object, iframe, embed").count(), 0);
  assert.equal(await page.getByTestId("storage-custom-metadata").textContent().then((t) => t.includes("<b id=meta-injected>m</b>")), true);
  await page.keyboard.press("Escape");
  await page.getByTestId("storage-file-drawer").waitFor({ state: "detached" });

  await row(page, "x/page.html").getByTestId("storage-row-name").click();
  await page.locator('[data-testid="storage-text-preview"][data-status="ready"]').waitFor();
  assert.match(await page.getByTestId("storage-text-preview-code").textContent(), /<b id="html-injected">bold<\/b>/);
  assert.deepEqual(
    await page.evaluate(() => [window.__ranSvg, window.__ranHtml, window.__ranName, document.getElementById("html-injected"), document.getElementById("meta-injected")]),
    [undefined, undefined, undefined, null, null],
  );
  assert.ok(await row(page, "x/<img src=q onerror=window.__ranName=1>.txt").count());
  await page.close();
});

test("switching connection leaves the folder; each connection keeps its own folder of the bucket", async () => {
  // The other connection lists a bucket of the same name with a folder of the same name.
  const other = await startStorageStandIn({ projectId: "demo-other-storage", seed: false });
  other.putObject(bucket, "docs/theirs.txt", "y");
  other.putObject(other.defaultBucket, "elsewhere.txt", "x");
  const otherUi = await serveStorageOnlyConfig(other);
  const switchTo = async (page, port) => {
    await page.getByTestId("project-switcher").click();
    await page.getByTestId(`project-switcher-port-${port}`).click();
  };
  try {
    const page = await openAt(route("docs"));
    await page.goto(`${app.origin}/settings`);
    await page.locator("#emulator-port").fill(String(otherUi.port));
    await page.getByTestId("settings-add-emulator").click();
    await page.getByTestId(`settings-emulator-chip-${otherUi.port}`).waitFor({ timeout: 15000 });
    await page.goto(`${app.origin}${route("docs")}`);
    await waitForRows(page, ["docs/readme.txt"]);

    // Out of the folder, to a bucket's root on the other connection: the folder of the connection left
    // is not taken along. Which bucket depends on whether the command menu's Storage entries, which
    // follow the tab's bucket, saw it listed there before the page left it.
    await switchTo(page, otherUi.port);
    const landing = { [route()]: ["docs/"], [`/storage/${encodeURIComponent(other.defaultBucket)}`]: ["elsewhere.txt"] };
    await page.waitForFunction((paths) => paths.includes(window.location.pathname), Object.keys(landing), { timeout: 15000 });
    await waitForRows(page, landing[new URL(page.url()).pathname], { exact: true });
    await new Promise((r) => setTimeout(r, 500));
    assert.ok(new URL(page.url()).pathname in landing, new URL(page.url()).pathname);

    // Back on the first connection, its own folder of the bucket comes back.
    await switchTo(page, env.suite.emulators.ui.port);
    await waitForPathname(page, route("docs"));
    await waitForRows(page, ["docs/readme.txt", "docs/report 100% #1.txt"]);
    await page.close();
  } finally {
    await otherUi.close();
    await other.close();
  }
});
