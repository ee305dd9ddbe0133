import { createContext, useContext, useState, type ReactNode } from "react";

// What a widget needs to know about the workspace tab it renders in. The
// shell's tab panels provide it; outside any tab the widgets behave as in the
// one active tab, render overlays in place and keep a page filter of their own.
export interface TabScope {
  tabId: string | null;
  isActive: boolean;
  // Element id of the tab's overlay layer, where drawers render.
  overlayId: string | null;
  pageFilter?: PageFilterState;
}

export interface PageFilterState {
  text: string;
  setText: (text: string) => void;
  open: boolean;
  setOpen: (open: boolean) => void;
}

const TabScopeContext = createContext<TabScope>({ tabId: null, isActive: true, overlayId: null });

export function TabScopeProvider({ value, children }: { value: TabScope; children: ReactNode }) {
  return <TabScopeContext value={value}>{children}</TabScopeContext>;
}

export function useTabScope(): TabScope {
  return useContext(TabScopeContext);
}

export function useIsActiveTab(): boolean {
  return useTabScope().isActive;
}

export function usePageFilterState(): PageFilterState {
  const scoped = useTabScope().pageFilter;
  const [text, setText] = useState("");
  const [open, setOpen] = useState(false);
  return scoped ?? { text, setText, open, setOpen };
}
