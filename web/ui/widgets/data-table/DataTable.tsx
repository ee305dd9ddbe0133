import { cn } from "@heroui/react";
import { useAtom } from "jotai";
import {
  createContext,
  useCallback,
  useContext,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type HTMLAttributes,
  type ReactNode,
  type Ref,
  type RefObject,
  type TdHTMLAttributes,
} from "react";
import { useTranslator } from "../../../foundation/i18n";
import { cleanStoredWidths } from "../../../foundation/storage/schemas";
import { useContextMenuTrigger, type ContextMenuItem } from "../context-menu";
import { columnSizing, MIN_COLUMN_WIDTH, widthsAfterResize, type ColumnWidths } from "./column-sizing";
import { appTableColumnWidthsAtom } from "./table-state";
import { applyCellWidth, autoSizeColumnWidth, headerCells, layoutResizableTable, renderedWidth } from "./table-dom";
import { TableTooltip } from "./TableTooltip";

export type Density = "comfortable" | "compact";

const DENSITY_VARS: Record<Density, CSSProperties> = {
  comfortable: { "--app-table-row-min-h": "2.5rem", "--app-table-header-py": "0.75rem", "--app-table-body-py": "0.25rem" } as CSSProperties,
  compact: { "--app-table-row-min-h": "2rem", "--app-table-header-py": "0.5rem", "--app-table-body-py": "0.25rem" } as CSSProperties,
};

// Height of one body row in pixels at each density, for virtualised bodies.
export const ROW_HEIGHT_PX: Record<Density, number> = { comfortable: 40, compact: 32 };

const CELL_BORDERS = "border-b border-r border-border/40 last:border-r-0";
const HEADER_CELL_BASE = `h-[var(--app-table-row-min-h)] ${CELL_BORDERS} bg-transparent align-middle text-xs font-medium leading-none text-left`;
export const TABLE_HEADER_CELL_CLASS = `${HEADER_CELL_BASE} px-2 py-[var(--app-table-header-py)]`;
// A header with a resize handle pads its label instead of itself.
const RESIZABLE_HEADER_CELL_CLASS = `${HEADER_CELL_BASE} relative p-0`;
const BODY_CELL_BASE = `h-[var(--app-table-row-min-h)] py-[var(--app-table-body-py)] ${CELL_BORDERS} text-sm leading-5`;
export const TABLE_CELL_CLASS = `${BODY_CELL_BASE} px-2 whitespace-nowrap max-w-0 overflow-hidden text-ellipsis select-text`;
export const SELECTION_HEADER_CELL_CLASS = `${TABLE_HEADER_CELL_CLASS} px-3`;
// A box and no text: nothing to cut off, so no ellipsis can stand in for a box that does not fit.
export const SELECTION_CELL_CLASS = `${BODY_CELL_BASE} px-3`;
const SPACER_HEADER_CELL_CLASS = `h-[var(--app-table-row-min-h)] border-b border-border/40 p-0`;
const SPACER_CELL_CLASS = `h-[var(--app-table-row-min-h)] border-b border-border/40 p-0`;

export interface SortDescriptor {
  column: string;
  direction: "ascending" | "descending";
}

interface TableSortContextValue {
  sortDescriptor?: SortDescriptor;
  onSortChange?: (descriptor: SortDescriptor) => void;
}

const TableSortContext = createContext<TableSortContextValue | null>(null);

export function useTableSort(): TableSortContextValue | null {
  return useContext(TableSortContext);
}

interface ColumnSizingContextValue {
  tableId: string;
  containerRef: RefObject<HTMLDivElement | null>;
  widths: ColumnWidths;
  syncSpacerWidth: () => void;
  setColumnWidth: (columnId: string, px: number) => void;
  resetColumnWidths: () => void;
  fitColumnToContent: (columnId: string) => void;
}

const ColumnSizingContext = createContext<ColumnSizingContextValue | null>(null);

interface TableFrameContextValue {
  resizable: boolean;
  containerRef: RefObject<HTMLDivElement | null>;
  density: Density;
}

const TableFrameContext = createContext<TableFrameContextValue | null>(null);

export function useTableFrame(): TableFrameContextValue {
  const frame = useContext(TableFrameContext);
  if (!frame) throw new Error("DataTable parts must be rendered inside a DataTable");
  return frame;
}

export interface DataTableProps {
  ariaLabel: string;
  children: ReactNode;
  className?: string;
  scrollContainerRef?: Ref<HTMLDivElement>;
  sortDescriptor?: SortDescriptor;
  onSortChange?: (descriptor: SortDescriptor) => void;
  tableId?: string;
  columnSizing?: "resizable" | "fixed";
  density?: Density;
}

function assignRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (typeof ref === "function") ref(value);
  else if (ref) (ref as RefObject<T | null>).current = value;
}

const FRAME_CLASS = "flex h-full w-full flex-col bg-surface";

export function DataTable({
  ariaLabel,
  children,
  className,
  scrollContainerRef,
  sortDescriptor,
  onSortChange,
  tableId,
  columnSizing: sizingMode,
  density = "comfortable",
}: DataTableProps) {
  const resizable = sizingMode === "resizable" || (sizingMode !== "fixed" && tableId !== undefined);
  const containerRef = useRef<HTMLDivElement | null>(null);
  const tableRef = useRef<HTMLTableElement | null>(null);
  const [allWidths, setAllWidths] = useAtom(appTableColumnWidthsAtom);
  const storedWidths = useMemo(
    () => (tableId !== undefined ? cleanStoredWidths(allWidths[tableId]) : {}),
    [allWidths, tableId],
  );
  // The table's own copy is updated before the store, so a layout pass never sees stale widths.
  const widthsRef = useRef(storedWidths);
  widthsRef.current = storedWidths;

  const syncSpacerWidth = useCallback(() => {
    if (!resizable || !containerRef.current || !tableRef.current) return;
    layoutResizableTable(containerRef.current, tableRef.current, widthsRef.current);
  }, [resizable]);

  const setColumnWidth = useCallback(
    (columnId: string, px: number) => {
      const table = tableRef.current;
      if (tableId === undefined || !table) return;
      const measured: ColumnWidths = {};
      for (const cell of headerCells(table)) {
        if (cell.dataset.appColumnDefaultWidth !== undefined) {
          measured[cell.dataset.appColumnId ?? ""] = Math.round(renderedWidth(cell));
        }
      }
      const { next, froze } = widthsAfterResize(widthsRef.current, measured, columnId, px);
      for (const cell of headerCells(table)) {
        const width = next[cell.dataset.appColumnId ?? ""];
        if (width !== undefined) applyCellWidth(cell, width);
      }
      if (froze) table.style.width = "max-content";
      widthsRef.current = next;
      setAllWidths((prev) => ({ ...prev, [tableId]: next }));
    },
    [tableId, setAllWidths],
  );

  const resetColumnWidths = useCallback(() => {
    if (tableId === undefined) return;
    widthsRef.current = {};
    // Clear what earlier resizes wrote on the cells; the next layout sets the shares again.
    if (tableRef.current) for (const cell of headerCells(tableRef.current)) cell.style.removeProperty("max-width");
    setAllWidths((prev) => {
      const next = { ...prev };
      delete next[tableId];
      return next;
    });
  }, [tableId, setAllWidths]);

  const fitColumnToContent = useCallback(
    (columnId: string) => {
      const container = containerRef.current;
      const table = tableRef.current;
      if (!container || !table) return;
      const cell = headerCells(table).find((c) => c.dataset.appColumnId === columnId);
      const minimum = cell ? Math.max(MIN_COLUMN_WIDTH, Number(cell.dataset.appColumnMinWidth) || 0) : MIN_COLUMN_WIDTH;
      const width = Math.max(autoSizeColumnWidth(container, columnId), minimum);
      if (cell) applyCellWidth(cell, width);
      setColumnWidth(columnId, width);
      syncSpacerWidth();
    },
    [setColumnWidth, syncSpacerWidth],
  );

  useLayoutEffect(() => {
    if (!resizable) return;
    syncSpacerWidth();
    const container = containerRef.current;
    const headerRow = tableRef.current?.querySelector("thead tr");
    if (typeof ResizeObserver === "undefined" || !container) return;
    const sizes = new ResizeObserver(() => syncSpacerWidth());
    sizes.observe(container);
    const children = new MutationObserver(() => syncSpacerWidth());
    if (headerRow) children.observe(headerRow, { childList: true });
    return () => {
      sizes.disconnect();
      children.disconnect();
    };
  }, [resizable, syncSpacerWidth, storedWidths]);

  const sizingValue = useMemo<ColumnSizingContextValue | null>(
    () =>
      resizable && tableId !== undefined
        ? { tableId, containerRef, widths: storedWidths, syncSpacerWidth, setColumnWidth, resetColumnWidths, fitColumnToContent }
        : null,
    [resizable, tableId, storedWidths, syncSpacerWidth, setColumnWidth, resetColumnWidths, fitColumnToContent],
  );
  const sortValue = useMemo(
    () => (sortDescriptor !== undefined || onSortChange !== undefined ? { sortDescriptor, onSortChange } : null),
    [sortDescriptor, onSortChange],
  );
  const frameValue = useMemo(() => ({ resizable, containerRef, density }), [resizable, density]);

  return (
    <div className={className ? cn(FRAME_CLASS, className) : FRAME_CLASS} style={DENSITY_VARS[density]}>
      <TableFrameContext value={frameValue}>
        <ColumnSizingContext value={sizingValue}>
          <TableSortContext value={sortValue}>
            <div
              ref={(el) => {
                containerRef.current = el;
                assignRef(scrollContainerRef, el);
              }}
              className={resizable ? "relative min-h-0 w-full flex-1 overflow-auto" : "relative min-h-0 flex-1 overflow-auto"}
            >
              {/* Clips what hangs below the table's bottom margin (the rows a virtualised body keeps out of sight), which its own box leaves out. */}
              <div className="flow-root overflow-y-clip">
                <table
                  ref={tableRef}
                  aria-label={ariaLabel}
                  data-slot="table-content"
                  className={resizable ? "w-full table-fixed border-collapse" : "w-full border-collapse"}
                >
                  {children}
                </table>
              </div>
            </div>
            <TableTooltip containerRef={containerRef} />
          </TableSortContext>
        </ColumnSizingContext>
      </TableFrameContext>
    </div>
  );
}

