import { atom, type PrimitiveAtom } from "jotai";
import { z } from "zod/mini";
import { isDesktopShell } from "../../foundation/desktop";
import { currentWindowLabel } from "../../foundation/native";
import { appStore } from "../../foundation/storage/appStore";
import { prefixedKey, WORKSPACE_TABS_KEY_PREFIX } from "../../foundation/storage/keys";
import { closeWindow } from "../../foundation/plugins/window";
import {
  activateTabIn,
  activeTabOf,
  adoptTabIn,
  closeOtherTabsIn,
  type DetachedTab,
  detachTabFrom,
  initialTabPath,
  isUsableOwnState,
  isWorkspaceLabel,
  makeTab,
  moveTabIn,
  nextMru,
  openTabIn,
  parseWorkspaceTabState,
  pathWithoutQuery,
  planCloseTab,
  resetTabsIn,
  sameList,
  setSidebarCollapsedIn,
  setTabPathIn,
  singleTabState,
  sortedTabIdKey,
  type WorkspaceTab,
  type WorkspaceTabState,
  workspaceTabStateSchema,
} from "./tab-state";
import { appLog } from "../../foundation/logging";

export const LEGACY_TABS_BY_WINDOW_KEY = prefixedKey("workspaceTabsByWindow");
export const LEGACY_SIDEBAR_COLLAPSED_KEY = prefixedKey("sidebarCollapsed");

export type TabNavigate = (path: string, options?: { replace?: boolean }) => void;
type AppStore = typeof appStore;

export interface TabStoreEnvironment {
  store: AppStore;
  label: string;
  isDesktop: boolean;
  location: { pathname: string; search: string } | null;
  storage: Storage;
  closeWindow: () => Promise<void>;
}

/** Copies the old one-key map into the per-window keys; an existing key always wins. */
export function migrateLegacyWorkspaceTabs(storage: Storage): void {
  try {
    const text = storage.getItem(LEGACY_TABS_BY_WINDOW_KEY);
    if (text === null) return;
    try {
      const parsed = z.record(z.string(), workspaceTabStateSchema).safeParse(JSON.parse(text));
      if (parsed.success) {
        for (const [label, state] of Object.entries(parsed.data)) {
          const key = WORKSPACE_TABS_KEY_PREFIX + label;
          if (storage.getItem(key) === null) storage.setItem(key, JSON.stringify(state));
        }
      }
    } catch {
      // An unreadable map is dropped below like an invalid one.
    }
    storage.removeItem(LEGACY_TABS_BY_WINDOW_KEY);
  } catch {
    // Storage itself failing leaves everything as it was.
  }
}

/** Every valid stored tab state of every window, by label. */
export function readAllWorkspaceTabs(storage: Storage = localStorage): Map<string, WorkspaceTabState> {
  migrateLegacyWorkspaceTabs(storage);
  const states = new Map<string, WorkspaceTabState>();
  try {
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (!key?.startsWith(WORKSPACE_TABS_KEY_PREFIX)) continue;
      const state = parseWorkspaceTabState(storage.getItem(key));
      if (state) states.set(key.slice(WORKSPACE_TABS_KEY_PREFIX.length), state);
    }
  } catch {
    return new Map();
  }
  return states;
}

export function persistWorkspaceTabs(label: string, state: WorkspaceTabState, storage: Storage = localStorage): void {
  try {
    storage.setItem(WORKSPACE_TABS_KEY_PREFIX + label, JSON.stringify(state));
  } catch (error) {
    appLog.warn("Failed to persist workspace tabs:", error);
  }
}

export function dropWorkspaceTabs(label: string, storage: Storage = localStorage): void {
  try {
    storage.removeItem(WORKSPACE_TABS_KEY_PREFIX + label);
  } catch (error) {
    appLog.warn("Failed to drop workspace tabs:", error);
  }
}

function readLegacySidebarCollapsed(storage: Storage): boolean {
  try {
    return JSON.parse(storage.getItem(LEGACY_SIDEBAR_COLLAPSED_KEY) ?? "false") === true;
  } catch {
    return false;
  }
}

/**
 * The tabs of the window this page runs in. Every change goes through
 * `updateWorkspaceTabs`, which keeps the MRU order, the per-tab page filters
 * and the stored copy in step with the state.
 */
