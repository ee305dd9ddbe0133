import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { inflateSync } from "node:zlib";
import { launchApp } from "./lib/app.mjs";

// Calls one command through the page's real bridge; answers {ok} or {error}.
async function invokeFromPage(app, command, args) {
  return app.driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__TARNEL__.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (error) => done({ error: String(error) }));`,
    [command, args],
  );
}

// Width, height, bytes per pixel and the inflated rows of an 8-bit RGB or RGBA
// PNG (cairo writes RGB for an opaque picture).
function readPng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], "PNG signature");
  let width = 0;
  let height = 0;
  let pixel = 0;
  const data = [];
  for (let at = 8; at < bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8, "8 bits a channel");
      assert.ok(body[9] === 2 || body[9] === 6, `RGB or RGBA, not colour type ${body[9]}`);
      pixel = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") {
      data.push(body);
    }
    at += 12 + length;
  }
  return { width, height, pixel, rows: inflateSync(Buffer.concat(data)) };
}

describe("plug-in commands from the page", () => {
  let app;
  let server;
  let port;
  before(async () => {
    server = createServer((req, res) => {
      res.writeHead(200, { "Content-Type": "text/plain", "X-Seen-Method": req.method });
      res.end(`hello from ${req.url}`);
    });
    await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
    port = server.address().port;
    app = await launchApp();
    await app.waitForSelector("#root > *");
  });
  after(async () => {
    await app?.close();
    server?.close();
  });

  it("keeps store values in store.json inside the data folder", async () => {
    const rid = await invokeFromPage(app, "plugin:store|load", { path: "e2e-store.json", options: { autoSave: false } });
    assert.equal(typeof rid.ok, "number", JSON.stringify(rid));
    assert.deepEqual(await invokeFromPage(app, "plugin:store|set", { rid: rid.ok, key: "answer", value: { n: 42 } }), { ok: null });
    assert.deepEqual(await invokeFromPage(app, "plugin:store|save", { rid: rid.ok }), { ok: null });
    assert.deepEqual(await invokeFromPage(app, "plugin:store|get", { rid: rid.ok, key: "answer" }), { ok: [{ n: 42 }, true] });
    const file = join(app.home, "data", "app.dunmark.tarnel", "e2e-store.json");
    assert.deepEqual(JSON.parse(readFileSync(file, "utf8")), { answer: { n: 42 } });
    assert.deepEqual(await invokeFromPage(app, "plugin:store|load", { path: "../escape.json" }), {
      error: "store path must be a bare file name: ../escape.json",
    });
  });

  it("refuses file-system paths outside the granted folders", async () => {
    assert.deepEqual(await invokeFromPage(app, "plugin:fs|read_text_file", { path: "/etc/passwd" }), {
      error: "forbidden path: /etc/passwd",
    });
    const data = join(app.home, "data", "app.dunmark.tarnel");
    assert.deepEqual(await invokeFromPage(app, "plugin:fs|read_text_file", { path: `${data}/../../../../etc/passwd` }), {
      error: `forbidden path: ${data}/../../../../etc/passwd`,
    });
    const resolved = await invokeFromPage(app, "plugin:path|resolve_directory", { directory: 14 });
    assert.equal(resolved.ok, data);
    const file = `${data}/journal/day.jsonl`;
    assert.deepEqual(await invokeFromPage(app, "plugin:fs|mkdir", { path: `${data}/journal`, options: { recursive: true } }), { ok: null });
    await invokeFromPage(app, "plugin:fs|write_text_file", { path: file, data: "a\n", options: { append: true } });
    await invokeFromPage(app, "plugin:fs|write_text_file", { path: file, data: "b\n", options: { append: true } });
    assert.deepEqual(await invokeFromPage(app, "plugin:fs|read_text_file", { path: file }), { ok: "a\nb\n" });
  });

  it("fetches loopback addresses of the allow-list and refuses others", async () => {
    const url = `http://127.0.0.1:${port}/functions/hello`;
    const rid = await invokeFromPage(app, "plugin:http|fetch", { clientConfig: { method: "POST", url, headers: [], data: null } });
    assert.equal(typeof rid.ok, "number", JSON.stringify(rid));
    const head = await invokeFromPage(app, "plugin:http|fetch_send", { rid: rid.ok });
    assert.equal(head.ok.status, 200);
    assert.ok(head.ok.headers.some(([name, value]) => name.toLowerCase() === "x-seen-method" && value === "POST"));
    const chunk = await invokeFromPage(app, "plugin:http|fetch_read_body", { rid: rid.ok });
    assert.equal(Buffer.from(chunk.ok.data, "base64").toString(), "hello from /functions/hello");

    const refused = `http://[::1]:${port}/`;
    assert.deepEqual(await invokeFromPage(app, "plugin:http|fetch", { clientConfig: { url: refused } }), {
      error: `url not allowed on the configured scope: ${refused}`,
    });
  });

  it("captures a window into the screenshots folder as a PNG of the page's size", async () => {
    const windows = await invokeFromPage(app, "plugin:screenshots|get_screenshotable_windows", {});
    const main = windows.ok.find((w) => w.name === "main");
    assert.deepEqual(main, { id: main.id, name: "main", title: "Tarnel", appName: "tarnel" });
    const path = await invokeFromPage(app, "plugin:screenshots|get_window_screenshot", { id: main.id });
    assert.equal(path.ok, join(app.home, "data", "app.dunmark.tarnel", "screenshots", `window-${main.id}.png`));

    const png = readPng(readFileSync(path.ok));
    const page = await app.driver.execute(
      "return [Math.round(innerWidth * devicePixelRatio), Math.round(innerHeight * devicePixelRatio)]",
    );
    assert.deepEqual([png.width, png.height], page);
    assert.equal(png.rows.length, png.height * (1 + png.width * png.pixel));
    // A picture of the rendered page, not an empty surface of the right size.
    assert.ok(new Set(png.rows).size > 16, "the picture has content");

    assert.deepEqual(await invokeFromPage(app, "plugin:screenshots|get_window_screenshot", { id: 99 }), {
      error: "window not found: 99",
    });
  });

  it("reports the platform and refuses commands that no grant names", async () => {
    assert.deepEqual(await invokeFromPage(app, "plugin:os|platform", {}), { ok: "linux" });
    assert.deepEqual(await invokeFromPage(app, "plugin:os|hostname", {}), {
      error: "Command plugin:os|hostname not allowed by ACL",
    });
  });
});

