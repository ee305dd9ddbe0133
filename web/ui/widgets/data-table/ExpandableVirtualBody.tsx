import { Button, cn } from "@heroui/react";
import { ChevronDown, ChevronRight } from "lucide-react";
import { createContext, Fragment, useContext, useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { Tooltip } from "../tooltip";
import { rowWindow } from "../virtual-window";
import { EmptyStateRow, ROW_HEIGHT_PX, TABLE_CELL_CLASS, useTableFrame } from "./DataTable";
import { useContainerView } from "./DataTableVirtualBody";

export interface ExpandableVirtualBodyProps<T> {
  items: readonly T[];
  itemKey: (item: T) => string;
  /** The key of the one open item, whose details row follows its row; null when none is open. */
  openKey: string | null;
  /** The item's row and, when it is open, its details row (`ExpandedDetailsRow`). */
  renderItem: (item: T) => ReactNode;
  emptyState: ReactNode;
  overscan?: number;
}

// The open item's details row reports its height here.
const DetailsHeightContext = createContext<(height: number) => void>(() => {});

/**
 * A body for long lists of rows of one height where one item at a time may
 * be open with a details row of any height: only the rows in and near the view
 * are in the DOM, worked out from the scroll offset and the open details'
 * measured height, so rows arriving or leaving cost no measuring of the others.
 */
export function ExpandableVirtualBody<T>({ items, itemKey, openKey, renderItem, emptyState, overscan = 12 }: ExpandableVirtualBodyProps<T>) {
  const { density } = useTableFrame();
  const rowHeight = ROW_HEIGHT_PX[density];
  const view = useContainerView();
  const [detailsHeight, setDetailsHeight] = useState(0);
  if (items.length === 0) {
    return (
      <tbody>
        <EmptyStateRow emptyState={emptyState} />
      </tbody>
    );
  }
  const openIndex = openKey === null ? -1 : items.findIndex((item) => itemKey(item) === openKey);
  const { first, end, before, after } = rowWindow(view, rowHeight, items.length, overscan, { index: openIndex, detailsHeight });
  const rows: ReactNode[] = [];
  for (let index = first; index < end; index++) {
    const item = items[index]!;
    rows.push(<Fragment key={itemKey(item)}>{renderItem(item)}</Fragment>);
  }
  return (
    <DetailsHeightContext value={setDetailsHeight}>
      <tbody>
        {before > 0 && <tr aria-hidden style={{ height: before }} data-virtual-filler="before" />}
        {rows}
        {after > 0 && <tr aria-hidden style={{ height: after }} data-virtual-filler="after" />}
      </tbody>
    </DetailsHeightContext>
  );
}

/** The details row under an open item; brought into view as little as needed when it opens. */
export function ExpandedDetailsRow({ children, "data-testid": testId }: { children: ReactNode; "data-testid"?: string }) {
  const ref = useRef<HTMLTableRowElement | null>(null);
  const reportHeight = useContext(DetailsHeightContext);
  useEffect(() => {
    const row = ref.current;
    if (!row) return;
    // The details, then the item's row above them, as little as needed.
    row.scrollIntoView({ block: "nearest" });
    if (row.previousElementSibling instanceof HTMLElement) row.previousElementSibling.scrollIntoView({ block: "nearest" });
    reportHeight(row.getBoundingClientRect().height);
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => reportHeight(row.getBoundingClientRect().height));
    sizes?.observe(row);
    return () => sizes?.disconnect();
  }, [reportHeight]);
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
