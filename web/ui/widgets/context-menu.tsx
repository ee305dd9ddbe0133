import { atom, useAtomValue, useSetAtom } from "jotai";
import { useCallback, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { useModuleOnDemand, usePreloadWhenIdle } from "./menu-on-demand";

export interface ContextMenuItem {
  key: string | number;
  label: string;
  icon?: ReactNode;
  color?: "danger" | "success" | "warning" | "accent";
  checked?: boolean;
  className?: string;
}

export interface ContextMenuState {
  position: { x: number; y: number } | null;
  items: ContextMenuItem[];
  onAction: ((key: string) => void) | null;
  isOpen: boolean;
  openId: number;
  sourceKey: string | null;
}

export const contextMenuAtom = atom<ContextMenuState>({
  position: null,
  items: [],
  onAction: null,
  isOpen: false,
  openId: 0,
  sourceKey: null,
});

export type OpenContextMenu = (
  position: { x: number; y: number },
  items: ContextMenuItem[],
  onAction: ((key: string) => void) | null,
  sourceKey?: string | null,
) => void;

export function useOpenContextMenu(): OpenContextMenu {
  const set = useSetAtom(contextMenuAtom);
  return useCallback(
    (position, items, onAction, sourceKey) =>
      set((prev) => ({ position, items, onAction, isOpen: true, openId: prev.openId + 1, sourceKey: sourceKey ?? null })),
    [set],
  );
}

export function useCloseContextMenu(): () => void {
  const set = useSetAtom(contextMenuAtom);
  return useCallback(
    () => set((prev) => ({ position: null, items: [], onAction: null, isOpen: false, openId: prev.openId, sourceKey: null })),
    [set],
  );
}

export function useContextMenuState(): ContextMenuState {
  return useAtomValue(contextMenuAtom);
}

type ContextMenuEvent = Pick<ReactMouseEvent | MouseEvent, "shiftKey" | "clientX" | "clientY" | "preventDefault" | "stopPropagation">;

export function useContextMenuTrigger() {
  const open = useOpenContextMenu();
  return useCallback(
    (items: ContextMenuItem[], onAction: ((key: string) => void) | null, sourceKey?: string | null) =>
      (event: ContextMenuEvent) => {
        // With Shift held the webview's own menu shows (inspect, copy, ...).
        if (event.shiftKey) return;
        event.preventDefault();
        event.stopPropagation();
        open({ x: event.clientX, y: event.clientY }, items, onAction, sourceKey);
      },
    [open],
  );
}

const loadContextMenuPopup = () => import("./context-menu-popup");

// The one context menu of the window; the layout mounts it once. Its menu
// machinery loads once the window is idle after its first frame, or with the
// first menu opened if that comes sooner.
export function GlobalContextMenu() {
  usePreloadWhenIdle(loadContextMenuPopup);
  const state = useContextMenuState();
  const open = state.isOpen && state.position !== null && state.items.length > 0;
  const ContextMenuPopup = useModuleOnDemand(loadContextMenuPopup, open);
  if (!open || !ContextMenuPopup || state.position === null) return null;
  return <ContextMenuPopup key={state.openId} state={state} position={state.position} />;
}
