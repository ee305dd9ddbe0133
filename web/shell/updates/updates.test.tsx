import { act, fireEvent, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent, Update } from "../../foundation/plugins/updater";
import { installFakeBridge, type FakeBridge } from "../../foundation/testing/fakeBridge";
import { MENU_CHECK_FOR_UPDATES } from "../sidebar/nav-events";
import { UpdateHost, UpdateNotification } from "./UpdateNotification";
import {
  checkForUpdates,
  downloadAndInstallUpdate,
  downloadProgressHandler,
  INITIAL_UPDATE_STATE,
  silentUpdateCheck,
  updateStateAtom,
  updateTargetFor,
  type UpdateState,
} from "./update-state";

const release = (version: string, rid = 7): Update => ({
  rid,
  currentVersion: "1.8.0",
  version,
  date: null,
  body: null,
  rawJson: {},
});

let bridge: FakeBridge;
let store: ReturnType<typeof createStore>;
let answer: () => Update | null;

beforeEach(() => {
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
  bridge = installFakeBridge();
  bridge.handle("plugin:os|platform", () => "linux");
  answer = () => null;
  bridge.handle("plugin:updater|check", () => answer());
  bridge.handle("plugin:process|restart", () => null);
  store = createStore();
});

afterEach(() => {
  bridge.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const state = () => store.get(updateStateAtom);
const setState = (change: Partial<UpdateState>) => store.set(updateStateAtom, { ...INITIAL_UPDATE_STATE, ...change });

describe("update checks", () => {
  it.each([
    ["macos", "darwin-universal"],
    ["windows", "windows-x86_64"],
    ["linux", "linux-x86_64"],
    ["freebsd", "linux-x86_64"],
  ])("asks for the target of %s as %s", (name, target) => expect(updateTargetFor(name)).toBe(target));

  it("a manual check finds an update, passing the platform's target", async () => {
    answer = () => release("1.9.0");
    await checkForUpdates(store);
    expect(bridge.callsOf("plugin:updater|check")[0]!.args).toEqual({ target: "linux-x86_64" });
    expect(state()).toMatchObject({ isChecking: false, availableUpdate: { version: "1.9.0" }, updatePromptDismissed: false, error: null });
  });

  it("a manual check that finds nothing forgets the known update and says so only when asked", async () => {
    setState({ availableUpdate: release("1.9.0"), updatePromptDismissed: true });
    await checkForUpdates(store, { showNoUpdateMessage: true });
    expect(state()).toMatchObject({ availableUpdate: null, updatePromptDismissed: false, error: "You are on the latest version" });
    await checkForUpdates(store);
    expect(state().error).toBeNull();
  });

  it.each([
    ["the plug-in's text", () => Promise.reject("manifest unreachable"), "manifest unreachable"],
    ["the fallback text", () => Promise.reject(new Error("")), "Failed to check for updates"],
  ])("a failed manual check keeps the known update and sets %s", async (_name, fail, message) => {
    setState({ availableUpdate: release("1.9.0") });
    bridge.handle("plugin:updater|check", fail);
    await checkForUpdates(store);
    expect(state()).toMatchObject({ isChecking: false, error: message, availableUpdate: { version: "1.9.0" } });
  });

  // Dismissed before, known version, found version, re-show → dismissed after.
  it.each<[boolean, string | null, string, boolean, boolean]>([
    [true, "1.9.0", "1.9.0", false, true],
    [true, "1.9.0", "1.9.1", false, false],
    [true, "1.9.0", "1.9.0", true, false],
    [false, "1.9.0", "1.9.0", false, false],
    [true, null, "1.9.0", false, false],
  ])("dismissed %s for %s, finding %s (re-show %s) leaves dismissed %s", async (dismissed, known, found, reShowPrompt, expected) => {
    setState({ availableUpdate: known ? release(known) : null, updatePromptDismissed: dismissed });
    answer = () => release(found);
    await checkForUpdates(store, { reShowPrompt });
    expect(state().updatePromptDismissed).toBe(expected);
  });

  it("a silent check never forgets an update, never reports, and never marks checking", async () => {
    setState({ availableUpdate: release("1.9.0"), updatePromptDismissed: true });
    await silentUpdateCheck(store);
    expect(state()).toEqual({ ...INITIAL_UPDATE_STATE, availableUpdate: release("1.9.0"), updatePromptDismissed: true });
    bridge.handle("plugin:updater|check", () => Promise.reject("offline"));
    await silentUpdateCheck(store);
    expect(state().error).toBeNull();
    bridge.handle("plugin:updater|check", () => answer());
    answer = () => release("1.9.0");
    await silentUpdateCheck(store);
    expect(state().updatePromptDismissed).toBe(true);
    answer = () => release("1.9.1");
    await silentUpdateCheck(store);
    expect(state()).toMatchObject({ availableUpdate: { version: "1.9.1" }, updatePromptDismissed: false });
  });
});

describe("download and install", () => {
  function serveDownload(events: DownloadEvent[], outcome: () => unknown = () => null) {
    bridge.handle("plugin:updater|download_and_install", async ({ onEvent }) => {
      for (const event of events) await bridge.bridge.emit(String(onEvent), event);
      return outcome();
    });
  }

  it("reports progress, installs and restarts", async () => {
    setState({ availableUpdate: release("1.9.0", 42) });
    const seen: number[] = [];
    const unsubscribe = store.sub(updateStateAtom, () => seen.push(state().downloadProgress));
    serveDownload([{ event: "Started", data: { contentLength: 200 } }, { event: "Progress", data: { chunkLength: 50 } }, { event: "Finished" }]);
    await downloadAndInstallUpdate(store);
    unsubscribe();
    expect(bridge.callsOf("plugin:updater|download_and_install")[0]!.args).toMatchObject({ rid: 42 });
    expect(seen).toContain(25);
    expect(state()).toMatchObject({ isDownloading: false, isInstalling: true, downloadProgress: 100 });
    expect(bridge.callsOf("plugin:process|restart")).toHaveLength(1);
  });

  it("a refused download keeps the update, leaves the busy state and never restarts", async () => {
    setState({ availableUpdate: release("1.9.0") });
    serveDownload([{ event: "Started", data: {} }], () => Promise.reject("signature verification failed"));
    await downloadAndInstallUpdate(store);
    expect(state()).toMatchObject({
      isDownloading: false,
      isInstalling: false,
      error: "signature verification failed",
      availableUpdate: { version: "1.9.0" },
    });
    expect(bridge.callsOf("plugin:process|restart")).toHaveLength(0);
  });

  it("does nothing without a known update", async () => {
    await downloadAndInstallUpdate(store);
    expect(bridge.callsOf("plugin:updater|download_and_install")).toHaveLength(0);
  });

  it("throttles progress writes to one per 50 ms, always writing 100", () => {
    let now = 1000;
    const onEvent = downloadProgressHandler(store, () => now);
    setState({ isDownloading: true });
    onEvent({ event: "Started", data: { contentLength: 100 } });
    onEvent({ event: "Progress", data: { chunkLength: 10 } });
    expect(state().downloadProgress).toBe(10);
    now += 20;
    onEvent({ event: "Progress", data: { chunkLength: 10 } });
    expect(state().downloadProgress).toBe(10);
    now += 30;
    onEvent({ event: "Progress", data: { chunkLength: 10 } });
    expect(state().downloadProgress).toBe(30);
    now += 1;
    onEvent({ event: "Progress", data: { chunkLength: 70 } });
    expect(state().downloadProgress).toBe(100);
  });

  it("a release without a size keeps the bar at 0 until it finishes", () => {
    const onEvent = downloadProgressHandler(store, () => 0);
    onEvent({ event: "Started", data: { contentLength: null } });
    onEvent({ event: "Progress", data: { chunkLength: 4096 } });
    expect(state().downloadProgress).toBe(0);
    onEvent({ event: "Finished" });
    expect(state().downloadProgress).toBe(100);
  });
});

describe("the update card", () => {
  const renderCard = () =>
    render(
      <Provider store={store}>
        <UpdateNotification />
      </Provider>,
    );

  it.each<[string, Partial<UpdateState>, string | null, boolean]>([
    ["no update", {}, null, false],
    ["dismissed", { availableUpdate: release("1.9.0"), updatePromptDismissed: true }, null, false],
    ["idle", { availableUpdate: release("1.9.0"), error: "Failed to install update" }, "Download & Restart", true],
    ["downloading", { availableUpdate: release("1.9.0"), isDownloading: true, downloadProgress: 42 }, "Downloading 42%", false],
    ["installing", { availableUpdate: release("1.9.0"), isInstalling: true, downloadProgress: 100 }, "Installing...", false],
  ])("%s", (_name, change, button, closable) => {
    setState(change);
    renderCard();
    if (button === null) {
      expect(screen.queryByTestId("update-notification")).toBeNull();
      return;
    }
    const card = screen.getByTestId("update-notification");
    expect(card.textContent).toContain("Update Available");
    expect(card.textContent).toContain("Version 1.9.0 is ready");
    expect(screen.getByTestId("update-notification-install").textContent).toContain(button);
    expect(screen.queryByTestId("update-notification-close") !== null).toBe(closable);
    expect(screen.queryByRole("progressbar", { name: "Download progress" }) !== null).toBe(Boolean(change.isDownloading));
    // The card never shows the state's message.
    expect(card.textContent).not.toContain("Failed");
  });

  it("closing hides it; the menu event shows it again without a new check", async () => {
    answer = () => release("1.9.0");
    render(
      <Provider store={store}>
        <UpdateHost />
      </Provider>,
    );
    await screen.findByTestId("update-notification");
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);
    fireEvent.click(screen.getByTestId("update-notification-close"));
    expect(screen.queryByTestId("update-notification")).toBeNull();
    await act(() => bridge.bridge.emit(MENU_CHECK_FOR_UPDATES, null));
    await screen.findByTestId("update-notification");
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);
  });

  it("the menu check with no update known checks, and finding nothing shows nothing", async () => {
    render(
      <Provider store={store}>
        <UpdateHost />
      </Provider>,
    );
    await vi.waitFor(() => expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1));
    await act(() => bridge.bridge.emit(MENU_CHECK_FOR_UPDATES, null));
    await vi.waitFor(() => expect(bridge.callsOf("plugin:updater|check")).toHaveLength(2));
    expect(state().error).toBeNull();
    expect(screen.queryByTestId("update-notification")).toBeNull();
  });

  it("the periodic check runs hourly and stops on unmount", async () => {
    vi.useFakeTimers();
    const view = render(
      <Provider store={store}>
        <UpdateHost />
      </Provider>,
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(2);
    view.unmount();
    await vi.advanceTimersByTimeAsync(3_600_000);
    expect(bridge.callsOf("plugin:updater|check")).toHaveLength(2);
  });
});
