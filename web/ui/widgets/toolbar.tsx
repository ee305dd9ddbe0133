import { Button, cn } from "@heroui/react";
import { ChevronDown, ChevronUp } from "lucide-react";
import { useEffect, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useHotkeys } from "react-hotkeys-hook";
import { CountBadge } from "./CountBadge";
import { DataTableColumn, useTableSort, type DataTableColumnProps } from "./data-table/DataTable";
import { formatShortcut } from "./shortcuts";
import { useIsActiveTab } from "./tab-scope";
import { HintTooltip } from "./tooltip";

export const SMALL_BUTTON_CLASS = "h-7 px-2 text-xs leading-none";

// Ids of the header slots that the layout renders.
export const HEADER_SLOT_ACTION_BUTTONS = "action-buttons";
export const HEADER_SLOT_FILTER = "header-filter";
export const HEADER_SLOT_SEARCH = "header-search";

export function shortcutHint(label: string, shortcut?: string): string {
  return shortcut ? `${label} [${formatShortcut(shortcut)}]` : label;
}

export interface HeaderActionButtonProps {
  label: string;
  icon: ReactNode;
  onPress: () => void;
  keyboardShortcut?: string;
  className?: string;
  "data-testid"?: string;
}

export function HeaderActionButton({ label, icon, onPress, keyboardShortcut, className, "data-testid": testId }: HeaderActionButtonProps) {
  const isActive = useIsActiveTab();
  useHotkeys(keyboardShortcut ?? "", () => onPress(), { enabled: isActive && keyboardShortcut !== undefined, preventDefault: true }, [onPress]);
  return (
    <HintTooltip label={shortcutHint(label, keyboardShortcut)}>
      <Button isIconOnly variant="ghost" size="sm" aria-label={label} onPress={onPress} className={className} data-testid={testId}>
        {icon}
      </Button>
    </HintTooltip>
  );
}

export interface ToolbarCountButtonProps {
  icon: ReactNode;
  label: string;
  count: number;
  color?: "danger" | "warning" | "success";
  onPress: () => void;
  isPending?: boolean;
  className?: string;
}

const TEXT_COLOR = { danger: "text-danger", warning: "text-warning", success: "text-success" } as const;

export function ToolbarCountButton({ icon, label, count, color = "danger", onPress, isPending, className }: ToolbarCountButtonProps) {
  return (
    <HintTooltip label={label}>
      <Button isIconOnly variant="ghost" size="sm" aria-label={label} onPress={onPress} isPending={isPending} className={cn(TEXT_COLOR[color], className)}>
        <CountBadge count={count} color={color} size="sm">
          {icon}
        </CountBadge>
      </Button>
    </HintTooltip>
  );
}

// Renders into a header slot once it exists; null until the first look.
export function useHeaderSlot(id: string): HTMLElement | null | undefined {
  const [slot, setSlot] = useState<HTMLElement | null | undefined>(undefined);
  useEffect(() => setSlot(document.getElementById(id)), [id]);
  return slot;
}

export function HeaderActionsPortal({ children }: { children: ReactNode }) {
  const isActive = useIsActiveTab();
  const slot = useHeaderSlot(HEADER_SLOT_ACTION_BUTTONS);
  if (!isActive || slot === undefined) return null;
  return createPortal(<div className="flex h-full items-center justify-end gap-2">{children}</div>, slot ?? document.body);
}

export type SortableColumnHeaderProps = Omit<DataTableColumnProps, "truncate" | "extraContextMenuItems" | "onContextMenuAction">;

export function nextSortDirection(column: string, current: { column: string; direction: string } | undefined) {
  return current?.column === column && current.direction === "ascending" ? "descending" : "ascending";
}

export function SortableColumnHeader({ children, ...props }: SortableColumnHeaderProps) {
  const sort = useTableSort();
  const current = sort?.sortDescriptor;
  const direction = props.id !== undefined && current?.column === props.id ? current.direction : undefined;
  const Chevron = direction === "descending" ? ChevronDown : ChevronUp;
  const onClick = () => {
    if (!sort?.onSortChange || props.id === undefined) return;
    sort.onSortChange({ column: String(props.id), direction: nextSortDirection(String(props.id), current) });
  };
  return (
    <DataTableColumn {...props} truncate={false}>
      <button
        type="button"
        onClick={onClick}
        className="flex w-full min-w-0 items-center gap-1 border-0 bg-transparent p-0 text-inherit [font:inherit]"
      >
        <span className="min-w-0 truncate">{children}</span>
        <Chevron size={14} aria-hidden className={cn("shrink-0", direction === undefined && "invisible")} />
      </button>
    </DataTableColumn>
  );
}
