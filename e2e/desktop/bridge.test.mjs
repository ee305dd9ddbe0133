// The page-to-host bridge of the real executable: commands, refusals, events
// and navigation, driven through WebKitWebDriver under Xvfb.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { launchApp } from "./lib/app.mjs";

// Runs `invoke` in the page and reports { value } or { error } (the rejection as it arrived).
async function invoke(app, command, args) {
  return app.driver.executeAsync(
    `const [command, args, done] = arguments;
     window.__TARNEL__.invoke(command, args).then(
       (value) => done({ value: value === undefined ? "undefined" : value }),
       (error) => done({ error, type: typeof error }));`,
    [command, args],
  );
}

describe("the command bridge", () => {
  let app;
  before(async () => {
    app = await launchApp();
    await app.waitForSelector("[data-testid=app-root]");
  });
  after(async () => {
    await app?.close();
  });

  it("is defined in the application's page with the window's label", async () => {
    const bridge = await app.driver.execute(
      `return { label: window.__TARNEL__.label, keys: Object.keys(window.__TARNEL__).sort() }`,
    );
    assert.deepEqual(bridge, { label: "main", keys: ["emit", "emitTo", "invoke", "label", "listen"] });
  });

  it("answers an own command, its argument errors and an unknown name", async () => {
    assert.deepEqual(await invoke(app, "read_last_log_lines", { lines: 0 }), { value: "" });
    assert.deepEqual(await invoke(app, "find_pid_on_port", { port: 65536 }), {
      error: "invalid args `port` for command `find_pid_on_port`: invalid value: integer `65536`, expected u16",
      type: "string",
    });
    assert.deepEqual(await invoke(app, "find_pid_on_port", {}), {
      error: "invalid args `port` for command `find_pid_on_port`: command find_pid_on_port missing required key port",
      type: "string",
    });
    assert.deepEqual(await invoke(app, "Read_last_log_lines", { lines: 1 }), {
      error: "Command Read_last_log_lines not found",
      type: "string",
    });
  });

  it("sends raw bytes as a bytes payload and fails a call whose arguments cannot be sent", async () => {
    const answers = await app.driver.executeAsync(
      `const done = arguments[0];
       const settle = (promise) => promise.then((value) => ({ value }), (error) => ({ error, type: typeof error }));
       const cyclic = {};
       cyclic.self = cyclic;
       Promise.all([
         settle(window.__TARNEL__.invoke("find_pid_on_port", new Uint8Array([1, 2, 3]))),
         settle(window.__TARNEL__.invoke("find_pid_on_port", new Uint16Array([1, 2]).buffer)),
         settle(window.__TARNEL__.invoke("find_pid_on_port", { port: 1n })),
         settle(window.__TARNEL__.invoke("read_last_log_lines", cyclic)),
         settle(window.__TARNEL__.invoke("read_last_log_lines", { lines: 0 })),
       ]).then(done);`,
    );
    const bytes = {
      error:
        "invalid args `port` for command `find_pid_on_port`: command find_pid_on_port expected a value for key port but the IPC call used a bytes payload",
      type: "string",
    };
    assert.deepEqual(answers.slice(0, 2), [bytes, bytes]);
    for (const answer of answers.slice(2, 4)) {
      assert.equal(answer.type, "string");
      assert.match(answer.error, /^TypeError: /);
    }
    // The bridge goes on answering after a call that never left the page.
    assert.deepEqual(answers[4], { value: "" });
  });

  it("runs a plug-in command the capability grants and refuses one it does not", async () => {
    assert.deepEqual(await invoke(app, "plugin:window|is_visible", {}), { value: true });
    // A press on a drag region: answered, the window manager moves the window while the button is held.
    assert.deepEqual(await invoke(app, "plugin:window|start_dragging", {}), { value: null });
    assert.deepEqual(await invoke(app, "plugin:window|minimize", {}), {
      error: "Command plugin:window|minimize not allowed by ACL",
      type: "string",
    });
  });

  it("delivers events from page to every window and to one window by label", async () => {
    const received = await app.driver.executeAsync(`const done = arguments[arguments.length - 1];
      const got = [];
      const stop = window.__TARNEL__.listen("e2e://ping", (payload) => {
        got.push(payload);
        if (got.length === 2) { stop(); done(got); }
      });
      window.__TARNEL__.emit("e2e://ping", { n: 1, text: "quote \\" and </script>" })
        .then(() => window.__TARNEL__.emitTo("main", "e2e://ping"))
        .catch((error) => done({ error }));`);
    assert.deepEqual(received, [{ n: 1, text: 'quote " and </script>' }, null]);
    assert.deepEqual(
      await app.driver.executeAsync(`const done = arguments[arguments.length - 1];
        window.__TARNEL__.emit("bad name!").then(() => done("sent"), (error) => done(error));`),
      "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.",
    );
  });

  it("refuses to navigate the window away from the application", async () => {
    // Another host of the application's own scheme reaches the host's decision, which logs its refusal.
    await app.driver.execute(`location.href = "tarnel://elsewhere/index.html"`);
    await app.waitForLogLine(/Refused navigation to tarnel:\/\/elsewhere/);
    const page = await app.driver.execute(`return { url: location.href, bridge: typeof window.__TARNEL__ }`);
    assert.equal(page.url.startsWith("tarnel://localhost/"), true, page.url);
    assert.equal(page.bridge, "object");
  });
});
