// The rows of a long list of one row height that stand in and near its view.
// With every row as tall as the next, where a row stands is its index times the
// height: the window is worked out from the scroll offset alone, with nothing
// made or measured per row, so a query that changes the list's length costs the
// same at ten rows as at 100,000.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import { flushSync } from "react-dom";

export interface ScrollView {
  /** The scroll offset. */
  top: number;
  /** The height of the scroll container's view. */
  height: number;
}

/** The rows [first, end) to draw. */
export interface RowWindow {
  first: number;
  end: number;
}

/**
 * The rows in the view and `overscan` more on each side. An offset past the
 * list's end (the list just shrank under the view) counts as the end, where the
 * browser is about to put it.
 */
export function rowWindow(view: ScrollView, rowHeight: number, count: number, overscan: number): RowWindow {
  if (count <= 0 || rowHeight <= 0) return { first: 0, end: 0 };
  const height = Math.max(0, view.height);
  const top = Math.max(0, Math.min(view.top, count * rowHeight - height));
  const firstInView = Math.min(count - 1, Math.floor(top / rowHeight));
  const endOfView = Math.max(firstInView + 1, Math.min(count, Math.ceil((top + height) / rowHeight)));
  return { first: Math.max(0, firstInView - overscan), end: Math.min(count, endOfView + overscan) };
}

/**
 * The scroll offset and view height of the element in `scrollRef`, followed while it scrolls and
 * resizes. Until its size is known the window's height stands in for the view, so the first
 * render already draws the rows in view, and nothing is read from the layout meanwhile. A scroll
 * draws its rows before the frame that shows it, as the list did before.
 */
export function useScrollView(scrollRef: RefObject<HTMLElement | null>): ScrollView {
  const [view, setView] = useState<ScrollView>(() => ({ top: 0, height: typeof window === "undefined" ? 0 : window.innerHeight }));
  const attached = useRef<{ element: HTMLElement; detach: () => void } | null>(null);
  // The scroll container comes and goes with the empty state: each new one is followed.
  useLayoutEffect(() => {
    const element = scrollRef.current;
    if (element === (attached.current?.element ?? null)) return;
    attached.current?.detach();
    attached.current = null;
    if (!element) return;
    let shown: ScrollView | null = null;
    const follow = (sync: boolean) => {
      const next = { top: element.scrollTop, height: element.clientHeight };
      if (shown && shown.top === next.top && shown.height === next.height) return;
      shown = next;
      if (sync) flushSync(() => setView(next));
      else setView(next);
    };
    const onScroll = () => follow(true);
    element.addEventListener("scroll", onScroll, { passive: true });
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => follow(false));
    sizes?.observe(element);
    attached.current = {
      element,
      detach: () => {
        element.removeEventListener("scroll", onScroll);
        sizes?.disconnect();
      },
    };
    // A container just put in the page starts at its top; its height comes with the observer's first call.
    setView((current) => (current.top === 0 ? current : { ...current, top: 0 }));
  });
  useEffect(
    () => () => {
      attached.current?.detach();
      attached.current = null;
    },
    [],
  );
  return view;
}
