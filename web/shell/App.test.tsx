import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { App } from "./App";
import { commandMenuOpenAtom } from "./command-menu/environment";
import { appStore } from "../foundation/storage/appStore";
import { fillShellSlots, NO_CONNECTION, resetShellSlots } from "./slots";
import { singleTabState } from "./tabs/tab-state";
import { workspaceTabs } from "./tabs/tab-store";

// The first render loads the whole interface, which takes seconds on a busy machine.
vi.setConfig({ testTimeout: 30000 });

function startAt(path: string) {
  workspaceTabs.updateWorkspaceTabs(() => singleTabState({ id: "first", path }));
}

function activePanel(): HTMLElement {
  const panel = document.querySelector<HTMLElement>("[data-tab-panel]:not([hidden])");
  if (!panel) throw new Error("no visible panel");
  return panel;
}

beforeEach(() => {
  localStorage.clear();
  resetShellSlots();
  window.history.replaceState(null, "", "/");
});
afterEach(() => {
  cleanup();
  resetShellSlots();
});

describe("the application shell", () => {
  it("shows the settings route for any path while no project is connected, and keeps the mutation history", () => {
    fillShellSlots({ pages: { settings: () => <p>settings page</p>, mutations: () => <p>history page</p> } });
    startAt("/firestore/(default)/data");
    const { unmount } = render(<App />);
    expect(screen.getByTestId("app-root")).toBeTruthy();
    expect(within(activePanel()).getByText("settings page")).toBeTruthy();
    expect(workspaceTabs.getTabs()[0].path).toBe("/settings");
    expect(window.location.pathname).toBe("/settings");
    unmount();

    startAt("/mutations");
    render(<App />);
    expect(within(activePanel()).getByText("history page")).toBeTruthy();
  });

  it.each([
    ["Firestore but no Auth", { hasFirestore: true }, "/firestore"],
    ["only Pub/Sub", { hasPubSubEmulator: true }, "/queues"],
    ["nothing known yet", {}, "/auth"],
    ["the Auth admin", { hasAuthAdmin: true, hasFirestore: true }, "/auth"],
  ])("sends a connection with %s from / to its default route", (_name, facts, route) => {
    fillShellSlots({ useConnectionState: () => ({ ...NO_CONNECTION, isProjectConnected: true, ...facts }) });
    startAt("/");
    render(<App />);
    expect(workspaceTabs.getTabs()[0].path).toBe(route);
  });

  it("redirects a path outside the table to the default route, and shows an empty panel for a page not built yet", () => {
    fillShellSlots({ useConnectionState: () => ({ ...NO_CONNECTION, isProjectConnected: true, hasFunctions: true }) });
    startAt("/demo-control-panel");
    render(<App />);
    expect(workspaceTabs.getTabs()[0].path).toBe("/functions");
    expect(within(activePanel()).getByTestId("route-empty")).toBeTruthy();
  });

  it("keeps a page's render error inside its tab and clears it when the tab moves on", () => {
    let fail = true;
    fillShellSlots({
      useConnectionState: () => ({ ...NO_CONNECTION, isProjectConnected: true, hasAuthAdmin: true }),
      pages: {
        authUsers: () => {
          if (fail) throw new Error("boom");
          return <p>users</p>;
        },
        logs: () => <p>logs page</p>,
      },
    });
    const consoleError = console.error;
    console.error = () => {};
    try {
      startAt("/auth");
      render(<App />);
      expect(within(activePanel()).getByTestId("error-view-route-auth")).toBeTruthy();
      act(() => void workspaceTabs.openTab("/logs"));
      expect(within(activePanel()).getByText("logs page")).toBeTruthy();
      act(() => workspaceTabs.activateTab("first"));
      fail = false;
      act(() => workspaceTabs.navigateActiveTab("/auth/new"));
      expect(within(activePanel()).getByText("users")).toBeTruthy();
    } finally {
      console.error = consoleError;
    }
  });
});

describe("tab panels", () => {
  it("mounts at most twelve panels and remounts a dropped tab at its stored path", () => {
    fillShellSlots({ pages: { settings: () => <p>settings</p> } });
    startAt("/settings");
    render(<App />);
    act(() => {
      for (let i = 0; i < 12; i++) workspaceTabs.openTab("/settings");
    });
    expect(workspaceTabs.getTabs()).toHaveLength(13);
    const panels = () => [...document.querySelectorAll("[data-tab-panel]")].map((p) => p.getAttribute("data-tab-panel"));
    expect(panels()).toHaveLength(12);
    expect(panels()).not.toContain("first");
    act(() => workspaceTabs.activateTab("first"));
    expect(panels()).toContain("first");
    expect(panels()).toHaveLength(12);
    expect(within(activePanel()).getByText("settings")).toBeTruthy();
  });

  it("replaces the page address with the active tab's path without adding history", () => {
    fillShellSlots({ pages: { settings: () => <p>settings</p>, mutations: () => <p>history</p> } });
    startAt("/settings");
    render(<App />);
    const length = window.history.length;
    act(() => void workspaceTabs.openTab("/mutations"));
    expect(window.location.pathname).toBe("/mutations");
    act(() => workspaceTabs.activateTab("first"));
    expect(window.location.pathname).toBe("/settings");
    expect(window.history.length).toBe(length);
  });
});

describe("window shortcuts", () => {
  const key = (target: Element, code: string, keyName: string) =>
    fireEvent.keyDown(target, { key: keyName, code, ctrlKey: true, bubbles: true });

  it("opens, closes and navigates tabs with the keyboard, also from a text input", () => {
    fillShellSlots({ pages: { settings: () => <input aria-label="field" />, mutations: () => <p>history</p> } });
    startAt("/mutations");
    render(<App />);
    act(() => void key(document.body, "KeyT", "t"));
    expect(workspaceTabs.getTabs()).toHaveLength(2);
    act(() => workspaceTabs.navigateActiveTab("/settings"));
    const input = within(activePanel()).getByLabelText("field");
    input.focus();
    act(() => void key(input, "KeyT", "t"));
    expect(workspaceTabs.getTabs()).toHaveLength(3);
    act(() => void key(document.body, "KeyW", "w"));
    expect(workspaceTabs.getTabs()).toHaveLength(2);
    act(() => workspaceTabs.activateTab("first"));
    expect(workspaceTabs.getTab("first")?.path).toBe("/mutations");
    act(() => void key(document.body, "Comma", ","));
    expect(workspaceTabs.getTab("first")?.path).toBe("/settings");
  });

  it("opens the command menu with Ctrl+K while connected, but not from a text input", () => {
    const trackEvent = vi.fn();
    fillShellSlots({
      trackEvent,
      useConnectionState: () => ({ ...NO_CONNECTION, isProjectConnected: true }),
      pages: { settings: () => <input aria-label="field" /> },
    });
    startAt("/settings");
    render(<App />);
    const input = within(activePanel()).getByLabelText("field");
    input.focus();
    act(() => void key(input, "KeyK", "k"));
    expect(appStore.get(commandMenuOpenAtom)).toBe(false);
    act(() => void key(document.body, "KeyK", "k"));
    expect(appStore.get(commandMenuOpenAtom)).toBe(true);
    expect(trackEvent).toHaveBeenCalledWith("command_menu_open");
    act(() => appStore.set(commandMenuOpenAtom, false));
  });
});
