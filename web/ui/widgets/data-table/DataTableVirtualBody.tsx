import { useEffect, useLayoutEffect, useRef, useState, type FocusEvent, type ReactNode, type RefObject } from "react";
import { rowWindow, useScrollView, type ScrollView, type ScrollViewOptions } from "../virtual-window";
import { EmptyStateRow, ROW_HEIGHT_PX, SpareRowContext, useTableFrame } from "./DataTable";

export interface DataTableVirtualBodyProps {
  count: number;
  // Renders one `DataTableRow` of the given index, without a key of its own.
  renderRow: (index: number) => ReactNode;
  /** What the row at an index shows (its item's id); a row keeps its elements while it shows the same item. */
  rowKey?: (index: number) => string;
  /** What the row at an index shows, where rows stand in place (no `rowKey`): tells another list from the same. */
  itemKey?: (index: number) => string;
  rowHeight?: number;
  overscan?: number;
  emptyState?: ReactNode;
  className?: string;
}

// The scroll container of the table around a body, followed as a list's window needs it.
export function useContainerView(options?: ScrollViewOptions): ScrollView {
  const { containerRef } = useTableFrame();
  return useScrollView(containerRef, options);
}

/**
 * The rows' elements are recycled: each row of the window is drawn into a slot
 * (its React key). A row showing the same item as before keeps its slot; a row
 * coming into view takes a slot that a row leaving it freed, so a scroll or a
 * new list updates elements in place instead of building rows again. Answers
 * each row's slot, the slots now showing another item, and the freed slots no
 * row took (`spare`, by the key they last showed).
 */
export function assignRowSlots(previous: ReadonlyMap<string, number>, keys: readonly string[]) {
  const slots = new Array<number>(keys.length).fill(-1);
  const taken = new Set<number>();
  keys.forEach((key, i) => {
    const slot = previous.get(key);
    if (slot !== undefined && !taken.has(slot)) {
      slots[i] = slot;
      taken.add(slot);
    }
  });
  // Freed slots are handed out in the order their rows stood, so rows that all
  // change keep their elements where they are instead of being moved around.
  const freed = [...previous].filter(([, slot]) => !taken.has(slot));
  const handedOver = new Set<number>();
  let unused = 0;
  for (let i = 0, f = 0; i < keys.length; i++) {
    if (slots[i] !== -1) continue;
    if (f < freed.length) {
      slots[i] = freed[f++][1];
      handedOver.add(slots[i]);
    } else {
      while (taken.has(unused)) unused++;
      slots[i] = unused;
    }
    taken.add(slots[i]);
  }
  const spare = new Map(freed.filter(([, slot]) => !handedOver.has(slot)));
  return { slots, next: new Map(keys.map((key, i) => [key, slots[i]])), handedOver, spare };
}

// Spare rows stay styled and laid out, right after the rows drawn, where the view never reaches: in
// the room of the filler below them, which gives it up, and what it cannot take hangs below the
// table's bottom margin, where the frame around the table clips it away. So no row moves when it
// is put aside or taken back, and one taken back for the next list only changes what it shows: a
// row brought back from `display: none`, or moved, is styled and laid out afresh, which costs as
// much as building it. A row put aside counts as one row height until its observer reads its
// own, before the next frame is painted: the layout is right from the render that puts it aside,
// for anything that reads it before that frame (a hit test, a scroll height), not only once the
// observer has run. `fillerBelow` is the filler's own height, as drawn.
function useSpareRowsClipped(body: RefObject<HTMLTableSectionElement | null>, fillerBelow: number, rowHeight: number) {
  const heights = useRef(new Map<Element, number>());
  const observer = useRef<ResizeObserver | null>(null);
  const filler = useRef(fillerBelow);
  filler.current = fillerBelow;
  const clip = useRef(() => {
    const table = body.current?.parentElement;
    if (!table) return;
    let spare = 0;
    for (const height of heights.current.values()) spare += height;
    const taken = Math.min(spare, filler.current);
    const after = body.current?.querySelector<HTMLElement>(':scope > [data-virtual-filler="after"]');
    const room = `${filler.current - taken}px`;
    if (after && after.style.height !== room) after.style.height = room;
    const hanging = spare > taken ? `${taken - spare}px` : "";
    if (table.style.marginBottom !== hanging) table.style.marginBottom = hanging;
  });
  useLayoutEffect(() => {
    if (!body.current || typeof ResizeObserver === "undefined") return;
    observer.current ??= new ResizeObserver((entries) => {
      for (const entry of entries) {
        if (heights.current.has(entry.target)) heights.current.set(entry.target, entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect.height);
      }
      clip.current();
    });
    const spare = new Set(body.current.querySelectorAll(":scope > tr[data-spare-row]"));
    for (const row of heights.current.keys()) {
      if (spare.has(row)) continue;
      heights.current.delete(row);
      observer.current.unobserve(row);
    }
    for (const row of spare) {
      if (heights.current.has(row)) continue;
      heights.current.set(row, rowHeight);
      observer.current.observe(row);
    }
    clip.current();
  });
  useEffect(() => {
    const spare = heights.current;
    return () => {
      observer.current?.disconnect();
      spare.clear();
    };
  }, []);
}

// Focus never rests in a spare row: tabbing into one lets go.
function leaveSpareRow(event: FocusEvent) {
  if (event.target instanceof HTMLElement && event.target.closest("tr[data-spare-row]")) event.target.blur();
}

function RowSlot({ spare, children }: { spare: boolean; children: ReactNode }) {
  return <SpareRowContext value={spare}>{children}</SpareRowContext>;
}