const HEAD_CLASS = "sticky top-0 z-10 bg-surface";

export function DataTableHeader({ children, className }: { children: ReactNode; className?: string }) {
  const { resizable } = useTableFrame();
  const sizing = useContext(ColumnSizingContext);
  return (
    <thead className={className ? cn(HEAD_CLASS, className) : HEAD_CLASS}>
      <tr>
        {children}
        {resizable && (
          <th
            aria-hidden
            data-app-column-spacer=""
            className={SPACER_HEADER_CELL_CLASS}
            ref={(el) => {
              if (el) sizing?.syncSpacerWidth();
            }}
          />
        )}
      </tr>
    </thead>
  );
}

// One cell across every column, holding what the page shows for an empty list. Spanning more
// columns than the table has widens its grid, which lays out every other row afresh: a body that
// keeps rows laid out names the table's columns.
export function EmptyStateRow({ emptyState, columns = 1000 }: { emptyState?: ReactNode; columns?: number }) {
  return (
    <tr>
      <td colSpan={columns} className="border-0 p-0">
        {emptyState}
      </td>
    </tr>
  );
}

export function DataTableBody({ children, emptyState, className }: { children?: ReactNode; emptyState?: ReactNode; className?: string }) {
  const hasRows = Array.isArray(children) ? children.some((c) => c !== null && c !== undefined && c !== false) : children != null && children !== false;
  return (
    <tbody className={className}>
      {hasRows ? children : <EmptyStateRow emptyState={emptyState} />}
    </tbody>
  );
}

export interface DataTableRowProps extends HTMLAttributes<HTMLTableRowElement> {
  id?: string;
  withSpacer?: boolean;
}

// Set by a virtualised body around a row it keeps, out of sight, for a later row instead of unmounting it.
export const SpareRowContext = createContext(false);

export function DataTableRow({ withSpacer = true, className, children, onClick, ...rest }: DataTableRowProps) {
  const { resizable } = useTableFrame();
  const spare = useContext(SpareRowContext);
  const spacer = resizable && withSpacer && <td aria-hidden className={SPACER_CELL_CLASS} />;
  // A plain join: a row's own classes never contend with these two, and rows are drawn by the hundred.
  const classes = `outline-none${onClick ? " cursor-pointer" : ""}${className ? ` ${className}` : ""}`;
  // A spare row keeps its cells and looks but none of its item's marks or handlers, so nothing finds
  // or acts on it; the body clips it away, still styled and laid out, ready to show the next item.
  if (spare) {
    return (
      <tr aria-hidden data-spare-row="" className={classes}>
        {children}
        {spacer}
      </tr>
    );
  }
  return (
    <tr {...rest} onClick={onClick} className={classes}>
      {children}
      {spacer}
    </tr>
  );
}

export function DataTableCell(props: TdHTMLAttributes<HTMLTableCellElement>) {
  return <td {...props} />;
}

