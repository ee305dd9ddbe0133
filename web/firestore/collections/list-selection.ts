// The multiple selection of the collection and document lists: plain clicks
// open, Ctrl/Cmd-clicks toggle, Shift-clicks add a range, and the row whose
// context menu is open is marked while it is neither current nor selected.
import { cn } from "@heroui/react";
import { useCallback, useEffect, useState, type MouseEvent } from "react";
import { useCloseContextMenu, useContextMenuState } from "../../ui/widgets/context-menu";
import { selectRange } from "../../ui/widgets/selection";

export interface ListSelection {
  selected: ReadonlySet<string>;
  anchor: string | null;
}

export type ClickModifiers = Pick<MouseEvent, "shiftKey" | "ctrlKey" | "metaKey">;

export interface ClickOutcome {
  selection: ListSelection;
  /** Whether the click's own default action is prevented. */
  prevent: boolean;
  closeMenu: boolean;
  navigate: boolean;
}

/** What one click on an id does to the selection, given the list, the current id and whether this list's menu is open. */
export function clickSelection(
  state: ListSelection,
  id: string,
  event: ClickModifiers,
  itemIds: readonly string[],
  activeId: string | null,
  menuOpenHere: boolean,
): ClickOutcome {
  if (event.shiftKey && state.anchor !== null) {
    const range = itemIds.includes(state.anchor) && itemIds.includes(id) ? selectRange(state.selected, itemIds, state.anchor, id) : state.selected;
    return { selection: { selected: range, anchor: state.anchor }, prevent: true, closeMenu: false, navigate: false };
  }
  if (event.ctrlKey || event.metaKey) {
    const wasEmpty = state.selected.size === 0;
    const next = new Set(state.selected);
    if (wasEmpty && activeId !== null) next.add(activeId);
    if (!(wasEmpty && id === activeId)) {
      if (next.has(id)) next.delete(id);
      else next.add(id);
    }
    return { selection: { selected: next, anchor: id }, prevent: true, closeMenu: false, navigate: false };
  }
  if (state.selected.has(id) && menuOpenHere) {
    return { selection: { selected: state.selected, anchor: id }, prevent: false, closeMenu: true, navigate: false };
  }
  return { selection: { selected: new Set(), anchor: id }, prevent: false, closeMenu: true, navigate: true };
}

export interface ItemSelectionState {
  isCurrent: boolean;
  isMultiSelected: boolean;
  isFocusedWithinMultiSelection: boolean;
  isContextMenuTarget: boolean;
}

export function listRowSelectionClasses(state: ItemSelectionState, base?: string): string {
  return cn(base, rowStateClass(state)) ?? "";
}

function rowStateClass(state: ItemSelectionState): string {
  if (state.isCurrent && !state.isMultiSelected) return "rounded-none bg-accent text-accent-foreground";
  if (state.isFocusedWithinMultiSelection) return "bg-accent/15 ring-1 ring-accent/60 ring-inset";
  if (state.isMultiSelected) return "bg-accent/20";
  if (state.isContextMenuTarget) return "bg-default ring-1 ring-border/70 ring-inset";
  return "hover:bg-default/60";
}

export interface ListMultiSelectOptions {
  /** The ids in list order; a function when the list is long and only a range click needs them all. */
  itemIds: readonly string[] | (() => readonly string[]);
  activeId: string | null;
  resetKey: string;
  contextMenuSourceKey: string;
  onNavigate: (id: string) => void;
}

export function useListMultiSelect({ itemIds, activeId, resetKey, contextMenuSourceKey, onNavigate }: ListMultiSelectOptions) {
  const [selection, setSelection] = useState<ListSelection>({ selected: new Set(), anchor: null });
  const [target, setTarget] = useState<string | null>(null);
  const menu = useContextMenuState();
  const closeMenu = useCloseContextMenu();

  useEffect(() => {
    setSelection({ selected: new Set(), anchor: null });
    setTarget(null);
  }, [resetKey]);
  const menuHere = menu.isOpen && menu.sourceKey === contextMenuSourceKey;
  useEffect(() => {
    if (!menuHere) setTarget(null);
  }, [menuHere]);

  const handleItemClick = useCallback(
    (id: string, event: MouseEvent) => {
      setTarget(null);
      const ids = typeof itemIds === "function" ? (event.shiftKey ? itemIds() : []) : itemIds;
      const outcome = clickSelection(selection, id, event, ids, activeId, menuHere);
      if (outcome.prevent) event.preventDefault();
      if (outcome.closeMenu) closeMenu();
      setSelection(outcome.selection);
      if (outcome.navigate) onNavigate(id);
    },
    [selection, itemIds, activeId, menuHere, closeMenu, onNavigate],
  );

  const getItemSelectionState = (id: string): ItemSelectionState => {
    const isCurrent = id === activeId;
    const isMultiSelected = selection.selected.has(id);
    return {
      isCurrent,
      isMultiSelected,
      isFocusedWithinMultiSelection: isCurrent && isMultiSelected && selection.selected.size > 1,
      isContextMenuTarget: target === id && !isCurrent && !isMultiSelected,
    };
  };
  const getBulkTargets = (id: string) => (selection.selected.has(id) ? [...selection.selected] : [id]);
  const isBulkSelectionContext = (id: string) => selection.selected.has(id) && selection.selected.size > 1;
  const wrapContextMenuHandler =
    (id: string, handler: (event: MouseEvent) => void) =>
    (event: MouseEvent): void => {
      if (event.shiftKey) setTarget(null);
      else {
        setTarget(id);
        (document.activeElement as HTMLElement | null)?.blur?.();
      }
      handler(event);
    };

  return { selectedIds: selection.selected, handleItemClick, getItemSelectionState, getBulkTargets, isBulkSelectionContext, wrapContextMenuHandler };
}
