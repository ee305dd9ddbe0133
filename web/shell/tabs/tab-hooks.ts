import { useAtomValue, useSetAtom } from "jotai";
import { useTabScope } from "../../ui/widgets/tab-scope";
import { activateTab, closeOtherTabs, closeTab, openTab, setSidebarCollapsed, workspaceTabs } from "./tab-store";

const { atoms } = workspaceTabs;

export const useTabs = () => useAtomValue(atoms.tabs);
export const useActiveTabId = () => useAtomValue(atoms.activeTabId);
export const useActiveTabPath = () => useAtomValue(atoms.activeTabPath);
export const useTabIdList = () => useAtomValue(atoms.sortedIds);
export const useTabMru = () => useAtomValue(atoms.mru);
export const useSidebarCollapsed = () => useAtomValue(atoms.sidebarCollapsed);
export const useSetSidebarCollapsed = () => setSidebarCollapsed;

// Each tab panel provides its scope; outside any panel a component counts as active.
export { useIsActiveTab } from "../../ui/widgets/tab-scope";

export function useTabId(): string {
  const { tabId } = useTabScope();
  const activeTabId = useActiveTabId();
  return tabId ? tabId : activeTabId;
}

const TAB_ACTIONS = {
  open: (path = "/") => openTab(path),
  activate: activateTab,
  close: closeTab,
  closeOthers: closeOtherTabs,
};

export function useTabActions() {
  return TAB_ACTIONS;
}

export function usePageFilterText(): string {
  return useAtomValue(atoms.pageFilterText(useTabId()));
}
export function useSetPageFilterText(): (text: string) => void {
  return useSetAtom(atoms.pageFilterText(useTabId()));
}
export function usePageFilterOpen(): boolean {
  return useAtomValue(atoms.pageFilterOpen(useTabId()));
}
export function useSetPageFilterOpen(): (open: boolean) => void {
  return useSetAtom(atoms.pageFilterOpen(useTabId()));
}
