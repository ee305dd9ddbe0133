import { useCallback, useRef, type MouseEvent as ReactMouseEvent } from "react";

export function selectRange<T>(selection: ReadonlySet<T>, orderedIds: readonly T[], anchorId: T, targetId: T): Set<T> {
  const from = orderedIds.indexOf(anchorId);
  const to = orderedIds.indexOf(targetId);
  if (from < 0 || to < 0) return selection as Set<T>;
  const next = new Set(selection);
  for (let i = Math.min(from, to); i <= Math.max(from, to); i++) next.add(orderedIds[i]);
  return next;
}

type SetSelection<T> = (update: Set<T> | ((previous: Set<T>) => Set<T>)) => void;

export function useSelectAll<T>(ids: readonly T[], selected: ReadonlySet<T>, setSelected: SetSelection<T>) {
  const latestIds = useRef(ids);
  latestIds.current = ids;
  const allSelected = ids.length > 0 && ids.every((id) => selected.has(id));
  const someSelected = selected.size > 0 && !allSelected;
  const onSelectAllChange = useCallback(
    (checked: boolean) => setSelected(checked ? new Set(latestIds.current) : new Set()),
    [setSelected],
  );
  const onItemSelectedChange = useCallback(
    (id: T, checked: boolean) =>
      setSelected((previous) => {
        const next = new Set(previous);
        if (checked) next.add(id);
        else next.delete(id);
        return next;
      }),
    [setSelected],
  );
  return { allSelected, someSelected, onSelectAllChange, onItemSelectedChange };
}

type ClickLike = Pick<MouseEvent | ReactMouseEvent, "shiftKey" | "preventDefault" | "stopPropagation">;

// Pages attach the handler in the capture phase around each row's check box,
// so a shift-click can replace the box's own toggle with a range.
export function useShiftClickSelection<T>(orderedIds: readonly T[], setSelected: SetSelection<T>) {
  const latestIds = useRef(orderedIds);
  latestIds.current = orderedIds;
  const anchor = useRef<{ id: T } | null>(null);
  return useCallback(
    (id: T, event: ClickLike) => {
      const from = anchor.current;
      anchor.current = { id };
      if (!event.shiftKey || from === null) return;
      event.preventDefault();
      event.stopPropagation();
      setSelected((previous) => selectRange(previous, latestIds.current, from.id, id));
    },
    [setSelected],
  );
}
