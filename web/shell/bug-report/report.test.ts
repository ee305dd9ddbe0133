import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { redactSecrets } from "../../foundation/logging";
import { installFakeBridge, type FakeBridge } from "../../foundation/testing/fakeBridge";
import { overrideEndpoints } from "../endpoints";
import { fillShellSlots, resetShellSlots } from "../slots";
import { serveHttpPluginWithNodeFetch } from "../../foundation/testing/http-plugin-double";
import { startLoopbackHttpServer, type LoopbackHttpServer, type Reply } from "../../foundation/testing/loopback-http";
import {
  captureAppWindowScreenshot,
  collectSystemInfo,
  formatSystemInfo,
  markerAt,
  readRecentLogLines,
  submitErrorReport,
  type BugReportMetadata,
} from "./report";

let reply: (path: string, method: string, origin: string) => Reply;
let server: LoopbackHttpServer;
let bridge: FakeBridge | null = null;

beforeAll(async () => {
  server = await startLoopbackHttpServer((request, origin) => reply(request.path, request.method, origin));
});
afterAll(() => server.close());

beforeEach(() => {
  server.received.length = 0;
  reply = (path, _method, origin) =>
    path === "/api/beta-error-report"
      ? { body: JSON.stringify({ uploadUrl: `${origin}/upload/shot.png`, logUploadUrl: `${origin}/upload/log.txt` }) }
      : { body: "" };
  overrideEndpoints({ reportServiceBaseUrl: server.origin });
});

afterEach(() => {
  bridge?.uninstall();
  bridge = null;
  overrideEndpoints();
  resetShellSlots();
  vi.restoreAllMocks();
});

function desktop() {
  bridge = installFakeBridge();
  serveHttpPluginWithNodeFetch(bridge);
  bridge.handle("plugin:os|platform", () => "linux");
  bridge.handle("plugin:os|version", () => "12");
  return bridge;
}

const metadata: BugReportMetadata = {
  language: "en-US",
  windowSize: { width: 1200, height: 800 },
  timestamp: "2026-12-17T04:00:00.000Z",
  userAgent: "test",
  appVersion: "1.8.0",
};
const png = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3])], { type: "image/png" });

