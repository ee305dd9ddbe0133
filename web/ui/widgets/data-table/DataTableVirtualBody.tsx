import { Fragment, useEffect, useState, type ReactNode } from "react";
import { EmptyStateRow, ROW_HEIGHT_PX, useTableFrame } from "./DataTable";

export interface DataTableVirtualBodyProps {
  count: number;
  // Renders one `DataTableRow` of the given index.
  renderRow: (index: number) => ReactNode;
  rowHeight?: number;
  overscan?: number;
  emptyState?: ReactNode;
  className?: string;
}

interface View {
  top: number;
  height: number;
}

// The scroll container's offset and height, followed while it scrolls and resizes.
// Until the container is known the window's height stands in for its view, so
// the first frame already shows the first rows.
function useContainerView(): View {
  const { containerRef } = useTableFrame();
  const [view, setView] = useState<View>(() => ({ top: 0, height: window.innerHeight }));
  // The table's scroll container attaches its ref after this body's layout
  // effects have run, so the element is picked up once everything is mounted.
  useEffect(() => {
    const container = containerRef.current;
    if (!container) return;
    const update = () =>
      setView((current) =>
        current.top === container.scrollTop && current.height === container.clientHeight
          ? current
          : { top: container.scrollTop, height: container.clientHeight },
      );
    update();
    container.addEventListener("scroll", update, { passive: true });
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(update);
    sizes?.observe(container);
    return () => {
      container.removeEventListener("scroll", update);
      sizes?.disconnect();
    };
  }, [containerRef]);
  return view;
}

// A body for long lists of rows of one height: only the rows in and near the
// view are in the DOM; two filler rows keep the scroll height of the whole list.
// The window is worked out from the scroll offset alone, so its cost does not
// grow with the length of the list.
export function DataTableVirtualBody({ count, renderRow, rowHeight, overscan = 10, emptyState, className }: DataTableVirtualBodyProps) {
  const { density } = useTableFrame();
  const height = rowHeight ?? ROW_HEIGHT_PX[density];
  const view = useContainerView();
  if (count === 0) {
    return (
      <tbody className={className}>
        <EmptyStateRow emptyState={emptyState} />
      </tbody>
    );
  }
  const first = Math.max(0, Math.min(count - 1, Math.floor(view.top / height)) - overscan);
  const last = Math.min(count - 1, Math.max(0, Math.ceil((view.top + view.height) / height) - 1) + overscan);
  const before = first * height;
  const after = (count - 1 - last) * height;
  const rows: ReactNode[] = [];
  for (let index = first; index <= last; index++) rows.push(<Fragment key={index}>{renderRow(index)}</Fragment>);
  return (
    <tbody className={className}>
      {before > 0 && <tr aria-hidden style={{ height: before }} data-virtual-filler="before" />}
      {rows}
      {after > 0 && <tr aria-hidden style={{ height: after }} data-virtual-filler="after" />}
    </tbody>
  );
}