export interface DataTableColumnProps {
  id?: string;
  children?: ReactNode;
  className?: string;
  allowsResizing?: boolean;
  width?: number;
  defaultWidth?: number;
  minWidth?: number;
  maxWidth?: number;
  truncate?: boolean;
  style?: CSSProperties;
  extraContextMenuItems?: ContextMenuItem[];
  onContextMenuAction?: (key: string) => void;
  "aria-label"?: string;
}

export function DataTableColumn(props: DataTableColumnProps) {
  const { id, children, className, truncate = true, extraContextMenuItems, onContextMenuAction } = props;
  const { resizable } = useTableFrame();
  const sizingContext = useContext(ColumnSizingContext);
  const t = useTranslator();
  const menuTrigger = useContextMenuTrigger();
  const sizing = columnSizing(props, resizable, sizingContext?.widths ?? {});
  const cellRef = useRef<HTMLTableCellElement | null>(null);
  const content = truncate ? <div className="min-w-0 truncate">{children}</div> : children;

  const onContextMenu =
    sizingContext !== null
      ? menuTrigger(
          [{ key: "reset-column-widths", label: t("common.resetColumnWidths") }, ...(extraContextMenuItems ?? [])],
          (key) => (key === "reset-column-widths" ? sizingContext.resetColumnWidths() : onContextMenuAction?.(key)),
          `app-table:${sizingContext.tableId}`,
        )
      : undefined;

  const withHandle = resizable && sizing.canResize;
  return (
    <th
      ref={cellRef}
      aria-label={props["aria-label"]}
      data-app-column-id={resizable ? id : undefined}
      data-app-column-min-width={resizable ? sizing.minimum : undefined}
      data-app-column-default-width={withHandle ? sizing.defaultWidth : undefined}
      style={sizing.style}
      onContextMenu={onContextMenu}
      className={className ? cn(TABLE_HEADER_CELL_CLASS, withHandle && "relative p-0", className) : withHandle ? RESIZABLE_HEADER_CELL_CLASS : TABLE_HEADER_CELL_CLASS}
    >
      {withHandle ? (
        <>
          <div className="px-2 py-[var(--app-table-header-py)]">{content}</div>
          {sizingContext && id !== undefined && (
            <ColumnResizer columnId={id} minimum={sizing.minimum} cellRef={cellRef} sizing={sizingContext} />
          )}
        </>
      ) : (
        content
      )}
    </th>
  );
}

function ColumnResizer({
  columnId,
  minimum,
  cellRef,
  sizing,
}: {
  columnId: string;
  minimum: number;
  cellRef: RefObject<HTMLTableCellElement | null>;
  sizing: ColumnSizingContextValue;
}) {
  const [dragging, setDragging] = useState(false);
  const stop = (event: { preventDefault(): void; stopPropagation(): void }) => {
    // A press on the handle must never reach the header's sort button.
    event.preventDefault();
    event.stopPropagation();
  };
  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    stop(event);
    const cell = cellRef.current;
    if (!cell) return;
    const startX = event.clientX;
    const startWidth = renderedWidth(cell);
    const body = document.body.style;
    const saved = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
    setDragging(true);
    sizing.setColumnWidth(columnId, Math.round(startWidth));
    let width = Math.round(startWidth);
    const onMove = (e: PointerEvent) => {
      width = Math.max(minimum, Math.round(startWidth + e.clientX - startX));
      applyCellWidth(cell, width);
      sizing.syncSpacerWidth();
    };
    const onEnd = () => {
      window.removeEventListener("pointermove", onMove);
      window.removeEventListener("pointerup", onEnd);
      window.removeEventListener("pointercancel", onEnd);
      body.cursor = saved.cursor;
      body.userSelect = saved.userSelect;
      setDragging(false);
      applyCellWidth(cell, width);
      sizing.setColumnWidth(columnId, width);
      sizing.syncSpacerWidth();
    };
    window.addEventListener("pointermove", onMove);
    window.addEventListener("pointerup", onEnd);
    window.addEventListener("pointercancel", onEnd);
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      data-slot="table-column-resizer"
      data-testid={`column-resizer-${columnId}`}
      className="group absolute top-0 -right-1.5 z-10 flex h-full w-3 cursor-col-resize justify-center"
      onPointerDown={onPointerDown}
      onMouseDown={stop}
      onClick={stop}
      onDoubleClick={(event) => {
        stop(event);
        sizing.fitColumnToContent(columnId);
      }}
    >
      <div className={dragging ? "h-full w-0.5 bg-accent" : "h-full w-px bg-border group-hover:w-0.5 group-hover:bg-accent"} />
    </div>
  );
}
