import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeBridge, installFakeBridge } from "../../foundation/testing/fakeBridge";

// The tab store reads the window label and the desktop flag when its module
// loads, so every test loads the shell's modules afresh behind its own bridge.
type Modules = {
  store: typeof import("../tabs/tab-store");
  windows: typeof import("./workspace-windows");
  strip: typeof import("./WorkspaceTabStrip");
  drag: typeof import("./tab-drag");
  menu: typeof import("../../ui/widgets/context-menu");
  jotai: typeof import("jotai");
};

const KEY = (label: string) => `tarnel:workspaceTabs:${label}`;
const stateOf = (ids: string[], active = ids[0]) =>
  JSON.stringify({ tabs: ids.map((id) => ({ id, path: `/p/${id}` })), activeTabId: active });
const ids = (m: Modules) => m.store.getTabs().map((tab) => tab.id);

async function load(options: { label?: string; desktop?: boolean; stored?: Record<string, string> } = {}) {
  localStorage.clear();
  for (const [label, text] of Object.entries(options.stored ?? {})) localStorage.setItem(KEY(label), text);
  let bridge: FakeBridge | null = null;
  if (options.desktop !== false) {
    bridge = installFakeBridge({ label: options.label ?? "main" });
    bridge.handle("open_workspace_window", () => null);
    bridge.handle("hit_test_workspace_strip", () => null);
    bridge.handle("capture_workspace_preview", () => {
      throw "window preview capture is macOS-only";
    });
    bridge.handle("plugin:window|close", () => null);
    bridge.handle("plugin:window|destroy", () => null);
  }
  vi.resetModules();
  const m: Modules = {
    store: await import("../tabs/tab-store"),
    windows: await import("./workspace-windows"),
    strip: await import("./WorkspaceTabStrip"),
    drag: await import("./tab-drag"),
    menu: await import("../../ui/widgets/context-menu"),
    jotai: await import("jotai"),
  };
  return { m, bridge: bridge as FakeBridge };
}

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  warn.mockRestore();
  delete window.__TARNEL__;
  localStorage.clear();
});

describe("moving a tab into a new window", () => {
  it("stores the tab under a fresh label, opens the window there and leaves the source without it", async () => {
    const { m, bridge } = await load({ stored: { main: stateOf(["a", "b"]) } });
    await m.windows.moveTabToNewWindow("b", "cursor");
    const [call] = bridge.callsOf("open_workspace_window");
    expect(call.args).toEqual({ label: expect.stringMatching(/^workspace-[0-9a-f]{8}$/), placement: "cursor" });
    expect(JSON.parse(localStorage.getItem(KEY(call.args.label as string)) ?? "null")).toEqual({
      tabs: [{ id: "b", path: "/p/b" }],
      activeTabId: "b",
      sidebarCollapsed: false,
    });
    expect(ids(m)).toEqual(["a"]);
  });

  it("takes the tab back and forgets the new label when the host refuses", async () => {
    const { m, bridge } = await load({ stored: { main: stateOf(["a", "b", "c"], "a") } });
    bridge.handle("open_workspace_window", () => {
      throw "a window with label `x` already exists";
    });
    await m.windows.moveTabToNewWindow("a", "offset");
    expect(ids(m)).toEqual(["b", "c", "a"]);
    expect(m.store.getWorkspaceTabState().activeTabId).toBe("a");
    expect([...m.store.readAllWorkspaceTabs().keys()]).toEqual(["main"]);
    expect(warn).toHaveBeenCalledWith("Failed to detach workspace tab:", expect.any(Error));
  });

  it("closes a workspace window whose last tab left, and never one that keeps tabs", async () => {
    const { m, bridge } = await load({ label: "workspace-aa", stored: { "workspace-aa": stateOf(["a"]) } });
    await m.windows.moveTabToNewWindow("a", "offset");
    expect(bridge.callsOf("plugin:window|close")).toHaveLength(1);
    expect(ids(m)).toEqual(["a"]);
    expect(localStorage.getItem(KEY("workspace-aa"))).toBeNull();
  });

  it("does nothing in a plain browser", async () => {
    const { m } = await load({ desktop: false, stored: { main: stateOf(["a", "b"]) } });
    await m.windows.moveTabToNewWindow("a", "offset");
    expect(ids(m)).toEqual(["a", "b"]);
  });

  it("picks a label no stored window uses, and falls back to twelve digits after eight collisions", async () => {
    const { m } = await load({ stored: { "workspace-aaaaaaaa": stateOf(["x"]) } });
    const taken = () => "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
    const sequence = ["aaaaaaaa-0000-4000-8000-000000000000", "12345678-0000-4000-8000-000000000000"];
    expect(m.windows.newWorkspaceLabel(() => sequence.shift() ?? "")).toBe("workspace-12345678");
    expect(m.windows.newWorkspaceLabel(taken)).toBe("workspace-aaaaaaaabbbb");
  });
});

