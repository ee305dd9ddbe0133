import { Button, cn } from "@heroui/react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { ChevronDown, ChevronRight } from "lucide-react";
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { Tooltip } from "../tooltip";
import { EmptyStateRow, ROW_HEIGHT_PX, TABLE_CELL_CLASS, useTableFrame } from "./DataTable";

export interface ExpandableVirtualBodyProps<T> {
  items: readonly T[];
  itemKey: (item: T) => string;
  /** The item's row and, when it is open, its details row. */
  renderItem: (item: T) => ReactNode;
  emptyState: ReactNode;
}

// Only the items in and near the view are in the DOM; each item is its own
// body so that an open item's details are measured with its row.
export function ExpandableVirtualBody<T>({ items, itemKey, renderItem, emptyState }: ExpandableVirtualBodyProps<T>) {
  const { containerRef, density } = useTableFrame();
  const [scrollElement, setScrollElement] = useState<HTMLDivElement | null>(null);
  // The scroll container attaches its ref after this body's layout effects; picked up once mounted.
  useEffect(() => setScrollElement(containerRef.current), [containerRef]);
  const virtualizer = useVirtualizer({
    count: items.length,
    getScrollElement: () => scrollElement,
    estimateSize: () => ROW_HEIGHT_PX[density],
    getItemKey: (index) => `${index}:${itemKey(items[index]!)}`,
    overscan: 12,
  });
  if (items.length === 0) {
    return (
      <tbody>
        <EmptyStateRow emptyState={emptyState} />
      </tbody>
    );
  }
  const shown = virtualizer.getVirtualItems();
  const before = shown.length > 0 ? shown[0]!.start : 0;
  const after = shown.length > 0 ? virtualizer.getTotalSize() - shown[shown.length - 1]!.end : 0;
  return (
    <>
      {before > 0 && (
        <tbody aria-hidden>
          <tr style={{ height: before }} data-virtual-filler="before" />
        </tbody>
      )}
      {shown.map((virtual) => (
        <tbody key={virtual.key} data-index={virtual.index} ref={virtualizer.measureElement}>
          {renderItem(items[virtual.index]!)}
        </tbody>
      ))}
      {after > 0 && (
        <tbody aria-hidden>
          <tr style={{ height: after }} data-virtual-filler="after" />
        </tbody>
      )}
    </>
  );
}

/** The details row under an open item; brought into view as little as needed when it opens. */
export function ExpandedDetailsRow({ children, "data-testid": testId }: { children: ReactNode; "data-testid"?: string }) {
  const ref = useRef<HTMLTableRowElement | null>(null);
  // The item's body holds its row and these details: the whole body is scrolled to.
  useEffect(() => {
    ref.current?.parentElement?.scrollIntoView({ block: "nearest" });
  }, []);
  return (
    <tr ref={ref} data-testid={testId}>
      <td colSpan={1000} className="border-b border-border/40 bg-default/20 p-0">
        {children}
      </td>
    </tr>
  );
}

function hasTextSelection(): boolean {
  const selection = typeof window !== "undefined" ? window.getSelection() : null;
  return selection !== null && !selection.isCollapsed && selection.toString() !== "";
}

/**
 * Whether a click on a row toggles it: not one on its actions cell
 * (`data-cell="actions"`), nor one that ends a text selection in its path
 * cell (`data-cell="path"`).
 */
export function isRowToggleClick(event: MouseEvent): boolean {
  const target = event.target as Element;
  if (target.closest("[data-cell=actions]")) return false;
  return !(target.closest("[data-cell=path]") && hasTextSelection());
}

/** The last cell of an expandable row: a chevron button that opens or closes it. */
export function ExpandToggleCell({ isOpen, label, onPress, "data-testid": testId }: {
  isOpen: boolean;
  label: string;
  onPress: () => void;
  "data-testid": string;
}) {
  const Chevron = isOpen ? ChevronDown : ChevronRight;
  return (
    <td className={cn(TABLE_CELL_CLASS, "px-1")} data-cell="actions">
      <Button isIconOnly size="sm" variant="ghost" aria-label={label} aria-expanded={isOpen} onPress={onPress} data-testid={testId}>
        <Chevron size={16} aria-hidden />
      </Button>
    </td>
  );
}

const TIME_OF_DAY = new Intl.DateTimeFormat(undefined, { timeStyle: "medium" });
const FULL_DATE_TIME = new Intl.DateTimeFormat(undefined, { dateStyle: "full", timeStyle: "medium" });

function formatMoment(timestamp: string, format: Intl.DateTimeFormat): string {
  const date = new Date(timestamp);
  return Number.isNaN(date.getTime()) ? timestamp : format.format(date);
}

/** The time of day in the system locale, the full date and time as its tooltip; the raw text when it is no date. */
export function TimeOfDay({ timestamp }: { timestamp: string }) {
  return (
    <Tooltip>
      <Tooltip.Trigger className="min-w-0">
        <span className="tabular-nums">{formatMoment(timestamp, TIME_OF_DAY)}</span>
      </Tooltip.Trigger>
      <Tooltip.Content>{formatMoment(timestamp, FULL_DATE_TIME)}</Tooltip.Content>
    </Tooltip>
  );
}
