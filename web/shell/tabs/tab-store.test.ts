import { type Atom, createStore } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { translate } from "../../foundation/i18n";
import en from "../../locales/en.json";
import {
  createWorkspaceTabStore,
  LEGACY_SIDEBAR_COLLAPSED_KEY,
  LEGACY_TABS_BY_WINDOW_KEY,
  readAllWorkspaceTabs,
  type TabStoreEnvironment,
} from "./tab-store";
import { sectionForPath, tabTitleForPath } from "./tab-titles";

const KEY = (label: string) => `tarnel:workspaceTabs:${label}`;
const stored = (label: string) => JSON.parse(localStorage.getItem(KEY(label)) ?? "null");
const state = (ids: string[], active: string, extra: Record<string, unknown> = {}) =>
  JSON.stringify({ tabs: ids.map((id) => ({ id, path: `/p/${id}` })), activeTabId: active, ...extra });

function makeStore(overrides: Partial<TabStoreEnvironment> = {}) {
  const closeWindow = vi.fn(async () => {});
  const store = createStore();
  const tabs = createWorkspaceTabStore({
    store,
    label: "main",
    isDesktop: false,
    location: { pathname: "/", search: "" },
    storage: localStorage,
    closeWindow,
    ...overrides,
  });
  return { tabs, closeWindow, store };
}

beforeEach(() => localStorage.clear());
afterEach(() => localStorage.clear());

describe("loading a window's tabs", () => {
  it("starts with one tab at the page's path when nothing is stored, and writes nothing yet", () => {
    const { tabs } = makeStore({ location: { pathname: "/storage/b", search: "?x=1" } });
    expect(tabs.getTabs().map((tab) => tab.path)).toEqual(["/storage/b?x=1"]);
    expect(localStorage.getItem(KEY("main"))).toBeNull();
  });

  it("restores the stored tabs of its own label only", () => {
    localStorage.setItem(KEY("main"), state(["a", "b"], "b"));
    localStorage.setItem(KEY("workspace-1"), state(["c"], "c"));
    const { tabs } = makeStore({ label: "workspace-1" });
    expect(tabs.getWorkspaceTabState()).toEqual({ tabs: [{ id: "c", path: "/p/c" }], activeTabId: "c", sidebarCollapsed: false });
  });

  it("ignores a stored state whose active id names none of its tabs", () => {
    localStorage.setItem(KEY("main"), state(["a"], "b"));
    const { tabs } = makeStore();
    expect(tabs.getTabs()).toHaveLength(1);
    expect(tabs.getTabs()[0].id).not.toBe("a");
  });

  it("takes the legacy sidebar flag and writes the completed state at once", () => {
    localStorage.setItem(KEY("main"), state(["a"], "a"));
    localStorage.setItem(LEGACY_SIDEBAR_COLLAPSED_KEY, "true");
    const { tabs } = makeStore();
    expect(tabs.isSidebarCollapsed()).toBe(true);
    expect(stored("main").sidebarCollapsed).toBe(true);
  });

  it("copies the legacy map into per-window keys without overwriting, then removes it", () => {
    localStorage.setItem(KEY("main"), state(["kept"], "kept"));
    localStorage.setItem(
      LEGACY_TABS_BY_WINDOW_KEY,
      JSON.stringify({ main: JSON.parse(state(["old"], "old")), "workspace-ab": JSON.parse(state(["w"], "w")) }),
    );
    const all = readAllWorkspaceTabs();
    expect(all.get("main")?.activeTabId).toBe("kept");
    expect(all.get("workspace-ab")?.activeTabId).toBe("w");
    expect(localStorage.getItem(LEGACY_TABS_BY_WINDOW_KEY)).toBeNull();
  });

  it("removes an invalid legacy map without copying anything, and skips invalid states", () => {
    localStorage.setItem(LEGACY_TABS_BY_WINDOW_KEY, '{"main": 3}');
    localStorage.setItem(KEY("workspace-bad"), "{not json");
    localStorage.setItem(KEY("workspace-good"), state(["a", "b"], "a"));
    expect([...readAllWorkspaceTabs().keys()]).toEqual(["workspace-good"]);
    expect(localStorage.getItem(LEGACY_TABS_BY_WINDOW_KEY)).toBeNull();
  });
});