describe("handing a tab to another window", () => {
  it("sends the tab to the window under the pointer and closes a workspace window left empty", async () => {
    const { m, bridge } = await load({ label: "workspace-src", stored: { "workspace-src": stateOf(["a"]) } });
    const emitTo = vi.spyOn(bridge.bridge, "emitTo");
    await m.windows.moveTabToWindow("a", { label: "main", x: 140 });
    expect(emitTo).toHaveBeenCalledWith("main", "workspace://adopt-tab", { tab: { id: "a", path: "/p/a" }, x: 140 });
    expect(bridge.callsOf("plugin:window|close")).toHaveLength(1);
  });

  it("leaves main with a new tab when its only tab leaves, and takes it back when the hand-over fails", async () => {
    const { m, bridge } = await load({ stored: { main: stateOf(["a"]) } });
    await m.windows.moveTabToWindow("a", { label: "workspace-b", x: 0 });
    expect(ids(m)).not.toContain("a");
    expect(m.store.getTabs()[0].path).toBe("/");

    m.store.openTab("/auth");
    const moving = m.store.getWorkspaceTabState().activeTabId;
    vi.spyOn(bridge.bridge, "emitTo").mockRejectedValue("no window");
    await m.windows.moveTabToWindow(moving, { label: "workspace-b", x: 0 });
    expect(m.store.getTab(moving)?.path).toBe("/auth");
    expect(warn).toHaveBeenCalledWith("Failed to merge workspace tab:", "no window");
    expect(bridge.callsOf("plugin:window|close")).toHaveLength(0);
  });

  it.each([
    ["a new tab is inserted where the strip says", { tab: { id: "x", path: "/auth" }, x: 5 }, ["a", "x", "b"], "x"],
    ["a tab already present is only activated", { tab: { id: "b", path: "/other" }, x: 5 }, ["a", "b"], "b"],
    ["an event without a tab is ignored", { x: 5 }, ["a", "b"], "a"],
    ["a tab with an empty id is ignored", { tab: { id: "", path: "/" }, x: 5 }, ["a", "b"], "a"],
  ])("on the adopt event, %s", async (_name, payload, expected, active) => {
    const { m } = await load({ stored: { main: stateOf(["a", "b"]) } });
    const hide = vi.fn();
    m.windows.registerStripDropHandle({ show: () => {}, hide, indexFor: () => 1 });
    m.windows.handleAdoptTab(payload);
    expect(ids(m)).toEqual(expected);
    expect(m.store.getWorkspaceTabState().activeTabId).toBe(active);
  });
});

describe("workspace windows across restarts", () => {
  it("main reopens each valid stored workspace window, going on after a failure", async () => {
    const { m, bridge } = await load({
      stored: {
        main: stateOf(["m"]),
        "workspace-good": stateOf(["a", "b"]),
        "workspace-bad": "{not json",
        "workspace-fails": stateOf(["c"]),
      },
    });
    bridge.handle("open_workspace_window", ({ label }) => {
      if (label === "workspace-fails") throw "cannot build";
      return null;
    });
    await m.windows.restoreWorkspaceWindows();
    const opened = bridge.callsOf("open_workspace_window").map((call) => call.args);
    expect(opened).toEqual(
      expect.arrayContaining([
        { label: "workspace-good", placement: "restore" },
        { label: "workspace-fails", placement: "restore" },
      ]),
    );
    expect(opened).toHaveLength(2);
    expect(warn).toHaveBeenCalledWith("Failed to restore workspace window:", "workspace-fails", expect.any(Error));
  });

  it("a workspace window reopens nothing and forgets its tabs when asked to close", async () => {
    const { m, bridge } = await load({
      label: "workspace-w1",
      stored: { "workspace-w1": stateOf(["a"]), "workspace-w2": stateOf(["b"]) },
    });
    function Host() {
      m.windows.useAdoptTabListener();
      return null;
    }
    render(<Host />);
    await act(async () => {});
    expect(bridge.callsOf("open_workspace_window")).toHaveLength(0);
    await act(async () => {
      await bridge.bridge.emit("window://close-requested");
    });
    expect(localStorage.getItem(KEY("workspace-w1"))).toBeNull();
    expect(localStorage.getItem(KEY("workspace-w2"))).not.toBeNull();
    expect(bridge.callsOf("plugin:window|destroy")).toEqual([{ command: "plugin:window|destroy", args: { label: "workspace-w1" } }]);
  });
});

