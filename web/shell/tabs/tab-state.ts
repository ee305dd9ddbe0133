import { z } from "zod/mini";

// One window's tabs as stored under "tarnel:workspaceTabs:<label>". Every
// operation here is a pure transform that hands back the very same object when
// it changes nothing, so the store can skip the write and the re-render.

export const workspaceTabSchema = z.object({ id: z.string().check(z.minLength(1)), path: z.string() });
export const workspaceTabStateSchema = z.object({
  tabs: z.array(workspaceTabSchema).check(z.minLength(1)),
  activeTabId: z.string().check(z.minLength(1)),
  sidebarCollapsed: z.optional(z.boolean()),
});

export type WorkspaceTab = z.output<typeof workspaceTabSchema>;
export type WorkspaceTabState = z.output<typeof workspaceTabStateSchema>;

export const MAIN_WINDOW_LABEL = "main";
export const WORKSPACE_LABEL_PREFIX = "workspace-";

export function makeTab(path: string, id: string = crypto.randomUUID()): WorkspaceTab {
  return { id, path };
}

// Keys in a fixed order so the stored JSON reads the same whatever built the tab.
function copyTab(tab: WorkspaceTab): WorkspaceTab {
  return { id: tab.id, path: tab.path };
}

function withTabs(state: WorkspaceTabState, tabs: WorkspaceTab[], activeTabId: string): WorkspaceTabState {
  const next: WorkspaceTabState = { tabs, activeTabId };
  if (state.sidebarCollapsed !== undefined) next.sidebarCollapsed = state.sidebarCollapsed;
  return next;
}

export function singleTabState(tab: WorkspaceTab, sidebarCollapsed?: boolean): WorkspaceTabState {
  const state: WorkspaceTabState = { tabs: [copyTab(tab)], activeTabId: tab.id };
  if (sidebarCollapsed !== undefined) state.sidebarCollapsed = sidebarCollapsed;
  return state;
}

export function hasTab(state: WorkspaceTabState, id: string): boolean {
  return state.tabs.some((tab) => tab.id === id);
}

/** The tab named active, else the first one. */
export function activeTabOf(state: WorkspaceTabState): WorkspaceTab {
  return state.tabs.find((tab) => tab.id === state.activeTabId) ?? state.tabs[0];
}

export function pathWithoutQuery(path: string): string {
  const cut = path.indexOf("?");
  return cut === -1 ? path : path.slice(0, cut);
}

export function openTabIn(state: WorkspaceTabState, tab: WorkspaceTab): WorkspaceTabState {
  return withTabs(state, [...state.tabs, copyTab(tab)], tab.id);
}

export function activateTabIn(state: WorkspaceTabState, id: string): WorkspaceTabState {
  if (state.activeTabId === id || !hasTab(state, id)) return state;
  return withTabs(state, state.tabs, id);
}

/**
 * Removes a tab of a window that has others. When it was the active one, the
 * tab that slides into its place becomes active, or the new last tab.
 */
export function removeTabFrom(state: WorkspaceTabState, id: string): WorkspaceTabState {
  const index = state.tabs.findIndex((tab) => tab.id === id);
  if (index === -1 || state.tabs.length < 2) return state;
  const tabs = state.tabs.filter((tab) => tab.id !== id);
  if (state.activeTabId !== id) return withTabs(state, tabs, state.activeTabId);
  return withTabs(state, tabs, tabs[Math.min(index, tabs.length - 1)].id);
}

export function closeOtherTabsIn(state: WorkspaceTabState, id: string): WorkspaceTabState {
  const keep = state.tabs.find((tab) => tab.id === id);
  if (!keep) return state;
  if (state.tabs.length === 1 && state.activeTabId === id) return state;
  return withTabs(state, [keep], id);
}

export function moveTabIn(state: WorkspaceTabState, from: number, to: number): WorkspaceTabState {
  const count = state.tabs.length;
  const inRange = (index: number) => Number.isInteger(index) && index >= 0 && index < count;
  if (from === to || !inRange(from) || !inRange(to)) return state;
  const tabs = [...state.tabs];
  const [moved] = tabs.splice(from, 1);
  tabs.splice(to, 0, moved);
  return withTabs(state, tabs, state.activeTabId);
}

export function setTabPathIn(state: WorkspaceTabState, id: string, path: string): WorkspaceTabState {
  const index = state.tabs.findIndex((tab) => tab.id === id);
  if (index === -1 || state.tabs[index].path === path) return state;
  const tabs = state.tabs.map((tab, i) => (i === index ? { id: tab.id, path } : tab));
  return withTabs(state, tabs, state.activeTabId);
}

export function resetTabsIn(state: WorkspaceTabState, fresh: WorkspaceTab): WorkspaceTabState {
  return withTabs(state, [copyTab(fresh)], fresh.id);
}

