import { useVirtualizer } from "@tanstack/react-virtual";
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

// A body for long lists: only the rows in and near the view are in the DOM;
// two filler rows keep the scroll height of the whole list.
export function DataTableVirtualBody({ count, renderRow, rowHeight, overscan = 10, emptyState, className }: DataTableVirtualBodyProps) {
  const { containerRef, density } = useTableFrame();
  const height = rowHeight ?? ROW_HEIGHT_PX[density];
  // The table's scroll container attaches its ref after this body's layout
  // effects have run, so the element is picked up once everything is mounted.
  const [scrollElement, setScrollElement] = useState<HTMLDivElement | null>(null);
  useEffect(() => setScrollElement(containerRef.current), [containerRef]);
  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollElement,
    estimateSize: () => height,
    overscan,
  });
  if (count === 0) {
    return (
      <tbody className={className}>
        <EmptyStateRow emptyState={emptyState} />
      </tbody>
    );
  }
  const items = virtualizer.getVirtualItems();
  const before = items.length > 0 ? items[0].start : 0;
  const after = items.length > 0 ? virtualizer.getTotalSize() - items[items.length - 1].end : virtualizer.getTotalSize();
  return (
    <tbody className={className}>
      {before > 0 && <tr aria-hidden style={{ height: before }} data-virtual-filler="before" />}
      {items.map((item) => (
        <Fragment key={item.key}>{renderRow(item.index)}</Fragment>
      ))}
      {after > 0 && <tr aria-hidden style={{ height: after }} data-virtual-filler="after" />}
    </tbody>
  );
}
