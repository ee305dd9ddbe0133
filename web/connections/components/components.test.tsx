import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore } from "../../foundation/storage/appStore";
import { type FakeBridge, installFakeBridge } from "../../foundation/testing/fakeBridge";
import {
  connectionsAtom,
  getConnections,
  getCurrentConnection,
  makeEmulatorConnection,
  makeLiveConnection,
  saveConnection,
  setCurrentConnectionId,
} from "../connections";
import { portStatusesAtom } from "../emulator-ports";
import { LiveConnectPicker } from "./LiveConnectPicker";
import { ProjectSwitcher } from "./ProjectSwitcher";
import { EmulatorConnectionsSection, LiveConnectionsSection, parsePortText } from "./SettingsSections";

beforeEach(() => {
  appStore.set(connectionsAtom, []);
  appStore.set(portStatusesAtom, {});
  setCurrentConnectionId(null);
  // The switcher's menu refreshes the port statuses; nothing answers here.
  vi.stubGlobal("fetch", vi.fn(async () => Promise.reject(new TypeError("Failed to fetch"))));
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.unstubAllEnvs();
});

describe("project switcher", () => {
  it("shows nothing without a current connection and a plain button with one emulator port only", () => {
    render(<ProjectSwitcher isCollapsed={false} />);
    expect(screen.queryByTestId("project-switcher")).toBeNull();
    act(() => {
      saveConnection(makeEmulatorConnection("demo-one", { host: "127.0.0.1", port: 4000 }));
      setCurrentConnectionId("emu:demo-one");
    });
    const button = screen.getByTestId("project-switcher");
    expect(button.getAttribute("aria-label")).toBe("Current project");
    expect(button.textContent).toContain("demo-one");
    expect(button.textContent).toContain("4000");
    expect(screen.getByTestId("status-dot").dataset.status).toBe("unknown");
  });

  it("lists emulator ports and live connections, disables a port known down, and switches to a live one", async () => {
    saveConnection(makeEmulatorConnection("demo-one", { host: "127.0.0.1", port: 4000 }));
    saveConnection(makeEmulatorConnection("demo-two", { host: "127.0.0.1", port: 5000 }));
    saveConnection(makeLiveConnection("prod", "me@example.com"));
    setCurrentConnectionId("emu:demo-one");
    appStore.set(portStatusesAtom, {
      4000: { isUp: true, projectId: "demo-one", lastChecked: 1 },
      5000: { isUp: false, projectId: null, lastChecked: 1 },
    });
    render(<ProjectSwitcher isCollapsed={false} />);
    const button = screen.getByTestId("project-switcher");
    expect(button.getAttribute("aria-label")).toBe("Switch project");
    fireEvent.click(button);
    fireEvent.pointerDown(button);
    fireEvent.pointerUp(button);
    const down = await screen.findByTestId("project-switcher-port-5000");
    expect(down.getAttribute("aria-disabled")).toBe("true");
    expect(screen.getByTestId("project-switcher-port-4000").getAttribute("aria-disabled")).not.toBe("true");
    expect(screen.getByText("Live")).toBeTruthy();
    fireEvent.click(screen.getByTestId("project-switcher-live-prod"));
    await waitFor(() => expect(getCurrentConnection()?.connectionId).toBe("live:prod"));
  });
});

describe("live connect picker", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    bridge = installFakeBridge();
    vi.stubEnv("VITE_FIREBASE_CLI_CLIENT_ID", "client");
    vi.stubEnv("VITE_GOOGLE_OAUTH_TOKEN_URL", "http://127.0.0.1:9/token");
    vi.stubEnv("VITE_FIREBASE_MANAGEMENT_API_URL", "http://127.0.0.1:9");
  });
  afterEach(() => bridge.uninstall());

  it("says so when the tool has no account", async () => {
    bridge.handle("read_firebase_tools_config", () => JSON.stringify({}));
    render(<LiveConnectPicker />);
    fireEvent.click(screen.getByTestId("live-connect"));
    expect((await screen.findByTestId("live-picker-error")).textContent).toBe(
      "No Firebase CLI accounts found. Run `firebase login` in your terminal first.",
    );
  });

  it.each([
    ["a refusal of the native command", () => {
      throw "Failed to read firebase-tools.json: denied";
    }, /^Failed to load Firebase CLI accounts$/],
    ["the parser's message for a broken file", () => "{ not json", /JSON/],
  ])("shows %s", async (_case, answer, text) => {
    bridge.handle("read_firebase_tools_config", answer);
    render(<LiveConnectPicker />);
    fireEvent.click(screen.getByTestId("live-connect"));
    expect((await screen.findByTestId("live-picker-error")).textContent).toMatch(text);
  });

  it("renders nothing when the build has no client id", () => {
    vi.stubEnv("VITE_FIREBASE_CLI_CLIENT_ID", "");
    const { container } = render(<LiveConnectPicker />);
    expect(container.innerHTML).toBe("");
    expect(getConnections()).toEqual([]);
  });
});

describe("settings sections", () => {
  it.each([
    ["4000", 4000],
    ["8080abc", 8080],
    ["0", null],
    ["65536", null],
    ["abc", null],
    ["", null],
  ])("reads the port of %j as %s", (text, expected) => {
    expect(parsePortText(text)).toBe(expected);
  });

  it("adds an Emulator UI port that answers without making it current, and reports one that does not", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: string) => {
        if (new URL(input).port !== "4000") throw new TypeError("Failed to fetch");
        return new Response(JSON.stringify({ projectId: "demo-added", ui: { host: "127.0.0.1", port: 4000 } }));
      }),
    );
    render(<EmulatorConnectionsSection />);
    const field = screen.getByRole("spinbutton");
    fireEvent.change(field, { target: { value: "4001" } });
    fireEvent.click(screen.getByTestId("settings-add-emulator"));
    expect((await screen.findByTestId("settings-port-error")).textContent).toBe("Emulator is not running on port 4001");
    expect(getConnections()).toEqual([]);

    fireEvent.change(field, { target: { value: "4000" } });
    expect(screen.queryByTestId("settings-port-error")).toBeNull();
    fireEvent.keyDown(field, { key: "Enter" });
    await screen.findByTestId("settings-emulator-chip-4000");
    expect(getConnections().map((c) => c.connectionId)).toEqual(["emu:demo-added"]);
    expect(getCurrentConnection()).toBeNull();
    expect(screen.getByTestId("settings-add-emulator").textContent).toBe("Already added");
  });

  it("removing the current connection makes the first remaining one current", async () => {
    saveConnection(makeLiveConnection("a", "me@example.com"));
    saveConnection(makeLiveConnection("b", "me@example.com"));
    setCurrentConnectionId("live:b");
    render(<LiveConnectionsSection />);
    const chip = screen.getByTestId("settings-live-chip-b");
    fireEvent.click(chip.querySelector('button[aria-label="Remove"]')!);
    await waitFor(() => expect(getCurrentConnection()?.connectionId).toBe("live:a"));
  });
});
