import { useAtom } from "jotai";
import { useCallback, useMemo } from "react";
import { layoutWithOrder, layoutWithVisibility, orderColumns } from "./column-sizing";
import { appTableColumnLayoutsAtom } from "./table-state";

// Column order and hidden columns of one table, remembered per table id.
export function useColumnLayout(tableId: string | undefined, columnIds: readonly string[]) {
  const [layouts, setLayouts] = useAtom(appTableColumnLayoutsAtom);
  const layout = tableId !== undefined ? layouts[tableId] : undefined;
  const key = columnIds.join("\u0000");
  // Keyed by the ids' content, so callers may pass a fresh array each render.
  const ids = useMemo(() => [...columnIds], [key]);

  const orderedColumnIds = useMemo(() => orderColumns(layout, ids), [layout, ids]);
  const hidden = useMemo(() => new Set(layout?.hidden ?? []), [layout]);
  const visibleColumnIds = useMemo(() => orderedColumnIds.filter((id) => !hidden.has(id)), [orderedColumnIds, hidden]);

  const store = useCallback(
    (change: (current: (typeof layouts)[string] | undefined) => (typeof layouts)[string] | null) => {
      if (tableId === undefined) return;
      setLayouts((prev) => {
        const next = change(prev[tableId]);
        return next === null ? prev : { ...prev, [tableId]: next };
      });
    },
    [tableId, setLayouts],
  );

  const setColumnVisible = useCallback(
    (id: string, visible: boolean) => store((current) => layoutWithVisibility(current, ids, id, visible)),
    [store, ids],
  );
  const setColumnOrder = useCallback(
    (order: readonly string[]) => store((current) => layoutWithOrder(current, ids, order)),
    [store, ids],
  );
  const resetColumnLayout = useCallback(() => {
    if (tableId === undefined) return;
    setLayouts((prev) => {
      const next = { ...prev };
      delete next[tableId];
      return next;
    });
  }, [tableId, setLayouts]);

  return {
    orderedColumnIds,
    visibleColumnIds,
    isColumnVisible: (id: string) => !hidden.has(id),
    setColumnVisible,
    setColumnOrder,
    resetColumnLayout,
    hasCustomLayout: layout !== undefined && (layout.order.length > 0 || layout.hidden.length > 0),
  };
}
