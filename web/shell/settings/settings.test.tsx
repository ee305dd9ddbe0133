import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Providers } from "../../foundation/Providers";
import { localeAtom, showMenuBarIconAtom, showMissingIndexNotificationsAtom, themeAtom } from "../../foundation/settings";
import { appStore } from "../../foundation/storage/appStore";
import { installFakeBridge, type FakeBridge } from "../../foundation/testing/fakeBridge";
import { INITIAL_UPDATE_STATE, updateStateAtom } from "../updates/update-state";
import { activeSectionAt, backgroundAppLocationKey } from "./settings-logic";
import { SettingsPage } from "./SettingsPage";

let bridge: FakeBridge | null = null;

function desktop(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  bridge = installFakeBridge();
  bridge.handle("plugin:autostart|is_enabled", () => false);
  bridge.handle("plugin:os|platform", () => "linux");
  for (const [name, handler] of Object.entries(handlers)) bridge.handle(name, handler);
  return bridge;
}

const renderPage = () =>
  render(
    <Providers>
      <SettingsPage />
    </Providers>,
  );

beforeEach(() => {
  appStore.set(updateStateAtom, INITIAL_UPDATE_STATE);
  appStore.set(showMenuBarIconAtom, true);
  appStore.set(showMissingIndexNotificationsAtom, false);
  appStore.set(themeAtom, "dark");
  appStore.set(localeAtom, "en");
});

afterEach(() => {
  bridge?.uninstall();
  bridge = null;
  vi.restoreAllMocks();
});

describe("settings logic", () => {
  it.each<[boolean, boolean, string]>([
    [true, true, "settings.backgroundAppLocationMenuBar"],
    [false, true, "settings.backgroundAppLocationDock"],
    [true, false, "settings.backgroundAppLocationSystemTray"],
    [false, false, "settings.backgroundAppLocationTaskbar"],
  ])("tray shown %s on macOS %s names %s", (shown, mac, key) => expect(backgroundAppLocationKey(shown, mac)).toBe(key));

  it.each<[number[], number]>([
    [[100, 300, 600, 900], 0],
    [[-400, 10, 600, 900], 1],
    [[-900, -600, 16, 900], 2],
    [[-900, -600, -300, 17], 2],
  ])("tops %j make section %i active", (tops, index) => expect(activeSectionAt(tops, 0)).toBe(index));
});

describe("the settings page", () => {
  it("in a plain browser shows the notice, the tray wording, and no launch at login", () => {
    renderPage();
    expect(screen.getByTestId("settings-connect-project").textContent).toContain("Connect a project");
    expect(screen.getByRole("switch", { name: "Show system tray icon" })).toBeTruthy();
    expect(screen.queryByRole("switch", { name: "Launch Tarnel at login" })).toBeNull();
    expect(screen.getByTestId("settings-version").textContent).toBe("Version 1.8.0");
  });

  it("sends a changed tray setting to the native side", async () => {
    const host = desktop();
    renderPage();
    await waitFor(() => expect(host.callsOf("set_menu_bar_icon_enabled").at(-1)?.args).toEqual({ enabled: true }));
    fireEvent.click(screen.getByRole("switch", { name: "Show system tray icon" }));
    await waitFor(() => expect(host.callsOf("set_menu_bar_icon_enabled").at(-1)?.args).toEqual({ enabled: false }));
    expect(JSON.parse(localStorage.getItem("tarnel:showMenuBarIcon")!)).toBe(false);
  });

  it("launch at login follows the autostart plug-in and keeps its value when a change fails", async () => {
    let registered = true;
    const host = desktop({
      "plugin:autostart|is_enabled": () => registered,
      "plugin:autostart|disable": () => {
        registered = false;
        return null;
      },
      "plugin:autostart|enable": () => Promise.reject("permission denied"),
    });
    vi.spyOn(console, "error").mockImplementation(() => {});
    renderPage();
    const toggle = () => screen.getByRole("switch", { name: "Launch Tarnel at login" }) as HTMLInputElement;
    await waitFor(() => expect(toggle().checked).toBe(true));
    await waitFor(() => expect(toggle().disabled).toBe(false));
    fireEvent.click(toggle());
    await waitFor(() => expect(toggle().checked).toBe(false));
    expect(host.callsOf("plugin:autostart|disable")).toHaveLength(1);
    await waitFor(() => expect(toggle().disabled).toBe(false));
    fireEvent.click(toggle());
    await waitFor(() => expect(host.callsOf("plugin:autostart|enable")).toHaveLength(1));
    await waitFor(() => expect(toggle().disabled).toBe(false));
    expect(toggle().checked).toBe(false);
    expect(console.error).toHaveBeenCalledWith("Failed to update launch at login setting:", expect.anything());
  });

  it.each<[string, NotificationPermission, boolean]>([
    ["granted", "granted", true],
    ["denied", "denied", false],
  ])("missing-index notifications with the permission %s", async (_name, answer, stored) => {
    desktop({ "plugin:notification|is_permission_granted": () => false });
    const request = vi.fn(async () => answer);
    vi.stubGlobal("Notification", { permission: "default", requestPermission: request });
    try {
      renderPage();
      fireEvent.click(screen.getByRole("switch", { name: "Show notifications for missing Firestore indexes" }));
      await waitFor(() => expect(request).toHaveBeenCalled());
      await waitFor(() => expect(appStore.get(showMissingIndexNotificationsAtom)).toBe(stored));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("dark mode and language change their settings", () => {
    renderPage();
    fireEvent.click(screen.getByRole("switch", { name: "Dark mode" }));
    expect(appStore.get(themeAtom)).toBe("light");
    fireEvent.change(screen.getByLabelText("Select language"), { target: { value: "de" } });
    expect(appStore.get(localeAtom)).toBe("de");
  });

  it("a check with no newer release says so under the version; a known update offers the install", async () => {
    const host = desktop({ "plugin:updater|check": () => null });
    renderPage();
    fireEvent.click(screen.getByTestId("settings-check-for-updates"));
    expect((await screen.findByTestId("settings-update-message")).textContent).toBe("You are on the latest version");
    host.handle("plugin:updater|check", () => ({ rid: 1, currentVersion: "1.8.0", version: "1.9.0", date: null, body: null, rawJson: {} }));
    await act(async () => fireEvent.click(screen.getByTestId("settings-check-for-updates")));
    expect((await screen.findByTestId("settings-download-and-restart")).textContent).toContain("Download & Restart");
    expect(screen.getByText("Version 1.9.0")).toBeTruthy();
    expect(screen.queryByTestId("settings-update-message")).toBeNull();
  });
});
