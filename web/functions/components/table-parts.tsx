import { Button, Chip, Dropdown, Spinner } from "@heroui/react";
import "../../ui/kit-styles.css";
import { ChevronDown, RotateCcw } from "lucide-react";
import type { ReactNode } from "react";
import { SMALL_BUTTON_CLASS } from "../../ui/widgets/toolbar";
import type { BadgeColor } from "../function-kind";

export function Badge({ color = "default", dark = false, children, testId }: { color?: BadgeColor; dark?: boolean; children: ReactNode; testId?: string }) {
  return (
    <Chip size="sm" color={color} variant={dark ? "primary" : "soft"} data-testid={testId}>
      <span className="flex items-center gap-1">{children}</span>
    </Chip>
  );
}

export interface MenuItem<T extends string> {
  id: T;
  label: string;
}

/** A small header menu whose button names the chosen item. */
export function FilterMenu<T extends string>({
  label,
  buttonText,
  items,
  onSelect,
  testId,
}: {
  label: string;
  buttonText: string;
  items: readonly MenuItem<T>[];
  onSelect: (id: T) => void;
  testId: string;
}) {
  return (
    <Dropdown>
      <Dropdown.Trigger aria-label={label} data-testid={testId} className={`${SMALL_BUTTON_CLASS} flex items-center gap-1 rounded-md hover:bg-default`}>
        {buttonText}
        <ChevronDown size={12} aria-hidden />
      </Dropdown.Trigger>
      <Dropdown.Popover className="min-w-[10rem]">
        <Dropdown.Menu aria-label={label} onAction={(key) => onSelect(String(key) as T)}>
          {items.map((item) => (
            <Dropdown.Item key={item.id} id={item.id} textValue={item.label} data-testid={`${testId}-${item.id}`}>
              {item.label}
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}

export function ResetButton({ label, onPress, testId }: { label: string; onPress: () => void; testId: string }) {
  return (
    <Button size="sm" variant="tertiary" className={SMALL_BUTTON_CLASS} onPress={onPress} data-testid={testId}>
      <RotateCcw size={12} aria-hidden />
      {label}
    </Button>
  );
}

/** What an empty table says: loading, the fetch's error, nothing at all, or nothing left by the filters. */
export function TableEmptyState({
  isLoading,
  error,
  hasAny,
  noneText,
  noMatchText,
  loadingText,
}: {
  isLoading: boolean;
  error: unknown;
  hasAny: boolean;
  noneText: string;
  noMatchText: string;
  loadingText: string;
}) {
  let content: ReactNode;
  if (isLoading) {
    content = (
      <span className="flex items-center gap-2">
        <Spinner size="sm" />
        {loadingText}
      </span>
    );
  } else if (error) {
    content = error instanceof Error ? error.message : String(error);
  } else {
    content = hasAny ? noMatchText : noneText;
  }
  return (
    <div className="flex h-32 items-center justify-center text-sm text-muted" data-testid="table-empty-state">
      {content}
    </div>
  );
}
