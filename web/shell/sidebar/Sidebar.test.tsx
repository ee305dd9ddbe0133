import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useAtomValue } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sidebarWidthAtom } from "../../foundation/settings";
import { installFakeBridge } from "../../foundation/testing/fakeBridge";
import { fillShellSlots, NO_CONNECTION, resetShellSlots, type ShellConnectionState } from "../slots";
import { singleTabState } from "../tabs/tab-state";
import { workspaceTabs } from "../tabs/tab-store";
import { CountBadge } from "../../ui/widgets/CountBadge";
import { BugReportHost, SettingsTrayListener, useAppOpenEvent } from "./nav-events";
import { Sidebar } from "./Sidebar";
import { SidebarCollapseToggle } from "./SidebarCollapseToggle";

const EMULATOR: ShellConnectionState = {
  ...NO_CONNECTION,
  isProjectConnected: true,
  projectId: "demo-p",
  hasAuthAdmin: true,
  hasFirestore: true,
  hasFunctions: true,
  hasStorage: true,
  hasPubSubEmulator: true,
  hasLoggingEmulator: true,
};

function startAt(path: string) {
  workspaceTabs.updateWorkspaceTabs(() => singleTabState({ id: "first", path }));
}

function connect(connection: ShellConnectionState, counts = { unseenFailedRequests: 0, pendingIndexes: 0 }) {
  fillShellSlots({ useConnectionState: () => connection, useFirestoreBadgeCounts: () => counts });
}

const entry = (id: string) => screen.getByTestId(`nav-${id}`);

beforeEach(() => {
  localStorage.clear();
  resetShellSlots();
});
afterEach(() => {
  cleanup();
  delete window.__TARNEL__;
});

