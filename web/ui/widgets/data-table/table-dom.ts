// DOM side of the data table's sizing: reading header cells, applying widths,
// measuring content. Kept apart from the component so each step is one call.
import { distributeColumnWidths, MIN_COLUMN_WIDTH, type ColumnWidths } from "./column-sizing";

export function headerCells(table: HTMLTableElement): HTMLTableCellElement[] {
  return Array.from(table.querySelectorAll<HTMLTableCellElement>("thead th[data-app-column-id]"));
}

export function spacerHeaderCell(table: HTMLTableElement): HTMLTableCellElement | null {
  return table.querySelector<HTMLTableCellElement>("thead th[data-app-column-spacer]");
}

export function renderedWidth(el: Element): number {
  return el.getBoundingClientRect().width;
}

export function applyCellWidth(cell: HTMLElement, px: number): void {
  cell.style.width = `${px}px`;
  cell.style.minWidth = `${px}px`;
  cell.style.maxWidth = `${px}px`;
}

export function layoutResizableTable(container: HTMLElement, table: HTMLTableElement, stored: ColumnWidths): void {
  const cells = headerCells(table);
  const automatic: { id: string; defaultWidth: number; cell: HTMLTableCellElement }[] = [];
  let fixedSum = 0;
  let allSum = 0;
  for (const cell of cells) {
    const id = cell.dataset.appColumnId ?? "";
    const defaultWidth = Number(cell.dataset.appColumnDefaultWidth);
    const width = renderedWidth(cell);
    allSum += width;
    if (cell.dataset.appColumnDefaultWidth !== undefined && stored[id] === undefined) {
      automatic.push({ id, defaultWidth, cell });
    } else {
      fixedSum += width;
    }
  }
  const layout = distributeColumnWidths(container.clientWidth, fixedSum, automatic, allSum);
  for (const column of automatic) applyCellWidth(column.cell, layout.widths[column.id]);
  table.style.width = layout.tableWidth;
  const spacer = spacerHeaderCell(table);
  if (spacer) applyCellWidth(spacer, layout.spacerWidth);
}

function columnIdOf(cell: HTMLElement): string | null {
  return cell.dataset.appColumnId ?? cell.getAttribute("data-key") ?? (cell.id || null);
}

const KEEP_INTRINSIC = new Set(["IMG", "VIDEO", "CANVAS", "SVG", "INPUT", "TEXTAREA", "SELECT", "BUTTON"]);

function untruncate(el: HTMLElement): void {
  el.style.maxWidth = "none";
  el.style.overflow = "visible";
  el.style.textOverflow = "clip";
  el.style.whiteSpace = "nowrap";
  el.style.marginLeft = "0";
  el.style.marginRight = "0";
  el.style.minWidth = "max-content";
}

// The width that shows the header and every body cell of a column uncut.
export function autoSizeColumnWidth(container: HTMLElement, columnId: string): number {
  const table = container.querySelector("table");
  const header = table
    ? Array.from(table.querySelectorAll<HTMLTableCellElement>("thead th")).find((th) => columnIdOf(th) === columnId)
    : undefined;
  if (!table || !header) return MIN_COLUMN_WIDTH;
  const position = header.cellIndex;
  const probe = document.createElement("div");
  Object.assign(probe.style, { position: "absolute", left: "-100000px", top: "0", height: "0", overflow: "hidden" });
  container.appendChild(probe);
  let widest = 0;
  const bodyCells = Array.from(table.querySelectorAll("tbody tr")).map((row) => (row as HTMLTableRowElement).cells[position]);
  for (const cell of [header, ...bodyCells]) {
    if (!cell) continue;
    const copy = cell.cloneNode(true) as HTMLElement;
    copy.querySelectorAll('[data-slot="table-column-resizer"]').forEach((handle) => handle.remove());
    untruncate(copy);
    copy.style.width = "max-content";
    copy.style.display = "inline-block";
    copy.querySelectorAll<HTMLElement>("*").forEach((inner) => {
      if (!KEEP_INTRINSIC.has(inner.tagName.toUpperCase())) untruncate(inner);
    });
    probe.appendChild(copy);
    widest = Math.max(widest, Math.ceil(renderedWidth(copy)));
  }
  probe.remove();
  return widest + 1;
}
