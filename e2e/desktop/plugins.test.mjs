import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, it } from "node:test";
import { launchApp } from "./lib/app.mjs";

// Calls one command through the page's real bridge; answers {ok} or {error}.
async function invokeFromPage(app, command, args) {
  return app.driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     window.__TARNEL__.invoke(arguments[0], arguments[1]).then((ok) => done({ ok }), (error) => done({ error: String(error) }));`,
    [command, args],
  );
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

  it("reports the platform and refuses commands that no grant names", async () => {
    assert.deepEqual(await invokeFromPage(app, "plugin:os|platform", {}), { ok: "linux" });
    assert.deepEqual(await invokeFromPage(app, "plugin:os|hostname", {}), {
      error: "Command plugin:os|hostname not allowed by ACL",
    });
  });
});
