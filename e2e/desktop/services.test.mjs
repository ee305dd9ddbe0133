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
    // The package leaves in two halves; the second waits until the test has
    // seen the download's progress on the card.
    services.on("GET", "/packages/tarnel-1.9.0", async (_request, res) => {
      const half = Math.floor(release.served.length / 2);
      res.writeHead(200, { "Content-Type": "application/octet-stream", "Content-Length": release.served.length });
      res.write(release.served.subarray(0, half));
      await release.secondHalf;
      res.end(release.served.subarray(half));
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
    await app.driver.click('[data-testid="update-notification-install"]');
    // Held at half the package: the card shows the download's progress.
    const shown = await waitFor(
      async () => {
        const label = await textOf(app, '[data-testid="update-notification-install"]');
        const percent = Number(/Downloading (\d+)%/.exec(label ?? "")?.[1]);
        return percent > 0 && percent < 100 ? percent : null;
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
