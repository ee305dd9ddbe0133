// The executable against the services it talks to: the release host of the
// updater, the reporting service with its upload addresses, and the usage
// analytics host. No real one can run here, so a copy of the executable built
// with every such address on one loopback origin talks to a server of ours.
import assert from "node:assert/strict";
import { chmodSync, copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { launchApp } from "./lib/app.mjs";
import { pageOf } from "./lib/page.mjs";
import { ensureLoopbackBuild } from "./lib/loopback-build.mjs";
import { startLoopbackServices } from "./lib/loopback-services.mjs";
import { waitFor } from "./lib/webdriver.mjs";

const MANIFEST_PATH = "/tarnel/releases/latest.json";
let build;
let services;

before(async () => {
  build = await ensureLoopbackBuild();
  console.log(`loopback build ready in ${build.seconds.toFixed(1)} s`);
  services = await startLoopbackServices(build.port);
  // No newer release unless a test offers one.
  services.reply("GET", MANIFEST_PATH, 204);
});
after(async () => {
  await services?.close();
});

const textOf = (app, selector) =>
  app.driver.execute("return document.querySelector(arguments[0])?.textContent ?? null", [selector]);

/** A copy of the loopback build in a folder of its own, for an installation to replace. */
function copyOfExecutable() {
  const folder = mkdtempSync(join(tmpdir(), "tarnel-install-"));
  const binary = join(folder, "tarnel");
  copyFileSync(build.binary, binary);
  chmodSync(binary, 0o755);
  return { folder, binary };
}

describe("updates from the release host", () => {
  let install;
  let app;
  let marker;
  let release;

  before(() => {
    services.on("GET", MANIFEST_PATH, (_request, res) => {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end(JSON.stringify(release.manifest));
    });
    // Two quarters of the package leave apart (the card shows at most one
    // progress step per 50 ms), then the rest waits until the test has seen
    // the download's progress on the card.
    services.on("GET", "/packages/tarnel-1.9.0", async (_request, res) => {
      const { served } = release;
      const quarter = Math.floor(served.length / 4);
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": served.length });
      res.write(served.subarray(0, quarter));
      await new Promise((resolve) => setTimeout(resolve, 200));
      res.write(served.subarray(quarter, 2 * quarter));
      await release.secondHalf;
      res.end(served.subarray(2 * quarter));
    });
  });
  after(() => services.reply("GET", MANIFEST_PATH, 204));
  afterEach(async () => {
    release?.sendRest();
    await app?.close();
    app = undefined;
    if (install) rmSync(install.folder, { recursive: true, force: true });
  });

  /**
   * Starts a copy of the executable while the host offers version 1.9.0 (the
   * check at start-up finds it): `signed(marker)` makes the package the
   * signature covers, `served` may change what the host then sends.
   */
  async function launchWithOffer(signed, served = (bytes) => bytes) {
    services.forget();
    install = copyOfExecutable();
    marker = join(install.folder, "restarted-with");
    const genuine = signed(marker);
    let sendRest;
    release = {
      genuine,
      served: served(genuine),
      secondHalf: new Promise((resolve) => (sendRest = resolve)),
      sendRest,
      manifest: {
        version: "1.9.0",
        notes: "Fixes",
        pub_date: "2026-12-01T00:00:00Z",
        platforms: { "linux-x86_64": { url: `${services.origin}/packages/tarnel-1.9.0`, signature: build.signUpdate(genuine) } },
      },
    };
    app = await launchApp({ binary: install.binary });
  }

  // The new "executable" is a script that notes the arguments it was started
  // with, so the restart into the installed update can be seen.
  const scriptNotingItsArguments = (file) =>
    Buffer.from(`#!/bin/sh\nprintf '%s\\n' "$@" > '${file}'\nexit 0\n# ${"x".repeat(400000)}\n`);

  async function startDownloadFromTheCard() {
    await waitFor(async () => (await textOf(app, '[data-testid="update-notification"]'))?.includes("Version 1.9.0 is ready"), {
      what: "the update card offering 1.9.0",
    });
    // The card slides in: click once it stands still.
    await pageOf(app).click('[data-testid="update-notification-install"]');
    // Held at half the package, after the second quarter's step: the card
    // shows the download's progress, and it stays there.
    const shown = await waitFor(
      async () => {
        const label = await textOf(app, '[data-testid="update-notification-install"]');
        const percent = Number(/Downloading (\d+)%/.exec(label ?? "")?.[1]);
        return percent >= 25 && percent <= 50 ? percent : null;
      },
      { what: "a download percentage on the card" },
    );
    const bar = await app.driver.execute(
      `return document.querySelector('[data-testid="update-notification"] [role="progressbar"]')?.getAttribute("aria-valuenow")`,
    );
    assert.equal(Number(bar), shown);
  }

  it("finds, downloads with progress and installs a signed update, then restarts into it", async () => {
    await launchWithOffer(scriptNotingItsArguments);
    await startDownloadFromTheCard();
    release.sendRest();
    await waitFor(() => existsSync(marker), { timeoutMs: 20000, what: "the restart into the installed update" });
    assert.ok(readFileSync(install.binary).equals(release.genuine), "the executable is the downloaded package");
    assert.ok(readFileSync(marker, "utf8").split("\n").includes("--automation"), "restarted with the same arguments");
  });

  it("refuses a package that does not match its signature and keeps the installed executable", async () => {
    await launchWithOffer(scriptNotingItsArguments, (genuine) => {
      const tampered = Buffer.from(genuine);
      tampered[tampered.length - 2] ^= 1;
      return tampered;
    });
    const installed = readFileSync(install.binary);
    await startDownloadFromTheCard();
    release.sendRest();
    // The card offers the download again; nothing was replaced and nothing restarted.
    await waitFor(async () => (await textOf(app, '[data-testid="update-notification-install"]')) === "Download & Restart", {
      what: "the card to offer the download again",
    });
    assert.equal(services.requests("GET", "/packages/tarnel-1.9.0").length, 1);
    assert.ok(readFileSync(install.binary).equals(installed), "the installed executable is untouched");
    assert.deepEqual(readdirSync(install.folder), ["tarnel"], "no partial installation is left beside it");
    assert.equal(existsSync(marker), false);
  });
});

describe("usage events to the analytics host", () => {
  let app;
  before(async () => {
    services.forget();
    app = await launchApp({ binary: build.binary });
  });
  after(async () => {
    await app?.close();
  });

  const CAPTURE = "/i/v0/e/";
  const event = async (count) => {
    const request = await services.waitForRequest("POST", CAPTURE, { count });
    assert.match(request.headers["content-type"], /^application\/json/);
    return JSON.parse(request.body.toString("utf8"));
  };

  it("sends the window's opening with the common properties and keeps the anonymous id", async () => {
    const first = await event(1);
    const page = await app.driver.execute(
      `return { anonId: JSON.parse(localStorage.getItem("tarnel:anonId")), language: navigator.language }`,
    );
    assert.equal(typeof page.anonId, "string");
    assert.ok(page.anonId.length > 0);
    assert.deepEqual(
      { ...first, timestamp: undefined },
      {
        api_key: build.projectKey,
        event: "app_open",
        distinct_id: page.anonId,
        properties: {
          $lib: "tarnel-app",
          app: "tarnel",
          app_version: "1.8.0",
          app_lang: "en",
          os_lang: page.language,
          // The window opens on the root path.
          route: "",
          platform: "linux",
        },
        timestamp: undefined,
      },
    );
    assert.match(first.timestamp, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    // A reload opens the shell again: a second event with the same id.
    await app.driver.execute("location.reload()");
    const second = await event(2);
    assert.equal(second.event, "app_open");
    assert.equal(second.distinct_id, page.anonId);
  });
});

describe("bug reports to the reporting service", () => {
  let app;
  const REPORT = "/api/beta-error-report";
  const screenshotsKept = () => {
    const folder = join(app.home, "data", "app.dunmark.tarnel", "screenshots");
    return existsSync(folder) ? readdirSync(folder).length : 0;
  };

  before(async () => {
    app = await launchApp({ binary: build.binary });
    await app.waitForSelector('[data-testid="floating-bug-report-button"]');
  });
  after(async () => {
    await app?.close();
  });

  const submitReady = () =>
    app.driver.execute(`
      const submit = document.querySelector('[data-testid="bug-report-submit"]');
      return !!submit && !submit.disabled && submit.getAttribute("aria-disabled") !== "true";`);

  /** Opens the form from the floating button; the window is photographed first. */
  async function openForm() {
    await app.driver.click('[data-testid="floating-bug-report-button"]');
    await app.waitForSelector('[role="menuitem"][data-key="report"]');
    await app.driver.click('[role="menuitem"][data-key="report"]');
    await app.waitForSelector('[data-testid="bug-report-screenshot"]');
    await waitFor(submitReady, { what: "the system facts to be collected" });
  }

  it("sends the report, then the marked screenshot and the log excerpt to the addresses it answered", async () => {
    services.forget();
    services.reply("POST", REPORT, 200, {
      uploadUrl: `${services.origin}/uploads/screenshot.png?token=1`,
      logUploadUrl: `${services.origin}/uploads/log.txt?token=2`,
    });
    services.reply("PUT", "/uploads/screenshot.png", 200);
    services.reply("PUT", "/uploads/log.txt", 200);

    await openForm();
    assert.ok(screenshotsKept() > 0, "the capture is in the plug-in's folder");
    await app.driver.type('[data-testid="bug-report-description"]', "  The list stays empty  ");
    await app.driver.click('[data-testid="bug-report-screenshot"]');
    await app.driver.click('[data-testid="bug-report-submit"]');
    await app.waitForSelector('[data-testid="bug-report-success"]');

    const report = await services.waitForRequest("POST", REPORT);
    assert.match(report.headers["content-type"], /^application\/json/);
    const body = JSON.parse(report.body.toString("utf8"));
    assert.deepEqual(Object.keys(body), ["description", "markers", "metadata", "hasLogFile"]);
    assert.equal(body.description, "The list stays empty");
    assert.equal(body.markers.length, 1);
    assert.ok(body.markers[0].x > 0 && body.markers[0].y > 0, JSON.stringify(body.markers));
    // No emulator connection: no tool versions.
    assert.deepEqual(Object.keys(body.metadata), ["language", "windowSize", "timestamp", "userAgent", "appVersion", "osPlatform", "osVersion"]);
    assert.equal(body.metadata.appVersion, "1.8.0");
    assert.equal(body.metadata.osPlatform, "linux");
    assert.equal(body.hasLogFile, true);

    const screenshot = await services.waitForRequest("PUT", "/uploads/screenshot.png");
    assert.equal(screenshot.url, "/uploads/screenshot.png?token=1");
    assert.equal(screenshot.headers["content-type"], "image/png");
    assert.ok(screenshot.body.subarray(0, 8).equals(Buffer.from("89504e470d0a1a0a", "hex")), "a PNG picture");
    const [width, height] = [screenshot.body.readUInt32BE(16), screenshot.body.readUInt32BE(20)];
    assert.ok(width >= 400 && height >= 300, `a picture of the window, ${width}x${height}`);

    const log = await services.waitForRequest("PUT", "/uploads/log.txt");
    assert.match(log.headers["content-type"], /^text\/plain/);
    const lines = log.body.toString("utf8").trimEnd().split("\n");
    assert.ok(lines.length > 0 && lines.length <= 50, `${lines.length} log lines`);
    const logFile = readFileSync(join(app.home, "data", "app.dunmark.tarnel", "logs", "tarnel.log"), "utf8");
    assert.ok(logFile.includes(lines[0]), "the excerpt comes from the application log");

    // Sent: the plug-in's pictures are cleared.
    await waitFor(() => screenshotsKept() === 0, { what: "the screenshots to be cleared" });
  });

  it("shows the service's reason when the report or the screenshot upload is refused", async () => {
    await app.reload('[data-testid="floating-bug-report-button"]');
    await openForm();
    services.forget();
    await app.driver.type('[data-testid="bug-report-description"]', "Kept after a refusal");
    const cases = [
      { answer: [500, { error: "Rate limited" }], alert: "Failed to submit error report: Rate limited" },
      { answer: [503, "Service is down for maintenance"], alert: "Failed to submit error report: Service is down for maintenance" },
      { answer: [500, ""], alert: "Failed to submit error report: Failed to create error report" },
      { answer: [400, {}], alert: "Failed to submit error report: Failed to create error report" },
      {
        answer: [200, { uploadUrl: `${services.origin}/uploads/refused.png` }],
        upload: [403, "Signature expired"],
        alert: "Failed to submit error report: Failed to upload screenshot: 403 Signature expired",
      },
    ];
    for (const { answer, upload, alert } of cases) {
      services.reply("POST", REPORT, ...answer);
      if (upload) services.reply("PUT", "/uploads/refused.png", ...upload);
      await app.driver.click('[data-testid="bug-report-submit"]');
      assert.equal(await waitFor(() => app.driver.alertText(), { what: `the alert for ${JSON.stringify(answer)}` }), alert);
      await app.driver.acceptAlert();
      // The form stays open with its contents, ready to send again.
      await waitFor(submitReady, { what: "the form to be ready again" });
    }
    assert.equal(
      await app.driver.execute(`return document.querySelector('[data-testid="bug-report-description"]').value`),
      "Kept after a refusal",
    );
    // Only the answer that named an upload address led to an upload.
    assert.equal(services.requests("PUT", "/uploads/refused.png").length, 1);
    assert.ok(screenshotsKept() > 0, "nothing sent, nothing cleared");
  });
});
