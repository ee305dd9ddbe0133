import { Button, cn } from "@heroui/react";
import { useEffect, useState, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { useHotkeys } from "react-hotkeys-hook";
import { CountBadge } from "./CountBadge";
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