export function setSidebarCollapsedIn(state: WorkspaceTabState, collapsed: boolean): WorkspaceTabState {
  if (state.sidebarCollapsed === collapsed) return state;
  return { tabs: state.tabs, activeTabId: state.activeTabId, sidebarCollapsed: collapsed };
}

/**
 * Takes in a tab from another window. A tab that is already here (the drop
 * may have adopted it before the hand-over event arrived) is only activated.
 */
export function adoptTabIn(state: WorkspaceTabState, tab: WorkspaceTab, index?: number): WorkspaceTabState {
  if (hasTab(state, tab.id)) return activateTabIn(state, tab.id);
  const at = index === undefined ? state.tabs.length : Math.min(Math.max(Math.trunc(index), 0), state.tabs.length);
  const tabs = [...state.tabs];
  tabs.splice(at, 0, copyTab(tab));
  return withTabs(state, tabs, tab.id);
}

export type CloseTabPlan =
  | { kind: "none" }
  | { kind: "closeWindow" }
  | { kind: "update"; state: WorkspaceTabState };

/**
 * What closing a tab does: the last tab closes the window in the desktop
 * shell (the state keeps it) and starts afresh in a plain browser.
 */
export function planCloseTab(
  state: WorkspaceTabState,
  id: string,
  context: { isDesktop: boolean; freshTab: () => WorkspaceTab },
): CloseTabPlan {
  if (!hasTab(state, id)) return { kind: "none" };
  if (state.tabs.length === 1) {
    return context.isDesktop ? { kind: "closeWindow" } : { kind: "update", state: resetTabsIn(state, context.freshTab()) };
  }
  return { kind: "update", state: removeTabFrom(state, id) };
}

export interface DetachedTab {
  tab: WorkspaceTab;
  closeSourceWindow: boolean;
}

/**
 * The first half of moving a tab to another window. A workspace window that
 * loses its only tab is about to close, so its state stays as it is; `main`
 * never closes and starts afresh instead.
 */
export function detachTabFrom(
  state: WorkspaceTabState,
  id: string,
  context: { isWorkspaceWindow: boolean; freshTab: () => WorkspaceTab },
): { state: WorkspaceTabState; detached: DetachedTab } | null {
  const tab = state.tabs.find((candidate) => candidate.id === id);
  if (!tab) return null;
  if (state.tabs.length === 1) {
    if (context.isWorkspaceWindow) return { state, detached: { tab, closeSourceWindow: true } };
    return { state: resetTabsIn(state, context.freshTab()), detached: { tab, closeSourceWindow: false } };
  }
  return { state: removeTabFrom(state, id), detached: { tab, closeSourceWindow: false } };
}

/**
 * Most recently activated first: the active tab, then the earlier order of
 * the tabs that remain, then any tab not seen before in strip order.
 */
export function nextMru(previous: readonly string[], state: WorkspaceTabState): string[] {
  const ids = new Set(state.tabs.map((tab) => tab.id));
  const active = activeTabOf(state).id;
  const order = [active];
  const seen = new Set(order);
  for (const id of previous) {
    if (ids.has(id) && !seen.has(id)) {
      order.push(id);
      seen.add(id);
    }
  }
  for (const tab of state.tabs) {
    if (!seen.has(tab.id)) {
      order.push(tab.id);
      seen.add(tab.id);
    }
  }
  return order;
}

export function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((value, index) => value === b[index]);
}

/** The ids joined in text order: equal keys mean the same set of tabs. */
export function sortedTabIdKey(state: WorkspaceTabState): string {
  return state.tabs
    .map((tab) => tab.id)
    .sort()
    .join("\u0000");
}

/** Parses a stored value; anything that is not JSON of the right shape is absent. */
export function parseWorkspaceTabState(text: string | null): WorkspaceTabState | null {
  if (text === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  const result = workspaceTabStateSchema.safeParse(value);
  return result.success ? result.data : null;
}

/** Usable as a window's own state only when its active id names one of its tabs. */
export function isUsableOwnState(state: WorkspaceTabState | null | undefined): state is WorkspaceTabState {
  return !!state && hasTab(state, state.activeTabId);
}

/**
 * The path a window's first tab starts at when nothing is stored for it. The
 * entry page itself ("/index.html" where the host serves the interface from
 * its own scheme) counts as the root.
 */
export function initialTabPath(location: { pathname: string; search: string } | null | undefined): string {
  if (!location) return "/";
  const { pathname, search } = location;
  if (pathname === "" || pathname === "/" || pathname === "/demo-control-panel" || pathname === "/index.html") {
    return "/";
  }
  return pathname + search;
}

export function isWorkspaceLabel(label: string): boolean {
  return label.startsWith(WORKSPACE_LABEL_PREFIX);
}