export function createWorkspaceTabStore(env: TabStoreEnvironment) {
  const { store, label, storage } = env;
  const isWorkspaceWindow = isWorkspaceLabel(label);
  const freshTab = () => makeTab("/");

  function loadInitialState(): WorkspaceTabState {
    const own = readAllWorkspaceTabs(storage).get(label);
    const legacyCollapsed = readLegacySidebarCollapsed(storage);
    if (isUsableOwnState(own)) {
      if (own.sidebarCollapsed !== undefined) return own;
      const completed = { ...own, sidebarCollapsed: legacyCollapsed };
      if (legacyCollapsed) persistWorkspaceTabs(label, completed, storage);
      return completed;
    }
    const state = singleTabState(makeTab(initialTabPath(env.location)), legacyCollapsed);
    if (legacyCollapsed) persistWorkspaceTabs(label, state, storage);
    return state;
  }

  const initial = loadInitialState();
  const stateAtom = atom<WorkspaceTabState>(initial);
  const mruAtom = atom<string[]>(nextMru([], initial));
  const tabsAtom = atom((get) => get(stateAtom).tabs);
  const activeTabIdAtom = atom((get) => get(stateAtom).activeTabId);
  const activeTabAtom = atom((get) => activeTabOf(get(stateAtom)));
  const activeTabPathAtom = atom((get) => pathWithoutQuery(get(activeTabAtom).path));
  const sidebarCollapsedAtom = atom((get) => get(stateAtom).sidebarCollapsed === true);
  // The key is a string, so the list below is rebuilt only when the set of ids changes.
  const sortedIdKeyAtom = atom((get) => sortedTabIdKey(get(stateAtom)));
  const sortedIdsAtom = atom((get) => get(sortedIdKeyAtom).split("\u0000"));

  const filterTextAtoms = new Map<string, PrimitiveAtom<string>>();
  const filterOpenAtoms = new Map<string, PrimitiveAtom<boolean>>();
  function familyMember<V>(family: Map<string, PrimitiveAtom<V>>, id: string, initialValue: V): PrimitiveAtom<V> {
    let member = family.get(id);
    if (!member) {
      member = atom(initialValue);
      family.set(id, member);
    }
    return member;
  }
  const pageFilterTextAtom = (id: string) => familyMember(filterTextAtoms, id, "");
  const pageFilterOpenAtom = (id: string) => familyMember(filterOpenAtoms, id, false);

  const navigators = new Map<string, TabNavigate>();

  const getWorkspaceTabState = () => store.get(stateAtom);

  function persistCurrentWorkspaceTabs(): void {
    persistWorkspaceTabs(label, getWorkspaceTabState(), storage);
  }

  function updateWorkspaceTabs(transform: (state: WorkspaceTabState) => WorkspaceTabState, persist = true): void {
    const previous = getWorkspaceTabState();
    const next = transform(previous);
    if (next === previous) return;
    store.set(stateAtom, next);
    const remaining = new Set(next.tabs.map((tab) => tab.id));
    for (const tab of previous.tabs) {
      if (remaining.has(tab.id)) continue;
      filterTextAtoms.delete(tab.id);
      filterOpenAtoms.delete(tab.id);
    }
    const previousMru = store.get(mruAtom);
    const mru = nextMru(previousMru, next);
    if (!sameList(previousMru, mru)) store.set(mruAtom, mru);
    if (persist) persistWorkspaceTabs(label, next, storage);
  }

  function openTab(path: string): WorkspaceTab {
    const tab = makeTab(path);
    updateWorkspaceTabs((state) => openTabIn(state, tab));
    return tab;
  }

  function resetTabs(): void {
    updateWorkspaceTabs((state) => resetTabsIn(state, freshTab()));
  }

  function closeCurrentWindow(): void {
    env.closeWindow().catch((error: unknown) => appLog.warn("Failed to close window:", error));
  }

  function closeTab(id: string): void {
    const plan = planCloseTab(getWorkspaceTabState(), id, { isDesktop: env.isDesktop, freshTab });
    if (plan.kind === "closeWindow") closeCurrentWindow();
    else if (plan.kind === "update") updateWorkspaceTabs(() => plan.state);
  }

  function detachTab(id: string): DetachedTab | null {
    const result = detachTabFrom(getWorkspaceTabState(), id, { isWorkspaceWindow, freshTab });
    if (!result) return null;
    updateWorkspaceTabs(() => result.state);
    return result.detached;
  }

  function navigateActiveTab(path: string, options?: { replace?: boolean }): void {
    const active = activeTabOf(getWorkspaceTabState());
    const navigate = navigators.get(active.id);
    if (navigate) navigate(path, options);
    else updateWorkspaceTabs((state) => setTabPathIn(state, active.id, path));
  }

  function registerTabNavigator(id: string, navigate: TabNavigate): () => void {
    navigators.set(id, navigate);
    return () => {
      if (navigators.get(id) === navigate) navigators.delete(id);
    };
  }

  return {
    label,
    isWorkspaceWindow: () => isWorkspaceWindow,
    atoms: {
      state: stateAtom,
      mru: mruAtom,
      tabs: tabsAtom,
      activeTabId: activeTabIdAtom,
      activeTab: activeTabAtom,
      activeTabPath: activeTabPathAtom,
      sidebarCollapsed: sidebarCollapsedAtom,
      sortedIds: sortedIdsAtom,
      pageFilterText: pageFilterTextAtom,
      pageFilterOpen: pageFilterOpenAtom,
    },
    updateWorkspaceTabs,
    openTab,
    activateTab: (id: string) => updateWorkspaceTabs((state) => activateTabIn(state, id)),
    closeTab,
    closeOtherTabs: (id: string) => updateWorkspaceTabs((state) => closeOtherTabsIn(state, id)),
    // Reorders during a drag are stored once, when the drag ends.
    moveTab: (from: number, to: number) => updateWorkspaceTabs((state) => moveTabIn(state, from, to), false),
    setTabPath: (id: string, path: string) => updateWorkspaceTabs((state) => setTabPathIn(state, id, path)),
    navigateActiveTab,
    registerTabNavigator,
    resetTabs,
    detachTab,
    adoptTab: (tab: WorkspaceTab, index?: number) => updateWorkspaceTabs((state) => adoptTabIn(state, tab, index)),
    setSidebarCollapsed: (collapsed: boolean) =>
      updateWorkspaceTabs((state) => setSidebarCollapsedIn(state, collapsed)),
    getWorkspaceTabState,
    getTabs: () => getWorkspaceTabState().tabs,
    getTab: (id: string) => getWorkspaceTabState().tabs.find((tab) => tab.id === id),
    isSidebarCollapsed: () => getWorkspaceTabState().sidebarCollapsed === true,
    persistCurrentWorkspaceTabs,
    closeCurrentWindow,
  };
}

