import { cn, Dropdown } from "@heroui/react";
import { atom, useAtomValue, useSetAtom } from "jotai";
import { Check } from "lucide-react";
import { useCallback, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";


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

const COLOR_CLASS: Record<NonNullable<ContextMenuItem["color"]>, string> = {
  danger: "text-danger",
  success: "text-success",
  warning: "text-warning",
  accent: "text-accent",
};

// The one context menu of the window; the layout mounts it once.
export function GlobalContextMenu() {
  const state = useContextMenuState();
  const close = useCloseContextMenu();
  const t = useTranslator();
  if (!state.isOpen || state.position === null || state.items.length === 0) return null;
  const { onAction } = state;
  return (
    <Dropdown key={state.openId} isOpen onOpenChange={(isOpen) => !isOpen && close()}>
      <Dropdown.Trigger
        aria-hidden
        excludeFromTabOrder
        data-testid="context-menu-anchor"
        style={{
          position: "fixed",
          left: state.position.x,
          top: state.position.y,
          width: 1,
          height: 1,
          padding: 0,
          border: 0,
          opacity: 0,
          pointerEvents: "none",
          zIndex: 9999,
        }}
      />
      <Dropdown.Popover placement="bottom start">
        <Dropdown.Menu
          aria-label={t("aria.contextMenu")}
          onAction={(key) => {
            onAction?.(String(key));
            close();
          }}
        >
          {state.items.map((item) => (
            <Dropdown.Item
              key={String(item.key)}
              id={String(item.key)}
              textValue={item.label}
              className={cn(item.color && COLOR_CLASS[item.color], item.className)}
            >
              {item.icon}
              <span className="min-w-0 flex-1 truncate">{item.label}</span>
              {item.checked && <Check size={16} aria-hidden />}
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}