describe("the tab strip", () => {
  function dataTransfer(initial: Record<string, string> = {}) {
    const data = { ...initial };
    return {
      data,
      effectAllowed: "",
      dropEffect: "",
      setData: (type: string, value: string) => void (data[type] = value),
      getData: (type: string) => data[type] ?? "",
      setDragImage: () => {},
    };
  }

  // jsdom has no DragEvent; a mouse event carries the coordinates and the data.
  function drag(element: Element, type: string, init: { clientX: number; clientY?: number; dataTransfer: object }) {
    const event = new MouseEvent(type, { bubbles: true, cancelable: true, clientX: init.clientX, clientY: init.clientY ?? 10 });
    Object.defineProperty(event, "dataTransfer", { value: init.dataTransfer });
    fireEvent(element, event);
  }

  async function renderStrip(options: Parameters<typeof load>[0]) {
    const loaded = await load(options);
    render(<loaded.m.strip.WorkspaceTabStrip />);
    // Tabs 100 px wide side by side, the strip along the top 36 px.
    for (const [index, element] of screen.getAllByTestId("workspace-tab").entries()) {
      element.getBoundingClientRect = () => ({ left: index * 100, width: 100, top: 0, bottom: 36, right: index * 100 + 100 }) as DOMRect;
    }
    screen.getByRole("tablist").getBoundingClientRect = () => ({ left: 0, right: 300, top: 0, bottom: 36, width: 300 }) as DOMRect;
    return loaded;
  }

  it("adopts a tab dropped from another window between the tabs under the pointer", async () => {
    const { m } = await renderStrip({ stored: { main: stateOf(["a", "b"]) } });
    const payload = m.drag.encodeTabDragPayload({ tab: { id: "x", path: "/logs" }, sourceLabel: "workspace-o" });
    localStorage.setItem(m.drag.TAB_DRAG_STORAGE_KEY, payload);
    const strip = screen.getByRole("tablist");
    drag(strip, "dragover", { clientX: 120, dataTransfer: dataTransfer() });
    expect(screen.getByTestId("workspace-tab-placeholder")).toBeTruthy();
    drag(strip, "drop", { clientX: 120, dataTransfer: dataTransfer({ [m.drag.TAB_DRAG_MIME]: payload }) });
    expect(ids(m)).toEqual(["a", "x", "b"]);
    expect(m.store.getWorkspaceTabState().activeTabId).toBe("x");
    expect(screen.queryByTestId("workspace-tab-placeholder")).toBeNull();
  });

  it("ignores a drop of its own window's tab and a drop that carries no tab", async () => {
    const { m } = await renderStrip({ stored: { main: stateOf(["a", "b"]) } });
    const own = m.drag.encodeTabDragPayload({ tab: { id: "z", path: "/" }, sourceLabel: "main" });
    const strip = screen.getByRole("tablist");
    drag(strip, "drop", { clientX: 0, dataTransfer: dataTransfer({ [m.drag.TAB_DRAG_MIME]: own }) });
    drag(strip, "drop", { clientX: 0, dataTransfer: dataTransfer({ [m.drag.TAB_DRAG_MIME]: "tarnel-tab:{bad" }) });
    expect(ids(m)).toEqual(["a", "b"]);
  });

  it.each([
    ["10 px below the strip changes nothing", 46, false],
    ["100 px below the strip opens a new window at the cursor", 136, true],
  ])("releasing a dragged tab %s", async (_name, y, opens) => {
    const { m, bridge } = await renderStrip({ stored: { main: stateOf(["a", "b"]) } });
    const [, second] = screen.getAllByTestId("workspace-tab");
    const transfer = dataTransfer();
    drag(second, "dragstart", { clientX: 150, clientY: 10, dataTransfer: transfer });
    expect(localStorage.getItem(m.drag.TAB_DRAG_STORAGE_KEY)).toBe(transfer.data[m.drag.TAB_DRAG_MIME]);
    await act(async () => {
      drag(second, "dragend", { clientX: 150, clientY: y, dataTransfer: transfer });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(localStorage.getItem(m.drag.TAB_DRAG_STORAGE_KEY)).toBeNull();
    expect(bridge.callsOf("open_workspace_window").map((call) => call.args.placement)).toEqual(opens ? ["cursor"] : []);
    expect(ids(m)).toEqual(opens ? ["a"] : ["a", "b"]);
  });

  it("hands the tab to the window whose strip the host reports under the pointer", async () => {
    const { m, bridge } = await renderStrip({ stored: { main: stateOf(["a", "b"]) } });
    bridge.handle("hit_test_workspace_strip", () => ({ label: "workspace-t", x: 42 }));
    const emitTo = vi.spyOn(bridge.bridge, "emitTo");
    const [first] = screen.getAllByTestId("workspace-tab");
    drag(first, "dragstart", { clientX: 50, clientY: 10, dataTransfer: dataTransfer() });
    await act(async () => {
      drag(first, "dragend", { clientX: 500, clientY: 300, dataTransfer: dataTransfer() });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(emitTo).toHaveBeenCalledWith("workspace-t", "workspace://adopt-tab", { tab: { id: "a", path: "/p/a" }, x: 42 });
    expect(ids(m)).toEqual(["b"]);
  });

  it("in a plain browser a drag out of the strip opens no window", async () => {
    const { m } = await renderStrip({ desktop: false, stored: { main: stateOf(["a", "b"]) } });
    const [first] = screen.getAllByTestId("workspace-tab");
    drag(first, "dragstart", { clientX: 50, clientY: 10, dataTransfer: dataTransfer() });
    await act(async () => {
      drag(first, "dragend", { clientX: 50, clientY: 400, dataTransfer: dataTransfer() });
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(ids(m)).toEqual(["a", "b"]);
  });

  it("closes a tab with its close button and with a middle click", async () => {
    const { m } = await renderStrip({ desktop: false, stored: { main: stateOf(["a", "b", "c"]) } });
    fireEvent.click(screen.getAllByRole("button", { name: "Close Tab" })[1]);
    expect(ids(m)).toEqual(["a", "c"]);
    fireEvent(screen.getAllByTestId("workspace-tab")[0], new MouseEvent("auxclick", { bubbles: true, button: 1 }));
    expect(ids(m)).toEqual(["c"]);
  });

  it.each([
    ["main with one tab offers the move", { label: "main", stored: { main: stateOf(["a"]) } }, ["moveToNewWindow", "closeTab", "closeOtherTabs"]],
    [
      "a workspace window with one tab does not",
      { label: "workspace-one", stored: { "workspace-one": stateOf(["a"]) } },
      ["closeTab", "closeOtherTabs"],
    ],
    ["a plain browser never does", { desktop: false, stored: { main: stateOf(["a", "b"]) } }, ["closeTab", "closeOtherTabs"]],
  ])("the tab's context menu: %s", async (_name, options, keys) => {
    const { m } = await renderStrip(options);
    fireEvent.contextMenu(screen.getAllByTestId("workspace-tab")[0]);
    const state = m.jotai.getDefaultStore().get(m.menu.contextMenuAtom);
    expect(state.items.map((item) => item.key)).toEqual(keys);
  });

  it("choosing Move to New Window opens the new window offset from this one", async () => {
    const { m, bridge } = await renderStrip({ stored: { main: stateOf(["a", "b"]) } });
    fireEvent.contextMenu(screen.getAllByTestId("workspace-tab")[1]);
    const state = m.jotai.getDefaultStore().get(m.menu.contextMenuAtom);
    await act(async () => {
      state.onAction?.("moveToNewWindow");
      await new Promise((resolve) => setTimeout(resolve, 0));
    });
    expect(bridge.callsOf("open_workspace_window").map((call) => call.args.placement)).toEqual(["offset"]);
    expect(ids(m)).toEqual(["a"]);
  });
});
