// Calls, triggers and task dispatches from the real executable against a real emulator suite;
// each run is confirmed by the function's own line on the logging stream. These controls need
// the desktop shell: HTTP calls and task creation leave through the host's HTTP client.
import assert from "node:assert/strict";
import http from "node:http";
import { after, before, describe, it } from "node:test";
import { startSuite, watchLogs } from "../harness/index.mjs";
import { launchApp } from "./lib/app.mjs";
import { pageOf, switchTo } from "./lib/page.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const FN_LOG = (name) => (entry) => entry.data?.metadata?.function?.name === `us-central1-${name}`;

// Another project's emulator: its Functions list names a processTask whose URL is a handler of
// its own, which must never receive the current project's tasks.
async function startOtherProject() {
  const received = [];
  const server = http.createServer((req, res) => {
    received.push(req.url);
    const cors = { "Access-Control-Allow-Origin": req.headers.origin || "*", "Access-Control-Allow-Headers": "*", "Content-Type": "application/json" };
    const { port } = server.address();
    const at = { host: "127.0.0.1", port };
    if (req.url === "/api/config") {
      res.writeHead(200, cors);
      res.end(JSON.stringify({ projectId: "demo-other", ui: at, functions: at, tasks: at }));
    } else if (req.url === "/backends") {
      res.writeHead(200, cors);
      const handler = { name: "processTask", id: "us-central1-processTask", region: "us-central1", taskQueueTrigger: {}, httpsTrigger: { url: `http://127.0.0.1:${port}/other-handler` } };
      res.end(JSON.stringify({ backends: [{ functionTriggers: [handler] }] }));
    } else if (req.url === "/queueStats") {
      res.writeHead(200, cors);
      res.end("{}");
    } else {
      res.writeHead(404, cors);
      res.end("{}");
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { port: server.address().port, received, close: () => new Promise((resolve) => server.close(resolve)) };
}

describe("functions and queues in the desktop shell", () => {
  let suite;
  let logs;
  let other;
  before(async () => {
    [suite, other] = await Promise.all([startSuite({ seed: false }), startOtherProject()]);
    logs = await watchLogs(suite);
  });
  after(async () => {
    logs?.close();
    await other?.close();
    await suite?.stop();
  });

  describe("the functions page", () => {
    let app;
    let page;
    before(async () => {
      app = await launchApp();
      page = pageOf(app);
      await switchTo(app, page, suite.emulators.ui.port, `emu:${suite.projectId}`);
      await page.click('[data-testid="nav-functions"]');
      await page.waitFor('[data-testid="function-row"][data-function-name="processTask"]');
    });
    after(() => app?.close());

    const row = (name) => `[data-testid="function-row"][data-function-name="${name}"]`;

    it("calls helloHttp and shows its answer", async () => {
      const marker = `http-${Date.now()}`;
      await page.click(`${row("helloHttp")} [data-testid="function-call"]`);
      await page.waitFor('[data-testid="call-function-dialog"]');
      await page.setEditorText(JSON.stringify({ name: marker }));
      await page.click('[data-testid="dialog-call-button"]');
      const result = await page.outcome();
      assert.ok(result.success, result.text);
      assert.match(result.text, /HTTP 200/);
      assert.match(result.text, new RegExp(`"greeting": "Hello, ${marker}!"`));
      const entry = await logs.waitFor((e) => FN_LOG("helloHttp")(e) && e.data.user?.message === `helloHttp answered ${marker}`);
      assert.equal(entry.data.user.severity, "INFO");
      await page.closeDialog();
    });

    it("calls greetCallable through the SDK and shows its answer", async () => {
      const marker = `callable-${Date.now()}`;
      await page.click(`${row("greetCallable")} [data-testid="function-call"]`);
      await page.waitFor('[data-testid="call-function-dialog"]');
      assert.match(await page.text('[data-testid="call-function-dialog"]'), /functions\.callable\('greetCallable'\)\(data\)/);
      await page.setEditorText(JSON.stringify({ name: marker }));
      await page.click('[data-testid="dialog-call-button"]');
      const result = await page.outcome();
      assert.ok(result.success, result.text);
      assert.match(result.text, new RegExp(`"greeting": "Hello, ${marker}!"`));
      await logs.waitFor((e) => FN_LOG("greetCallable")(e) && e.data.user?.message === `greetCallable answered ${marker}`);
      await page.closeDialog();
    });

    it("calls processTask with its payload wrapped, and sends a text that is not JSON as a string", async () => {
      const marker = `task-call-${Date.now()}`;
      await page.click(`${row("processTask")} [data-testid="function-call"]`);
      await page.waitFor('[data-testid="call-function-dialog"]');
      await page.setEditorText(JSON.stringify({ marker }));
      await page.click('[data-testid="dialog-call-button"]');
      const result = await page.outcome();
      assert.ok(result.success, result.text);
      await logs.waitFor((e) => FN_LOG("processTask")(e) && e.data.user?.message === `processTask ran ${JSON.stringify({ marker })}`);

      await page.setEditorText(`${marker} as text`);
      await page.click('[data-testid="dialog-call-button"]');
      await waitFor(async () => (await page.outcome()).success, { what: "the second call's outcome" });
      await logs.waitFor((e) => FN_LOG("processTask")(e) && e.data.user?.message === `processTask ran ${JSON.stringify(`${marker} as text`)}`);
      await page.closeDialog();
    });

    it("shows a called function's line on the logs page, from the app's own origin", async () => {
      const marker = `logs-${Date.now()}`;
      await page.click(`${row("helloHttp")} [data-testid="function-call"]`);
      await page.waitFor('[data-testid="call-function-dialog"]');
      await page.setEditorText(JSON.stringify({ name: marker }));
      await page.click('[data-testid="dialog-call-button"]');
      assert.ok((await page.outcome()).success);
      await page.closeDialog();
      await page.click('[data-testid="nav-logs"]');
      await waitFor(
        () =>
          app.driver.execute(
            `return [...document.querySelectorAll('[data-testid="log-row"]')].some((row) => row.innerText.includes(arguments[0]) && row.innerText.includes("us-central1-helloHttp"));`,
            [`helloHttp answered ${marker}`],
          ),
        { what: "helloHttp's line on the logs page", timeoutMs: 30000 },
      );
      await page.click('[data-testid="nav-functions"]');
      await page.waitFor(row("dailyDigest"));
    });

    it("triggers dailyDigest, which runs", async () => {
      const before = logs.entries.filter(FN_LOG("dailyDigest")).length;
      await page.click(`${row("dailyDigest")} [data-testid="function-trigger"]`);
      await page.waitFor('[data-testid="trigger-function-dialog"]');
      assert.match(await page.text('[data-testid="dialog-url"]'), new RegExp(`/${suite.projectId}/us-central1/dailyDigest-0$`));
      await page.click('[data-testid="dialog-trigger-button"]');
      const result = await page.outcome();
      assert.ok(result.success, result.text);
      await waitFor(() => logs.entries.filter((e) => FN_LOG("dailyDigest")(e) && e.data.user?.message === "dailyDigest ran").length > before, {
        what: "dailyDigest's log line",
        timeoutMs: 30000,
      });
      await page.closeDialog();
    });
  });

  describe("the queues page", () => {
    let app;
    let page;
    before(async () => {
      app = await launchApp();
      page = pageOf(app);
      await switchTo(app, page, suite.emulators.ui.port, `emu:${suite.projectId}`);
    });
    after(() => app?.close());

    async function dispatchFromQueuesPage(marker) {
      await page.click('[data-testid="nav-queues"]');
      await page.click('[data-testid="queue-row"][data-queue-key="taskqueue:processTask"] [data-testid="queue-push"]');
      await page.waitFor('[data-testid="push-message-dialog"]');
      // The dispatch waits for this project's functions and sends the task to its own handler.
      await page.waitFor('[data-testid="dialog-call-directly"]');
      await page.setEditorText(JSON.stringify({ marker }));
      await page.click('[data-testid="dialog-push-button"]');
      const result = await page.outcome();
      assert.ok(result.success, result.text);
      await logs.waitFor((e) => FN_LOG("processTask")(e) && e.data.user?.message === `processTask ran ${JSON.stringify({ marker })}`, {
        what: `processTask's line for ${marker}`,
      });
      await page.closeDialog();
    }

    it("dispatches a task that runs processTask, with the functions page never opened", async () => {
      await dispatchFromQueuesPage(`queue-first-${Date.now()}`);
    });

    it("dispatches to this project's handler after a switch from another project", async () => {
      await switchTo(app, page, other.port, "emu:demo-other");
      await page.click('[data-testid="nav-functions"]');
      await page.waitFor('[data-testid="function-row"][data-function-name="processTask"]');
      await switchTo(app, page, suite.emulators.ui.port, `emu:${suite.projectId}`);
      await dispatchFromQueuesPage(`queue-after-switch-${Date.now()}`);
      assert.ok(!other.received.includes("/other-handler"), `the other project's handler was called: ${other.received.join(", ")}`);
    });
  });
});
