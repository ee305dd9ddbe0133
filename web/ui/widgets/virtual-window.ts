// The window of a long list of rows of one height: which rows stand in and near the view of its
// scroll container. Where a row stands is its index times the height (plus the details of the one
// open item, in an expandable table), so the window follows from the scroll offset alone, with
// nothing made or measured per row: a query that changes the list's length costs the same at ten
// rows as at 100,000. The virtualiser's own measurements would not: it builds an entry for every
// row whenever the length changes (4 ms at 90,000 rows). Its container observers are used as they are.
import { observeElementOffset, observeElementRect, type Virtualizer } from "@tanstack/react-virtual";
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { flushSync } from "react-dom";

export interface ScrollView {
  /** The scroll offset. */
  top: number;
  /** The height of the scroll container's view. */
  height: number;
  /**
   * The view has just moved by more than its own height (a dragged scrollbar, a long fling):
   * rows drawn beyond its edges would be gone before they are seen. Clears once it holds still.
   * Only told when asked for (`tellLeaps`).
   */
  leaping: boolean;
}

// How long the view holds still before a leap counts as over.
export const LEAP_SETTLE_MS = 120;

export interface ScrollViewOptions {
  /** A scroll draws its rows before the frame that shows it, instead of in the next task. */
  drawScrollsAtOnce?: boolean;
  /** Tell a leap from a scroll (`ScrollView.leaping`). */
  tellLeaps?: boolean;
}

/**
 * The scroll offset and view height of the element in `scrollRef`, followed while it scrolls and
 * resizes. The element may come and go (an empty state in its place): each new one is followed,
 * from its top. It is picked up in the render that puts it in the page, or, where its ref is
 * attached after this hook's layout effects run (a container drawn by an ancestor), once that
 * render is done. Until one is known the window's height stands in for the view, so the first
 * render already draws the rows in view.
 */
export function useScrollView(scrollRef: RefObject<HTMLElement | null>, { drawScrollsAtOnce = false, tellLeaps = false }: ScrollViewOptions = {}): ScrollView {
  const [view, setView] = useState<ScrollView>(() => ({ top: 0, height: typeof window === "undefined" ? 0 : window.innerHeight, leaping: false }));
  const attached = useRef<{ element: HTMLElement; detach: () => void } | null>(null);
  const options = useRef({ drawScrollsAtOnce, tellLeaps });
  options.current = { drawScrollsAtOnce, tellLeaps };
  const follow = (settled: boolean) => {
    const element = scrollRef.current;
    if (element === (attached.current?.element ?? null)) return;
    // A callback ref is let go and set again in each commit of its element, after the layout
    // effects of the rows inside it: only once the render is done does no element mean none.
    if (!element && !settled) return;
    attached.current?.detach();
    attached.current = null;
    if (!element) return;
    let shown: ScrollView | null = null;
    let top = element.scrollTop;
    let height: number | null = null;
    const show = (next: ScrollView, sync: boolean) => {
      shown = next;
      if (sync) flushSync(() => setView(next));
      else setView(next);
    };
    const update = (sync: boolean) => {
      if (height === null) return;
      if (shown && shown.top === top && shown.height === height) return;
      const leaping = options.current.tellLeaps && shown !== null && Math.abs(top - shown.top) > height;
      show({ top, height, leaping }, sync);
    };
    // What the container observers read of a virtualiser: the element, its window, and how to follow it.
    const follower = {
      scrollElement: element,
      targetWindow: element.ownerDocument.defaultView,
      options: { horizontal: false, isRtl: false, useScrollendEvent: false, isScrollingResetDelay: LEAP_SETTLE_MS, useAnimationFrameWithResizeObserver: false },
    } as unknown as Virtualizer<HTMLElement, Element>;
    const stopSizes = observeElementRect(follower, (rect) => {
      top = element.scrollTop;
      height = rect.height;
      update(false);
    });
    const stopOffsets = observeElementOffset(follower, (offset, scrolling) => {
      top = offset;
      if (scrolling) update(options.current.drawScrollsAtOnce);
      // Held still: a leap is over, and the rows around the view may be drawn.
      else if (shown?.leaping) show({ ...shown, leaping: false }, false);
    });
    attached.current = {
      element,
      detach: () => {
        stopSizes?.();
        stopOffsets?.();
      },
    };
  };
  // Checked after each render: in its layout effects, so a container put in the page is followed
  // before it is painted, and in its effects, once an ancestor's container has its ref.
  useLayoutEffect(() => follow(false));
  useEffect(() => follow(true));
  useEffect(
    () => () => {
      attached.current?.detach();
      attached.current = null;
    },
    [],
  );
  return view;
}

/** The rows of a list that stand in and near its view. */
export interface RowWindow {
  /** The rows [first, end) to draw: those in view and the overscan on each side. */
  first: number;
  end: number;
  /** The rows [firstInView, endOfView) in view. */
  firstInView: number;
  endOfView: number;
  /** The height above the rows drawn, and below them, that fillers keep. */
  before: number;
  after: number;
}

/** The one open item of a list, whose details of any height stand below its row. */
export interface OpenItem {
  index: number;
  detailsHeight: number;
}

const NO_ROWS: RowWindow = { first: 0, end: 0, firstInView: 0, endOfView: 0, before: 0, after: 0 };

/**
 * The rows in the view and `overscan` more on each side, where every row is `rowHeight` tall and
 * an open item, if any, adds its details below its row. An offset past the list's end (the list
 * just shrank under the view) counts as the end, where the browser is about to put it.
 */
export function rowWindow(view: { top: number; height: number }, rowHeight: number, count: number, overscan: number, open: OpenItem | null = null): RowWindow {
  if (count <= 0 || rowHeight <= 0) return NO_ROWS;
  const openIndex = open && open.index >= 0 && open.index < count ? open.index : -1;
  const extra = openIndex >= 0 ? Math.max(0, open!.detailsHeight) : 0;
  const openEnd = (openIndex + 1) * rowHeight;
  const offsetOf = (index: number) => index * rowHeight + (openIndex >= 0 && index > openIndex ? extra : 0);
  // The row at a height: an open item's details count as its row.
  const indexAt = (y: number) => {
    if (openIndex < 0 || y < openEnd) return Math.floor(y / rowHeight);
    return y < openEnd + extra ? openIndex : Math.floor((y - extra) / rowHeight);
  };
  const total = count * rowHeight + extra;
  const height = Math.max(0, view.height);
  const top = Math.max(0, Math.min(view.top, total - height));
  const bottom = top + height;
  const firstInView = Math.min(count - 1, indexAt(top));
  // Every row that starts above the view's bottom edge is in view.
  const startingAbove = openIndex < 0 || bottom <= openEnd ? Math.ceil(bottom / rowHeight) : Math.max(openIndex + 1, Math.ceil((bottom - extra) / rowHeight));
  const endOfView = Math.max(firstInView + 1, Math.min(count, startingAbove));
  const first = Math.max(0, firstInView - overscan);
  const end = Math.min(count, endOfView + overscan);
  return { first, end, firstInView, endOfView, before: offsetOf(first), after: total - offsetOf(end) };
}
