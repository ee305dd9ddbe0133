// Pure rules of the data table's column widths and layouts; the component
// applies them to the header cells it measures.
import type { CSSProperties } from "react";

export const MIN_COLUMN_WIDTH = 24;
export const DEFAULT_COLUMN_WIDTH = 160;
export const FIXED_COLUMN_FALLBACK_WIDTH = 56;
export const SPACER_COLUMN_ID = "__spacer__";

export function fixedColumnWidth(px: number): CSSProperties {
  return { width: px, minWidth: px, maxWidth: px };
}

export const SELECTION_COLUMN_WIDTH = fixedColumnWidth(56);

export type ColumnWidths = Record<string, number>;

function positive(value: number | undefined): number | undefined {
  return value !== undefined && Number.isFinite(value) && value > 0 ? value : undefined;
}

export interface ColumnSizeProps {
  id?: string;
  allowsResizing?: boolean;
  width?: number;
  defaultWidth?: number;
  minWidth?: number;
  maxWidth?: number;
  style?: CSSProperties;
}

export interface ColumnSizing {
  style: CSSProperties;
  canResize: boolean;
  minimum: number;
  // Only for columns the user may resize; the layout reads it back from the cell.
  defaultWidth: number | undefined;
}

export function columnSizing(props: ColumnSizeProps, resizableTable: boolean, stored: ColumnWidths): ColumnSizing {
  const width = positive(props.width);
  const defaultWidth = positive(props.defaultWidth);
  const minimum = Math.max(MIN_COLUMN_WIDTH, positive(props.minWidth) ?? 0);
  const maxWidth = positive(props.maxWidth);
  const finish = (style: CSSProperties): CSSProperties => ({
    ...style,
    ...(maxWidth !== undefined ? { maxWidth } : {}),
    ...props.style,
  });
  if (!resizableTable) {
    const px = width ?? defaultWidth;
    return { style: finish(px !== undefined ? fixedColumnWidth(px) : {}), canResize: false, minimum, defaultWidth: undefined };
  }
  const canResize = props.allowsResizing ?? props.id !== undefined;
  if (!canResize) {
    return {
      style: finish(fixedColumnWidth(width ?? defaultWidth ?? FIXED_COLUMN_FALLBACK_WIDTH)),
      canResize: false,
      minimum,
      defaultWidth: undefined,
    };
  }
  const resizableDefault = defaultWidth ?? width ?? DEFAULT_COLUMN_WIDTH;
  const storedWidth = props.id !== undefined ? stored[props.id] : undefined;
  const style = storedWidth !== undefined ? fixedColumnWidth(Math.max(storedWidth, minimum)) : { minWidth: resizableDefault };
  return { style: finish(style), canResize: true, minimum, defaultWidth: resizableDefault };
}

export interface AutomaticColumn {
  id: string;
  defaultWidth: number;
}

export interface TableLayout {
  // Widths for the automatic columns, by id.
  widths: Record<string, number>;
  tableWidth: "max-content" | "100%";
  spacerWidth: number;
}

// Shares the free width among the columns that have no stored width, in
// proportion to their defaults; the spacer takes what is left otherwise.
export function distributeColumnWidths(
  clientWidth: number,
  fixedSum: number,
  automatic: readonly AutomaticColumn[],
  allColumnsSum: number,
): TableLayout {
  if (automatic.length === 0) {
    return { widths: {}, tableWidth: "max-content", spacerWidth: Math.max(0, Math.floor(clientWidth - allColumnsSum)) };
  }
  const available = Math.max(0, Math.floor(clientWidth - fixedSum));
  const defaults = automatic.reduce((sum, c) => sum + c.defaultWidth, 0);
  const widths: Record<string, number> = {};
  if (available <= defaults) {
    for (const c of automatic) widths[c.id] = c.defaultWidth;
    return { widths, tableWidth: "max-content", spacerWidth: 0 };
  }
  let given = 0;
  for (const c of automatic) {
    widths[c.id] = Math.floor((available * c.defaultWidth) / defaults);
    given += widths[c.id];
  }
  // Rounding leaves a few pixels: hand them out widest default first, header order among equals.
  const byDefault = automatic.map((c, i) => ({ c, i })).sort((a, b) => b.c.defaultWidth - a.c.defaultWidth || a.i - b.i);
  for (let k = 0; given < available; k = (k + 1) % byDefault.length, given++) widths[byDefault[k].c.id]++;
  return { widths, tableWidth: "100%", spacerWidth: 0 };
}

// The widths stored by a resize: the first resize of a table freezes every
// resizable column at its measured width.
export function widthsAfterResize(stored: ColumnWidths, measured: ColumnWidths, columnId: string, px: number) {
  const freezes = Object.keys(measured).some((id) => stored[id] === undefined);
  const next = freezes ? { ...stored, ...measured, [columnId]: px } : { ...stored, [columnId]: px };
  return { next, froze: freezes };
}

export interface ColumnLayout {
  order: string[];
  hidden: string[];
}

export function orderColumns(layout: ColumnLayout | undefined, columnIds: readonly string[]): string[] {
  const known = new Set(columnIds);
  const seen = new Set<string>();
  const ordered: string[] = [];
  for (const id of [...(layout?.order ?? []), ...columnIds]) {
    if (known.has(id) && !seen.has(id)) {
      seen.add(id);
      ordered.push(id);
    }
  }
  return ordered;
}

// The new layout after showing or hiding one column, or null when the change
// would hide every column.
export function layoutWithVisibility(
  layout: ColumnLayout | undefined,
  columnIds: readonly string[],
  id: string,
  visible: boolean,
): ColumnLayout | null {
  const order = layout && layout.order.length > 0 ? [...layout.order] : [...columnIds];
  if (!order.includes(id)) order.push(id);
  const hidden = new Set(layout?.hidden ?? []);
  if (visible) hidden.delete(id);
  else hidden.add(id);
  if (!columnIds.some((c) => !hidden.has(c))) return null;
  return { order, hidden: [...hidden] };
}

// The new layout after reordering, or null when the order does not change.
export function layoutWithOrder(layout: ColumnLayout | undefined, columnIds: readonly string[], ids: readonly string[]): ColumnLayout | null {
  const order = orderColumns({ order: [...ids], hidden: [] }, columnIds);
  const current = orderColumns(layout, columnIds);
  if (order.length === current.length && order.every((id, i) => id === current[i])) return null;
  return { order, hidden: [...(layout?.hidden ?? [])] };
}