// A body for long lists of rows of one height: only the rows in and near the
// view are in the DOM (while the view leaps, only those in it); two filler rows
// keep the scroll height of the whole list. The window is worked out from the
// scroll offset alone, so its cost does not grow with the length of the list.
// Rows no longer needed when the list shrinks stay mounted, out of sight, with
// what they last showed, and are the first taken when it grows again: a search
// that empties the table and then fills it updates rows instead of building them.
export function DataTableVirtualBody({ count, renderRow, rowKey, itemKey, rowHeight, overscan = 10, emptyState, className }: DataTableVirtualBodyProps) {
  const { density } = useTableFrame();
  const height = rowHeight ?? ROW_HEIGHT_PX[density];
  const view = useContainerView({ tellLeaps: true });
  const margin = view.leaping ? 0 : overscan;
  const body = useRef<HTMLTableSectionElement | null>(null);
  const empty = count === 0;
  const shownRows = rowWindow(view, height, count, margin);
  const first = shownRows.first;
  const lastInView = shownRows.endOfView - 1;
  const wanted = shownRows.end - 1;
  // While the view stays where it was, rows beyond it that the table did not show before (a
  // first paint, a list that grows) wait for the next frame, so the rows in view are painted first.
  // So do all rows beyond it when the view's last row shows an item no row showed before (another
  // search): every row of the window changes then, and those out of sight can change a frame later.
  const before = useRef({ rows: 0, top: view.top, margin });
  const growing = useRef(false);
  const [, growToWindow] = useState(0);
  // The keys of shown and spare rows to their slots, and what each slot last drew.
  const slotOf = useRef<ReadonlyMap<string, number>>(new Map());
  const viewStayed = before.current.top === view.top && before.current.margin === margin;
  // The items the rows showed last time, where rows stand in place.
  const itemsDrawn = useRef<ReadonlySet<string>>(new Set());
  const itemsChanged =
    before.current.rows > 0 &&
    lastInView >= 0 &&
    (rowKey ? !slotOf.current.has(rowKey(lastInView)) : itemKey !== undefined && !itemsDrawn.current.has(itemKey(lastInView)));
  const last =
    growing.current || !viewStayed ? wanted : itemsChanged ? lastInView : Math.min(wanted, Math.max(lastInView, first + before.current.rows - 1));
  const drawnIn = useRef<ReadonlyMap<number, ReactNode>>(new Map());
  const keys: string[] = [];
  for (let index = first; index <= last; index++) keys.push(rowKey ? rowKey(index) : String(index));
  const { slots, next, handedOver, spare } = assignRowSlots(slotOf.current, keys);
  // Spare rows wait for a list that grows back into the window. While the view scrolls through a
  // longer list they would only move along below the rows drawn, laid out and painted again each
  // frame: they are let go. They stay while the view leaps (the rows around it come back once it
  // holds still), and when it moved to the list's end: a list that shrank under the view puts it
  // there, and the next keystroke may grow the list again.
  if (!viewStayed && !view.leaping && lastInView < count - 1) spare.clear();
  const drawn = new Map<number, ReactNode>();
  const rows: ReactNode[] = [];
  if (empty) rows.push(<EmptyStateRow key="empty" emptyState={emptyState} columns={body.current?.parentElement?.querySelector("thead tr")?.childElementCount || undefined} />);
  else if (first > 0) rows.push(<tr key="before" aria-hidden style={{ height: first * height }} data-virtual-filler="before" />);
  for (let index = first; index <= last; index++) {
    const slot = slots[index - first];
    const row = renderRow(index);
    drawn.set(slot, row);
    rows.push(
      <RowSlot key={slot} spare={false}>
        {row}
      </RowSlot>,
    );
  }
  for (const [key, slot] of spare) {
    const row = drawnIn.current.get(slot);
    if (row === undefined) {
      spare.delete(key);
      continue;
    }
    drawn.set(slot, row);
    rows.push(
      <RowSlot key={slot} spare>
        {row}
      </RowSlot>,
    );
  }
  const fillerBelow = empty ? 0 : (count - 1 - last) * height;
  if (fillerBelow > 0) rows.push(<tr key="after" aria-hidden style={{ height: fillerBelow }} data-virtual-filler="after" />);
  useSpareRowsClipped(body, fillerBelow, height);
  // Focus stays with its item: a focused element whose row now shows another item, or is spare, lets go.
  useLayoutEffect(() => {
    // A spare row goes by its slot, not its item: it shows nothing, so the next rows take spare rows
    // in the order they stand, and none is moved to go on showing its item elsewhere.
    slotOf.current = new Map([...next, ...[...spare.values()].map((slot): [string, number] => [`\u0000${slot}`, slot])]);
    drawnIn.current = drawn;
    if (itemKey && !rowKey) itemsDrawn.current = new Set(Array.from({ length: last - first + 1 }, (_, i) => itemKey(first + i)));
    before.current = { rows: last - first + 1, top: view.top, margin };
    growing.current = false;
    const active = document.activeElement;
    if (!(active instanceof HTMLElement) || !body.current?.contains(active)) return;
    const row = active.closest("tr");
    const spareRow = (r: Element) => r.hasAttribute("data-spare-row");
    const shown = [...body.current.children].filter((r) => !r.hasAttribute("data-virtual-filler") && !spareRow(r));
    const position = row ? shown.indexOf(row) : -1;
    if ((row && spareRow(row)) || (position >= 0 && handedOver.has(slots[position]))) active.blur();
  });
  const cut = last < wanted;
  useEffect(() => {
    if (!cut) return;
    const frame = requestAnimationFrame(() => {
      growing.current = true;
      growToWindow((n) => n + 1);
    });
    return () => cancelAnimationFrame(frame);
  }, [cut, first, wanted]);
  return (
    <tbody ref={body} className={className} onFocus={leaveSpareRow}>
      {rows}
    </tbody>
  );
}