describe("sidebar entries", () => {
  it("disables what a live connection cannot show and hides the Firestore count there", () => {
    connect({ ...EMULATOR, isLive: true, hasFunctions: false, hasStorage: false, hasPubSubEmulator: false, hasLoggingEmulator: false }, {
      unseenFailedRequests: 4,
      pendingIndexes: 1,
    });
    startAt("/auth");
    render(<Sidebar />);
    for (const id of ["functions", "queues", "storage", "logs"]) expect(entry(id).getAttribute("aria-disabled")).toBe("true");
    expect(entry("firestore").getAttribute("aria-disabled")).toBeNull();
    expect(screen.queryByTestId("nav-badge")).toBeNull();
  });

  it.each([
    ["failed requests and pending indexes add up in the danger colour", 3, 2, "5", "danger"],
    ["more than 99 shows 99+ in the warning colour", 0, 120, "99+", "warning"],
  ])("%s", (_name, failed, pending, text, colour) => {
    connect(EMULATOR, { unseenFailedRequests: failed, pendingIndexes: pending });
    startAt("/auth");
    render(<Sidebar />);
    const badge = screen.getByTestId("nav-badge");
    expect(badge.textContent).toBe(text);
    expect(badge.className).toContain(colour);
  });

  it.each([
    ["/mutations", []],
    ["/settings", ["settings"]],
    ["/firestore/(default)/data/users", ["firestore"]],
  ])("on %s selects %j", (path, selected) => {
    connect(EMULATOR);
    startAt(path);
    render(<Sidebar />);
    const chosen = screen.getAllByRole("tab").filter((tab) => tab.getAttribute("aria-selected") === "true");
    expect(chosen.map((tab) => tab.getAttribute("data-tarnel-nav-item"))).toEqual(selected);
  });

  it("keeps an open document when Firestore is chosen again, and Ctrl opens the database in a new tab", () => {
    connect(EMULATOR);
    startAt("/firestore/orders/data/users/u1");
    render(<Sidebar />);
    fireEvent.click(entry("firestore"));
    expect(workspaceTabs.getTabs().map((tab) => tab.path)).toEqual(["/firestore/orders/data/users/u1"]);
    act(() => void fireEvent.click(entry("firestore"), { ctrlKey: true }));
    expect(workspaceTabs.getTabs().map((tab) => tab.path)).toEqual(["/firestore/orders/data/users/u1", "/firestore/orders/data"]);
    expect(workspaceTabs.getTab("first")?.path).toBe("/firestore/orders/data/users/u1");
  });

  it("navigates the active tab to another section, and a disabled entry does nothing", () => {
    connect({ ...EMULATOR, hasLoggingEmulator: false });
    startAt("/auth");
    render(<Sidebar />);
    fireEvent.click(entry("logs"));
    expect(workspaceTabs.getTab("first")?.path).toBe("/auth");
    fireEvent.click(entry("queues"));
    expect(workspaceTabs.getTab("first")?.path).toBe("/queues");
    fireEvent(entry("auth"), new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    expect(workspaceTabs.getTabs().map((tab) => tab.path)).toEqual(["/queues", "/auth"]);
  });

  it("a double click on the handle expands the sidebar to the widest width", () => {
    startAt("/settings");
    act(() => workspaceTabs.setSidebarCollapsed(true));
    function Width() {
      return <output data-testid="width">{useAtomValue(sidebarWidthAtom)}</output>;
    }
    render(
      <>
        <Sidebar />
        <Width />
      </>,
    );
    expect(screen.getByTestId("sidebar").style.width).toBe("56px");
    fireEvent.doubleClick(screen.getByRole("separator", { name: "Resize sidebar" }));
    expect(workspaceTabs.isSidebarCollapsed()).toBe(false);
    expect(screen.getByTestId("sidebar").style.width).toBe("208px");
    expect(screen.getByTestId("width").textContent).toBe("208");
  });
});

describe("navigation events", () => {
  it("the settings event moves the active tab in the desktop shell", async () => {
    const bridge = installFakeBridge();
    startAt("/mutations");
    render(<SettingsTrayListener />);
    await act(() => bridge.bridge.emit("tray://open-settings"));
    expect(workspaceTabs.getTab("first")?.path).toBe("/settings");
  });

  it("the bug report event opens the host's own form", async () => {
    const bridge = installFakeBridge();
    const openBugReportModal = vi.fn();
    fillShellSlots({ useBugReport: () => ({ isCapturing: false, openBugReportModal, dialog: <p>report form</p> }) });
    render(<BugReportHost />);
    expect(screen.getByText("report form")).toBeTruthy();
    await act(() => bridge.bridge.emit("tray://open-bug-report"));
    expect(openBugReportModal).toHaveBeenCalledOnce();
  });

  it("sends app_open once per page, whatever re-renders", () => {
    const trackEvent = vi.fn();
    fillShellSlots({ trackEvent });
    function Shell({ n }: { n: number }) {
      useAppOpenEvent();
      return <span>{n}</span>;
    }
    const { rerender } = render(<Shell n={1} />);
    rerender(<Shell n={2} />);
    expect(trackEvent).toHaveBeenCalledTimes(1);
    expect(trackEvent).toHaveBeenCalledWith("app_open");
  });
});

describe("CountBadge", () => {
  it.each([
    [100, {}, "99+"],
    [5, {}, "5"],
    [0, {}, null],
    [7, { isInvisible: true }, null],
    [12, { maxCount: 9 }, "9+"],
  ])("count %i with %j shows %s", (count, props, text) => {
    render(
      <CountBadge count={count} {...props}>
        <svg data-testid="icon" />
      </CountBadge>,
    );
    expect(screen.getByTestId("icon")).toBeTruthy();
    expect(screen.queryByTestId("count-badge")?.textContent ?? null).toBe(text);
  });
});

describe("the collapse toggle", () => {
  it("flips this window's sidebar and names what it will do", () => {
    startAt("/settings");
    render(
      <>
        <SidebarCollapseToggle />
        <Sidebar />
      </>,
    );
    fireEvent.click(screen.getByRole("button", { name: "Collapse sidebar" }));
    expect(workspaceTabs.isSidebarCollapsed()).toBe(true);
    expect(screen.getByTestId("sidebar").style.width).toBe("56px");
    fireEvent.click(screen.getByRole("button", { name: "Expand sidebar" }));
    expect(workspaceTabs.getWorkspaceTabState().sidebarCollapsed).toBe(false);
  });
});

describe("dragging the sidebar's handle", () => {
  const handle = () => screen.getByRole("separator", { name: "Resize sidebar" });
  const sidebar = () => screen.getByTestId("sidebar");

  it.each([
    ["a release without a move keeps the width", 208, [], "208px", false],
    ["a drag to 150 commits 150", 208, [150], "150px", false],
    ["a drag below 100 collapses to 56", 208, [150, 60], "56px", true],
  ])("%s", (_name, start, moves, width, collapsed) => {
    startAt("/settings");
    render(<Sidebar />);
    sidebar().getBoundingClientRect = () => ({ width: start }) as DOMRect;
    fireEvent.mouseDown(handle(), { button: 0, clientX: start });
    for (const x of moves) fireEvent.mouseMove(document, { clientX: x });
    fireEvent.mouseUp(document);
    expect(sidebar().style.width).toBe(width);
    expect(workspaceTabs.isSidebarCollapsed()).toBe(collapsed);
    expect(document.body.style.cursor).toBe("");
  });
});