describe("sending a report through the HTTP plug-in", () => {
  it("posts the report, then uploads the picture and the log excerpt", async () => {
    desktop();
    await submitErrorReport({
      screenshot: png,
      log: new Blob(["[2026-12-17][webview][INFO] started\n"], { type: "text/plain" }),
      description: "the table is empty",
      markers: [{ x: 10.5, y: 20 }],
      metadata,
    });
    const [report, shot, log] = server.received;
    expect(report!.method).toBe("POST");
    expect(report!.path).toBe("/api/beta-error-report");
    expect(report!.headers["content-type"]).toBe("application/json");
    const body = JSON.parse(report!.body.toString("utf8")) as Record<string, unknown>;
    expect(Object.keys(body)).toEqual(["description", "markers", "metadata", "hasLogFile"]);
    expect(body).toEqual({ description: "the table is empty", markers: [{ x: 10.5, y: 20 }], metadata, hasLogFile: true });
    expect([shot!.method, shot!.path, shot!.headers["content-type"]]).toEqual(["PUT", "/upload/shot.png", "image/png"]);
    expect([...shot!.body]).toEqual([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    expect([log!.method, log!.path, log!.headers["content-type"], log!.body.toString()]).toEqual([
      "PUT",
      "/upload/log.txt",
      "text/plain",
      "[2026-12-17][webview][INFO] started\n",
    ]);
  });

  it.each<[string, Reply, string]>([
    ["a JSON refusal", { status: 400, body: JSON.stringify({ error: "Report too large" }) }, "Report too large"],
    ["a JSON refusal without its text", { status: 400, body: JSON.stringify({ error: "" }) }, "Failed to create error report"],
    ["a plain-text refusal", { status: 503, body: "Service down", contentType: "text/plain" }, "Service down"],
    ["an empty refusal", { status: 500, body: "" }, "Failed to create error report"],
    ["an empty acceptance", { body: "" }, "Failed to create error report"],
    ["an acceptance that is not JSON", { body: "<html>ok</html>", contentType: "text/html" }, "Failed to create error report"],
    ["an acceptance without an upload address", { body: JSON.stringify({ logUploadUrl: "http://127.0.0.1:1/log" }) }, "Failed to create error report"],
  ])("fails with the service's message on %s", async (_name, refusal, message) => {
    desktop();
    reply = () => refusal;
    await expect(submitErrorReport({ screenshot: png, description: "", markers: [], metadata })).rejects.toThrow(new Error(message));
    expect(server.received).toHaveLength(1);
  });

  it("a refused picture upload fails; a refused log upload is only logged", async () => {
    desktop();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    reply = (path, _m, origin) =>
      path === "/api/beta-error-report"
        ? { body: JSON.stringify({ uploadUrl: `${origin}/shot`, logUploadUrl: `${origin}/log` }) }
        : { status: 403, body: "denied", contentType: "text/plain" };
    await expect(submitErrorReport({ screenshot: png, description: "", markers: [], metadata })).rejects.toThrow("Failed to upload screenshot: 403 denied");

    reply = (path, _m, origin) =>
      path === "/api/beta-error-report"
        ? { body: JSON.stringify({ uploadUrl: `${origin}/shot`, logUploadUrl: `${origin}/log` }) }
        : path === "/log"
          ? { status: 403, body: "denied", contentType: "text/plain" }
          : { body: "" };
    await submitErrorReport({ screenshot: png, log: new Blob(["x"]), description: "", markers: [], metadata });
    expect(error).toHaveBeenCalledWith("Failed to upload log file: 403 denied");
  });

  it("without a log excerpt says so and uploads none", async () => {
    desktop();
    await submitErrorReport({ screenshot: png, description: "", markers: [], metadata });
    expect(JSON.parse(server.received[0]!.body.toString()).hasLogFile).toBe(false);
    expect(server.received.map((r) => r.path)).toEqual(["/api/beta-error-report", "/upload/shot.png"]);
  });

  it("with no reporting service built in, sends nothing", async () => {
    const host = desktop();
    overrideEndpoints({ reportServiceBaseUrl: "" });
    await expect(submitErrorReport({ screenshot: png, description: "", markers: [], metadata })).rejects.toThrow(
      new Error("Failed to create error report"),
    );
    expect(host.calls.filter((call) => call.command.startsWith("plugin:http|"))).toEqual([]);
    expect(server.received).toHaveLength(0);
  });
});

describe("system facts", () => {
  it("collects the OS, the hub's tools version, node and firebase-functions for an emulator connection", async () => {
    const host = desktop();
    reply = () => ({ body: JSON.stringify({ version: "14.27.0" }) });
    host.handle("find_pid_on_port", () => 4242);
    host.handle("get_process_info", () => ({ exe: "/usr/bin/node", cwd: "/home/dev/app" }));
    host.handle("execute_command", () => "v20.19.0\n");
    const port = Number(new URL(server.origin).port);
    fillShellSlots({ bugReportEmulator: () => ({ hubPort: port, uiPort: 4000, firebaseFunctionsVersion: async () => "7.4.0" }) });

    const info = await collectSystemInfo();
    expect(Object.keys(info)).toEqual([
      "language",
      "windowSize",
      "timestamp",
      "userAgent",
      "appVersion",
      "osPlatform",
      "osVersion",
      "firebaseToolsVersion",
      "nodeVersion",
      "firebaseFunctionsVersion",
    ]);
    expect(info).toMatchObject({ osPlatform: "linux", osVersion: "12", firebaseToolsVersion: "14.27.0", nodeVersion: "20.19.0", firebaseFunctionsVersion: "7.4.0" });
    expect(host.callsOf("find_pid_on_port")[0]!.args).toEqual({ port: 4000 });
    expect(host.callsOf("execute_command")[0]!.args).toEqual({ command: "/usr/bin/node", args: ["--version"] });
  });

  it("leaves out what it cannot learn: no connection, no node program", async () => {
    const host = desktop();
    host.handle("find_pid_on_port", () => 4242);
    host.handle("get_process_info", () => ({ exe: "/usr/bin/java", cwd: "/srv" }));
    const bare = await collectSystemInfo();
    expect(bare).not.toHaveProperty("firebaseToolsVersion");
    expect(bare).not.toHaveProperty("nodeVersion");
    expect(formatSystemInfo(bare, (key) => key.replace("errorReport.systemInformation", "") || "System Information").split("\n")).toEqual([
      "System Information",
      "",
      "Os: Linux 12",
      "Tarnel: 1.8.0",
    ]);

    fillShellSlots({ bugReportEmulator: () => ({ hubPort: null, uiPort: 4000, firebaseFunctionsVersion: async () => undefined }) });
    const notNode = await collectSystemInfo();
    expect(notNode).not.toHaveProperty("nodeVersion");
    expect(host.callsOf("execute_command")).toHaveLength(0);
  });

  it("in a plain browser holds only the page's own facts", async () => {
    const info = await collectSystemInfo();
    expect(Object.keys(info)).toEqual(["language", "windowSize", "timestamp", "userAgent", "appVersion"]);
    expect(info.timestamp).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  });
});

describe("capture and log lines", () => {
  it("photographs the window titled Tarnel and reads the PNG back", async () => {
    const host = desktop();
    host.handle("plugin:screenshots|get_screenshotable_windows", () => [
      { id: 3, name: "x", title: "Other", appName: "x" },
      { id: 9, name: "main", title: "Tarnel", appName: "tarnel" },
    ]);
    host.handle("plugin:screenshots|get_window_screenshot", ({ id }) => `/data/screenshots/window-${String(id)}.png`);
    host.handle("plugin:fs|read_file", () => Buffer.from([0x89, 0x50]).toString("base64"));
    const blob = await captureAppWindowScreenshot();
    expect(blob.type).toBe("image/png");
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual([0x89, 0x50]);
    expect(host.callsOf("plugin:fs|read_file")[0]!.args).toEqual({ path: "/data/screenshots/window-9.png" });

    host.handle("plugin:screenshots|get_screenshotable_windows", () => []);
    await expect(captureAppWindowScreenshot()).rejects.toThrow('Window with title "Tarnel" not found');
  });

  it("reads the last 50 log lines; blank gives none; credentials are masked", async () => {
    const host = desktop();
    host.handle("read_last_log_lines", () => "  \n");
    expect(await readRecentLogLines()).toBeUndefined();
    expect(host.callsOf("read_last_log_lines")[0]!.args).toEqual({ lines: 50 });

    host.handle("read_last_log_lines", () =>
      [
        "[INFO] GET /v1/projects Authorization: Bearer ya29.a0AfH6SMBx-secret",
        '[INFO] saved {"refresh_token":"1//0gSecretRefresh","email":"dev@example.com"}',
        "[INFO] token ya29.c.b0Aaek and 1//04abcDEF in text; password=hunter2",
      ].join("\n"),
    );
    const text = await (await readRecentLogLines())!.text();
    for (const secret of ["ya29.a0AfH6SMBx-secret", "1//0gSecretRefresh", "ya29.c.b0Aaek", "1//04abcDEF", "hunter2"]) expect(text).not.toContain(secret);
    expect(text).toContain("dev@example.com");
    expect(redactSecrets("plain line")).toBe("plain line");
  });
});

it("turns a click on a half-size canvas into a point of the full picture", () => {
  const canvas = { left: 100, top: 50, displayedWidth: 600, displayedHeight: 400, width: 1200, height: 800 };
  expect(markerAt({ clientX: 699, clientY: 449 }, canvas)).toEqual({ x: 1198, y: 798 });
});