describe("saved window placement", () => {
  let app;
  let data;
  before(async () => {
    // The state file of an earlier run, in place before the application starts.
    data = mkdtempSync(join(tmpdir(), "tarnel-e2e-state-"));
    mkdirSync(join(data, "app.dunmark.tarnel"), { recursive: true });
    const flags = { maximized: false, visible: true, decorated: true, fullscreen: false };
    const saved = {
      main: { width: 1100, height: 640, x: 37, y: 53, ...flags },
      // Last seen on a monitor that is not there now (the screen here is 1280 × 1024).
      "workspace-away": { width: 1050, height: 600, x: 5000, y: 4000, ...flags },
    };
    writeFileSync(join(data, "app.dunmark.tarnel", ".window-state.json"), JSON.stringify(saved));
    app = await launchApp({ env: { XDG_DATA_HOME: data } });
    await app.waitForSelector("#root > *");
  });
  after(async () => {
    await app?.close();
    rmSync(data, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  });

  it("opens the main window at its stored size and position", async () => {
    // No window manager runs here, so the stored position is taken exactly.
    assert.deepEqual(await invokeFromPage(app, "plugin:window|inner_size", {}), { ok: { width: 1100, height: 640 } });
    assert.deepEqual(await invokeFromPage(app, "plugin:window|outer_position", {}), { ok: { x: 37, y: 53 } });
    assert.equal(await app.driver.execute("return innerWidth"), 1100);
  });

  it("keeps a window whose stored position lies on no present monitor on the screen", async () => {
    const label = "workspace-away";
    assert.deepEqual(await invokeFromPage(app, "open_workspace_window", { label, placement: "restore" }), { ok: null });
    assert.deepEqual(await invokeFromPage(app, "plugin:window|inner_size", { label }), { ok: { width: 1050, height: 600 } });
    const { ok: at } = await invokeFromPage(app, "plugin:window|outer_position", { label });
    assert.ok(at.x < 1280 && at.y < 1024, JSON.stringify(at));
  });
});