export type WorkspaceTabStore = ReturnType<typeof createWorkspaceTabStore>;

function pageLocation(): TabStoreEnvironment["location"] {
  return typeof window === "undefined" ? null : { pathname: window.location.pathname, search: window.location.search };
}

// The one store of this window's page, made while the module loads so the
// first render already sees the restored tabs.
const windowLabel = currentWindowLabel();

export const workspaceTabs = createWorkspaceTabStore({
  store: appStore,
  label: windowLabel,
  isDesktop: isDesktopShell(),
  location: pageLocation(),
  storage: localStorage,
  // A workspace window that closes itself forgets its tabs first, so they are
  // gone even where the host closes the window without asking the page.
  closeWindow: async () => {
    if (isWorkspaceLabel(windowLabel)) dropWorkspaceTabs(windowLabel);
    await closeWindow();
  },
});

export const {
  openTab,
  activateTab,
  closeTab,
  closeOtherTabs,
  moveTab,
  setTabPath,
  navigateActiveTab,
  registerTabNavigator,
  resetTabs,
  detachTab,
  adoptTab,
  setSidebarCollapsed,
  getWorkspaceTabState,
  getTabs,
  getTab,
  isSidebarCollapsed,
  persistCurrentWorkspaceTabs,
  closeCurrentWindow,
} = workspaceTabs;

export function isWorkspaceWindow(): boolean {
  return isWorkspaceLabel(currentWindowLabel());
}

/** The DOM id of a tab's overlay layer, where its drawers and popovers render. */
export function tabOverlayId(tabId: string): string {
  return `workspace-overlay-${tabId}`;
}