describe("changing a window's tabs", () => {
  it("stores every change but the reorders of a drag, and no-ops write nothing", () => {
    localStorage.setItem(KEY("main"), state(["a", "b", "c"], "a"));
    const { tabs } = makeStore();
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    tabs.moveTab(0, 2);
    tabs.activateTab("a");
    tabs.closeTab("zzz");
    expect(setItem).not.toHaveBeenCalled();
    expect(stored("main").tabs.map((tab: { id: string }) => tab.id)).toEqual(["a", "b", "c"]);
    tabs.persistCurrentWorkspaceTabs();
    expect(stored("main").tabs.map((tab: { id: string }) => tab.id)).toEqual(["b", "c", "a"]);
    tabs.setTabPath("b", "/auth");
    expect(setItem).toHaveBeenCalledTimes(2);
    setItem.mockRestore();
  });

  it("keeps the most recently used order and the sorted ids across changes", () => {
    localStorage.setItem(KEY("main"), state(["c", "a", "b"], "a"));
    const { tabs, store } = makeStore();
    const read = <V,>(atom: Atom<V>) => store.get(atom);
    expect(read(tabs.atoms.mru)).toEqual(["a", "c", "b"]);
    const sorted = read(tabs.atoms.sortedIds);
    tabs.activateTab("b");
    tabs.activateTab("c");
    tabs.moveTab(0, 2);
    expect(read(tabs.atoms.mru)).toEqual(["c", "b", "a"]);
    expect(read(tabs.atoms.sortedIds)).toBe(sorted);
    tabs.closeTab("c");
    expect(read(tabs.atoms.mru)).toEqual(["b", "a"]);
    expect(read(tabs.atoms.sortedIds)).toEqual(["a", "b"]);
  });

  it("forgets a closed tab's page filter, so a tab adopted later under its id starts empty", () => {
    localStorage.setItem(KEY("main"), state(["a", "b"], "a"));
    const { tabs, store } = makeStore();
    store.set(tabs.atoms.pageFilterText("b"), "users");
    tabs.closeTab("b");
    tabs.adoptTab({ id: "b", path: "/auth" });
    expect(store.get(tabs.atoms.pageFilterText("b"))).toBe("");
  });

  it("asks the desktop window to close on its last tab and keeps the tab", () => {
    localStorage.setItem(KEY("workspace-x"), state(["a"], "a"));
    const { tabs, closeWindow } = makeStore({ label: "workspace-x", isDesktop: true });
    tabs.closeTab("a");
    expect(closeWindow).toHaveBeenCalledOnce();
    expect(tabs.getTabs().map((tab) => tab.id)).toEqual(["a"]);
  });

  it("starts afresh in a plain browser when the last tab closes", () => {
    const { tabs, closeWindow } = makeStore();
    const [only] = tabs.getTabs();
    tabs.closeTab(only.id);
    expect(closeWindow).not.toHaveBeenCalled();
    expect(tabs.getTabs()).toHaveLength(1);
    expect(tabs.getTabs()[0]).toMatchObject({ path: "/" });
    expect(tabs.getTabs()[0].id).not.toBe(only.id);
  });

  it("routes navigation through the tab's router once registered, else stores the path", () => {
    const { tabs } = makeStore();
    const opened = tabs.openTab("/");
    tabs.navigateActiveTab("/settings");
    expect(tabs.getTab(opened.id)?.path).toBe("/settings");

    const first = vi.fn();
    const second = vi.fn();
    const unregisterFirst = tabs.registerTabNavigator(opened.id, first);
    const unregisterSecond = tabs.registerTabNavigator(opened.id, second);
    unregisterFirst();
    tabs.navigateActiveTab("/auth", { replace: true });
    expect(second).toHaveBeenCalledWith("/auth", { replace: true });
    expect(first).not.toHaveBeenCalled();
    unregisterSecond();
    tabs.navigateActiveTab("/logs");
    expect(tabs.getTab(opened.id)?.path).toBe("/logs");
  });

  it("detaches the only tab of main by leaving a new tab", () => {
    const { tabs } = makeStore({ isDesktop: true });
    const [only] = tabs.getTabs();
    expect(tabs.detachTab(only.id)).toEqual({ tab: only, closeSourceWindow: false });
    expect(tabs.getTabs()[0].id).not.toBe(only.id);
    expect(stored("main").tabs).toHaveLength(1);
  });
});

describe("titles of tabs", () => {
  const t = (key: string) => translate(en, "en", key);
  it.each([
    ["/firestore/(default)/data/users/alice%20b", "alice b"],
    ["/firestore/(default)/requests", "Requests"],
    ["/firestore/(default)/indexes", "Indexes"],
    ["/firestore/orders", "orders"],
    ["/firestore", "Firestore"],
    ["/storage/my-bucket/a/b%20c.png", "b c.png"],
    ["/storage/my-bucket", "my-bucket"],
    ["/storage", "Storage"],
    ["/mutations", "Mutation History"],
    ["/settings?tab=general", "Settings"],
    ["/auth/edit/u1", "Auth"],
    ["/authx", "Auth"],
    ["/functions/call/f", "Functions"],
    ["/queues", "Queues"],
    ["/logs", "Logs"],
    ["/", "New Tab"],
    ["/demo-control-panel", "New Tab"],
  ])("%s is titled %s", (path, title) => {
    expect(tabTitleForPath(path, t)).toBe(title);
  });

  it("finds no section outside the listed prefixes", () => {
    expect(sectionForPath("/mutations")).toBeNull();
    expect(sectionForPath("/storage/b?x=1")).toBe("storage");
  });
});
