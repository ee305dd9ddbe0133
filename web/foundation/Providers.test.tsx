import { toast } from "@heroui/react";
import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Providers } from "./Providers";
import { showMenuBarIconAtom, showMissingIndexNotificationsAtom, themeAtom } from "./settings";
import { appStore } from "./storage/appStore";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";

const flush = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));
let fake: FakeBridge | undefined;

beforeEach(() => {
  localStorage.clear();
  appStore.set(showMenuBarIconAtom, true);
  appStore.set(showMissingIndexNotificationsAtom, false);
  appStore.set(themeAtom, "dark");
});
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.restoreAllMocks();
});

const sentSettings = () =>
  fake!.calls
    .filter((c) => c.command.startsWith("set_"))
    .map((c) => [c.command, c.args.enabled]);

describe("Providers in the desktop shell", () => {
  it("sends both native settings at start and again on each change, also from another window", async () => {
    fake = installFakeBridge();
    render(<Providers>page</Providers>);
    await flush();
    expect(screen.getByText("page")).toBeTruthy();
    expect(sentSettings()).toEqual([
      ["set_menu_bar_icon_enabled", true],
      ["set_missing_index_notifications_enabled", false],
    ]);

    act(() => appStore.set(showMissingIndexNotificationsAtom, true));
    await flush();
    act(() => {
      window.dispatchEvent(
        new StorageEvent("storage", { key: "tarnel:showMenuBarIcon", newValue: "false", storageArea: localStorage }),
      );
    });
    await flush();
    expect(sentSettings().slice(2)).toEqual([
      ["set_missing_index_notifications_enabled", true],
      ["set_menu_bar_icon_enabled", false],
    ]);
  });

  it("logs a failed send at debug level", async () => {
    fake = installFakeBridge();
    fake.handle("set_menu_bar_icon_enabled", () => {
      throw "tray unavailable";
    });
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    render(<Providers>page</Providers>);
    await flush();
    expect(debug).toHaveBeenCalledWith("Failed to sync menu bar icon setting:", new Error("tray unavailable"));
  });
});

describe("Providers in a plain browser", () => {
  it("keeps the settings but calls nothing", async () => {
    const debug = vi.spyOn(console, "debug");
    render(<Providers>page</Providers>);
    act(() => appStore.set(showMenuBarIconAtom, false));
    await flush();
    expect(localStorage.getItem("tarnel:showMenuBarIcon")).toBe("false");
    expect(debug).not.toHaveBeenCalled();
  });
});

describe("theme class", () => {
  it("follows the theme on the root element and the body", () => {
    render(<Providers>page</Providers>);
    const classes = () => [document.documentElement.className, document.body.className];
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    act(() => appStore.set(themeAtom, "light"));
    expect(classes().every((c) => c.includes("light") && !c.includes("dark"))).toBe(true);
    act(() => appStore.set(themeAtom, "dark"));
    expect(classes().every((c) => c.includes("dark") && !c.includes("light"))).toBe(true);
  });
});

describe("toast region", () => {
  const region = () => document.querySelector('[data-slot="toast-region"]');

  it("is left out of the first frame and shows what was queued before it came", async () => {
    let frame: FrameRequestCallback | undefined;
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
      frame = callback;
      return 1;
    });
    render(<Providers>page</Providers>);
    toast("queued at start");
    await flush();
    expect(region()).toBeNull();
    expect(screen.queryByText("queued at start")).toBeNull();

    // The first frame is painted: the region loads and shows the queued toast.
    act(() => frame!(performance.now()));
    expect(await screen.findByText("queued at start", {}, { timeout: 10_000 })).toBeTruthy();
    expect(region()).not.toBeNull();
  });

  it("comes without a painted frame in a window that draws none", async () => {
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
    render(<Providers>page</Providers>);
    toast("shown in a hidden window");
    expect(await screen.findByText("shown in a hidden window", {}, { timeout: 10_000 })).toBeTruthy();
  });
});
