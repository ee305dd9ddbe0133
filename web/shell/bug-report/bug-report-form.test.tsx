import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../foundation/testing/fakeBridge";
import { overrideEndpoints } from "../endpoints";
import { AppErrorBoundary } from "./AppErrorBoundary";
import { serveHttpPluginWithNodeFetch } from "../../foundation/testing/http-plugin-double";
import { startLoopbackHttpServer, type LoopbackHttpServer, type Reply } from "../../foundation/testing/loopback-http";
import { useBugReportForm } from "./BugReportForm";

let server: LoopbackHttpServer;
let refuse: Reply | null = null;
let bridge: FakeBridge;

beforeAll(async () => {
  server = await startLoopbackHttpServer((request, origin) => {
    if (request.path !== "/api/beta-error-report") return { body: "" };
    return refuse ?? { body: JSON.stringify({ uploadUrl: `${origin}/shot`, logUploadUrl: `${origin}/log` }) };
  });
});
afterAll(() => server.close());

beforeEach(() => {
  server.received.length = 0;
  refuse = null;
  overrideEndpoints({ reportServiceBaseUrl: server.origin });
  bridge = installFakeBridge();
  serveHttpPluginWithNodeFetch(bridge);
  bridge.handle("plugin:os|platform", () => "linux");
  bridge.handle("plugin:os|version", () => "12");
  bridge.handle("plugin:screenshots|get_screenshotable_windows", () => [{ id: 1, name: "main", title: "Tarnel", appName: "tarnel" }]);
  bridge.handle("plugin:screenshots|get_window_screenshot", () => "/data/screenshots/1.png");
  bridge.handle("plugin:fs|read_file", () => Buffer.from([0x89, 0x50, 0x4e, 0x47]).toString("base64"));
  bridge.handle("plugin:screenshots|clear_screenshots", () => null);
  bridge.handle("read_last_log_lines", () => "[INFO] opened\n");
  URL.createObjectURL ??= () => "blob:test";
  URL.revokeObjectURL ??= () => {};
});

afterEach(() => {
  bridge.uninstall();
  overrideEndpoints();
  vi.restoreAllMocks();
});

function ReportButton() {
  const report = useBugReportForm();
  return (
    <>
      <button onClick={report.openBugReportModal}>open report</button>
      {report.dialog}
    </>
  );
}

async function openAndFill() {
  render(<ReportButton />);
  fireEvent.click(screen.getByText("open report"));
  // The dialog's module loads as the form first opens.
  await screen.findByTestId("bug-report-dialog", {}, { timeout: 10_000 });
  await screen.findByTestId("bug-report-system-info", {}, { timeout: 10_000 });
  fireEvent.change(screen.getByTestId("bug-report-description"), { target: { value: "  rows vanish  " } });
}

describe("the bug report form", () => {
  it("captures the window, sends the report with picture and log, clears the screenshots and thanks", async () => {
    await openAndFill();
    expect(screen.getByTestId("bug-report-system-info").textContent).toContain("OS: Linux 12");
    await waitFor(() => expect((screen.getByTestId("bug-report-submit") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId("bug-report-submit"));
    expect((await screen.findByTestId("bug-report-success", {}, { timeout: 10_000 })).textContent).toContain("submitted successfully");

    const [report, shot, log] = server.received;
    const body = JSON.parse(report!.body.toString()) as { description: string; hasLogFile: boolean; metadata: Record<string, unknown> };
    expect(body.description).toBe("rows vanish");
    expect(body.hasLogFile).toBe(true);
    expect(body.metadata).toMatchObject({ osPlatform: "linux", appVersion: "1.8.0" });
    expect([...shot!.body]).toEqual([0x89, 0x50, 0x4e, 0x47]);
    expect(log!.body.toString()).toBe("[INFO] opened\n");
    expect(bridge.callsOf("plugin:screenshots|clear_screenshots")).toHaveLength(1);
  });

  it("a refusal shows the alert with the service's text and keeps the form and its screenshots", async () => {
    refuse = { status: 400, body: JSON.stringify({ error: "Rate limited" }) };
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    await openAndFill();
    await waitFor(() => expect((screen.getByTestId("bug-report-submit") as HTMLButtonElement).disabled).toBe(false));
    fireEvent.click(screen.getByTestId("bug-report-submit"));
    await waitFor(() => expect(alert).toHaveBeenCalledWith("Failed to submit error report: Rate limited"));
    expect(screen.getByTestId("bug-report-dialog")).toBeTruthy();
    expect((screen.getByTestId("bug-report-description") as HTMLTextAreaElement).value).toBe("  rows vanish  ");
    expect(bridge.callsOf("plugin:screenshots|clear_screenshots")).toHaveLength(0);
  });

  it("without a picture the form opens but cannot be sent", async () => {
    bridge.handle("plugin:screenshots|get_screenshotable_windows", () => []);
    vi.spyOn(console, "error").mockImplementation(() => {});
    await openAndFill();
    expect(console.error).toHaveBeenCalledWith("Failed to capture screenshot:", expect.any(Error));
    expect((screen.getByTestId("bug-report-submit") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the error boundary", () => {
  let failing = true;
  function Fragile() {
    if (failing) throw new Error("render failed");
    return <p>page content</p>;
  }
  function Harness() {
    const [path, setPath] = useState("/a");
    return (
      <>
        <button onClick={() => setPath("/b")}>move</button>
        <AppErrorBoundary scope="route-test" resetKeys={[path]}>
          <Fragile />
        </AppErrorBoundary>
      </>
    );
  }

  it("shows the error view, retries on Try again, and resets when the path changes", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    failing = true;
    render(<Harness />);
    expect(screen.getByTestId("error-view-route-test").textContent).toContain("Something went wrong");
    expect(screen.queryByText("render failed")).toBeNull();
    expect(console.error).toHaveBeenCalledWith("[AppErrorBoundary:route-test]", expect.any(Error), expect.anything());

    fireEvent.click(screen.getByTestId("error-try-again"));
    expect(screen.getByTestId("error-view-route-test")).toBeTruthy();

    failing = false;
    await act(async () => fireEvent.click(screen.getByText("move")));
    expect(screen.getByText("page content")).toBeTruthy();
  });
});
