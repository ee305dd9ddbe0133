import { createContext, useContext, useState, type ReactNode } from "react";

// What a widget needs to know about the workspace tab it renders in. The
// shell's tab panels provide it; outside any tab the widgets behave as in the
// one active tab, render overlays in place and keep a page filter of their own.
export interface TabScope {
  tabId: string | null;
  isActive: boolean;
  // Element id of the tab's overlay layer, where drawers render.
  overlayId: string | null;
  /** The tab's page filter; `PageFilterProvider` gives it apart from the scope. */
  pageFilter?: PageFilterState;
}

export interface PageFilterState {
  text: string;
  setText: (text: string) => void;
  open: boolean;
  setOpen: (open: boolean) => void;
}

const TabScopeContext = createContext<TabScope>({ tabId: null, isActive: true, overlayId: null });
// The page filter changes with each keystroke. It has a context of its own, so that a key draws
// again only the filter's users, not every widget that asks which tab it is in.
const PageFilterContext = createContext<PageFilterState | null>(null);

export function TabScopeProvider({ value, children }: { value: TabScope; children: ReactNode }) {
  const inner = <TabScopeContext value={value}>{children}</TabScopeContext>;
  return value.pageFilter ? <PageFilterProvider value={value.pageFilter}>{inner}</PageFilterProvider> : inner;
}

export function PageFilterProvider({ value, children }: { value: PageFilterState; children: ReactNode }) {
  return <PageFilterContext value={value}>{children}</PageFilterContext>;
}

export function useTabScope(): TabScope {
  return useContext(TabScopeContext);
}

export function useIsActiveTab(): boolean {
  return useTabScope().isActive;
}

export function usePageFilterState(): PageFilterState {
  const scoped = useContext(PageFilterContext);
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  return scoped ?? { text, setText, open, setOpen };
}
