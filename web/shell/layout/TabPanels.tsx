import { type ReactNode, useEffect, useLayoutEffect, useMemo } from "react";
import { MemoryRouter, useLocation, useNavigate } from "react-router";
import { useAtom } from "jotai";
import { useActiveTabId, useTabIdList, useTabMru } from "../tabs/tab-hooks";
import { getTab, registerTabNavigator, setTabPath, tabOverlayId, workspaceTabs } from "../tabs/tab-store";
import { PageFilterProvider, type TabScope, TabScopeProvider } from "../../ui/widgets/tab-scope";
import { mountedTabIds } from "./mounted-tabs";

function useMountedTabIds(): { ids: string[]; activeId: string } {
  const sortedIds = useTabIdList();
  const mru = useTabMru();
  const activeId = useActiveTabId();
  const ids = useMemo(() => mountedTabIds(sortedIds, mru, activeId), [sortedIds, mru, activeId]);
  return { ids, activeId };
}

/** Keeps the tab's stored path, its navigator and (while active) the page address in step with its router. */
export function TabRouteSync({ tabId, isActive }: { tabId: string; isActive: boolean }) {
  const navigate = useNavigate();
  const location = useLocation();
  const path = location.pathname + location.search;

  useLayoutEffect(() => registerTabNavigator(tabId, (to, options) => void navigate(to, options)), [tabId, navigate]);

  useEffect(() => {
    setTabPath(tabId, path);
  }, [tabId, path]);

  useEffect(() => {
    if (!isActive) return;
    if (window.location.pathname + window.location.search !== path) {
      window.history.replaceState(window.history.state, "", path);
    }
  }, [isActive, path]);

  return null;
}

/** The tab's page filter, for the widgets of its pages; a keystroke in it draws again only them. */
function TabPageFilter({ tabId, children }: { tabId: string; children: ReactNode }) {
  const [text, setText] = useAtom(workspaceTabs.atoms.pageFilterText(tabId));
  const [open, setOpen] = useAtom(workspaceTabs.atoms.pageFilterOpen(tabId));
  const value = useMemo(() => ({ text, setText, open, setOpen }), [text, setText, open, setOpen]);
  return <PageFilterProvider value={value}>{children}</PageFilterProvider>;
}

function TabPanel({ tabId, isActive, children }: { tabId: string; isActive: boolean; children: ReactNode }) {
  const scope = useMemo<TabScope>(() => ({ tabId, isActive, overlayId: tabOverlayId(tabId) }), [tabId, isActive]);
  // The router starts where the tab was stored and owns the location from then on.
  const initialPath = useMemo(() => getTab(tabId)?.path ?? "/", [tabId]);
  return (
    <div
      className="flex min-h-0 flex-1 flex-col overflow-hidden select-none"
      hidden={!isActive}
      inert={!isActive}
      data-tab-panel={tabId}
    >
      <TabScopeProvider value={scope}>
        <TabPageFilter tabId={tabId}>
          <MemoryRouter initialEntries={[initialPath]}>
            <TabRouteSync tabId={tabId} isActive={isActive} />
            {children}
          </MemoryRouter>
        </TabPageFilter>
      </TabScopeProvider>
    </div>
  );
}

/** One panel per mounted tab, each with its own router; only the active one is shown. */
export function TabPanels({ children }: { children: ReactNode }) {
  const { ids, activeId } = useMountedTabIds();
  return (
    <>
      {ids.map((id) => (
        <TabPanel key={id} tabId={id} isActive={id === activeId}>
          {children}
        </TabPanel>
      ))}
    </>
  );
}

/** One overlay layer per mounted tab, where its drawers and popovers render. */
export function TabOverlayLayers() {
  const { ids, activeId } = useMountedTabIds();
  return (
    <>
      {ids.map((id) => (
        <div
          key={id}
          id={tabOverlayId(id)}
          className="pointer-events-none absolute inset-0 z-50 overflow-hidden [transform:translateZ(0)]"
          hidden={id !== activeId}
          inert={id !== activeId}
        />
      ))}
    </>
  );
}
