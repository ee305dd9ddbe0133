import { act, screen, waitFor } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "./foundation/testing/fakeBridge";

// What the stored state looked like when the application's module was evaluated.
const seen = vi.hoisted(() => ({
  version: null as string | null,
  projects: null as string | null,
  failRender: false,
  roots: [] as Root[],
}));

// Each test's window is unmounted when it ends: work it queued for later (the first frame's
// timers, modules loaded once the window is idle) would otherwise render into a torn-down document.
vi.mock("react-dom/client", async (importOriginal) => {
  const client = await importOriginal<typeof import("react-dom/client")>();
  return {
    ...client,
    createRoot: (...args: Parameters<typeof client.createRoot>) => {
      const root = client.createRoot(...args);
      seen.roots.push(root);
      return root;
    },
  };
});

vi.mock("./shell/App", () => {
  seen.version = localStorage.getItem("tarnel:storageVersion");
  seen.projects = localStorage.getItem("tarnel:projects");
  return {
    App: () => {
      if (seen.failRender) throw new Error("render failed");
      return <p>application</p>;
    },
  };
});

// The features' wiring pulls in the whole interface, which takes tens of seconds to load on a
// loaded machine; start-up only has to call each of them after the migrations.
vi.mock("./shell/shell-wiring", () => ({ wireShellModules: () => {} }));
vi.mock("./connections/shell-wiring", () => ({ wireConnectionsIntoShell: () => {}, loadSdkForCurrentConnection: async () => {} }));
vi.mock("./journal/shell-wiring", () => ({ wireJournalIntoShell: () => {} }));
vi.mock("./storage/shell-wiring", () => ({ wireStorageIntoShell: () => {} }));
vi.mock("./functions/shell-wiring", () => ({ wireFunctionsIntoShell: () => {} }));
vi.mock("./auth/shell-wiring", () => ({ wireAuthIntoShell: () => {} }));
vi.mock("./firestore/shell-wiring", () => ({ wireFirestoreIntoShell: () => {}, loadCacheForCurrentConnection: async () => {} }));
// The toast region loads after the first frame; a load still under way when the last test ends
// would render into a torn-down document.
vi.mock("./foundation/toast-region", () => ({ ToastRegion: () => null }));

let fake: FakeBridge | undefined;
// The error boundary brings the widget kit: loaded once here, each test only evaluates it again.
beforeAll(async () => {
  await Promise.all([import("./shell/bug-report/AppErrorBoundary"), import("./foundation/Providers")]);
}, 120_000);
beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
  performance.clearMarks();
  document.head.innerHTML = "";
  document.body.innerHTML = '<div id="root"></div>';
  localStorage.setItem("tarnel:projects", JSON.stringify([{ id: "emu:demo", ui: { host: "localhost", port: 4000 } }]));
});
afterEach(() => {
  act(() => seen.roots.splice(0).forEach((root) => root.unmount()));
  seen.failRender = false;
  vi.restoreAllMocks();
  fake?.uninstall();
  fake = undefined;
});

describe("window start-up", () => {
  it("migrates web storage and store.json before the application loads", async () => {
    fake = installFakeBridge({ storeFile: { authUsersByProject: {}, firestoreDataCache: {} } });
    await import("./main");
    // A module's read as soon as the window's script has run, while store.json is still migrated.
    const read = (await import("./foundation/storage/nativeStore")).store.get("authUsersByProject");
    expect(await screen.findByText("application", {}, { timeout: 25_000 })).toBeTruthy();
    expect(await read).toBeUndefined();
    expect(seen.version).toBe("2");
    expect(JSON.parse(seen.projects ?? "null")).toEqual([
      { connectionId: "emu:demo", projectId: "demo", kind: "emu", ui: { host: "localhost", port: 4000 }, accessMode: "readwrite" },
    ]);
    // The modules load while store.json is migrated; no other use of the file comes first.
    const storeCalls = fake.calls.filter((c) => c.command.startsWith("plugin:store|")).map((c) => c.command.slice(13));
    expect(storeCalls).toEqual(["load", "delete", "delete", "save", "get"]);
    expect(fake.storeFile).toEqual({});
    expect(document.head.querySelector('link[rel="icon"]')).toBeNull();
    // Rendered before the next test clears the marks, so its first commit is not marked then.
    expect(await screen.findByText("application", {}, { timeout: 25_000 })).toBeTruthy();
  }, 30_000);

  it("renders in a plain browser with the favicon and no native call", async () => {
    await import("./main");
    expect(await screen.findByText("application", {}, { timeout: 25_000 })).toBeTruthy();
    expect(seen.version).toBe("2");
    const icon = document.head.querySelector<HTMLLinkElement>('link[rel="icon"]');
    expect([icon?.type, icon?.getAttribute("href")]).toEqual(["image/png", "/favicon.png"]);
    // The steps the start-up benchmark reads, once each and in order.
    const { STARTUP_MARKS } = await import("./foundation/startup");
    const marks = performance.getEntriesByType("mark").filter((mark) => mark.name.startsWith("tarnel:startup:"));
    expect(marks.map((mark) => mark.name)).toEqual(Object.values(STARTUP_MARKS));
  }, 30_000);

  it("keeps a rendering failure inside the window's boundary and logs it", async () => {
    fake = installFakeBridge();
    seen.failRender = true;
    vi.spyOn(console, "error").mockImplementation(() => {});
    await import("./main");
    expect(await screen.findByTestId("error-view-window-main", {}, { timeout: 25_000 })).toBeTruthy();
    await waitFor(() =>
      expect(fake?.callsOf("plugin:log|log").map((c) => c.args.message)).toContainEqual(
        expect.stringMatching(/^\[React:caught\] Error: render failed\n/),
      ),
    );
  }, 30_000);
});
