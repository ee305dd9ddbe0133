import { cn } from "@heroui/react";
import { ChevronDown, ChevronUp } from "lucide-react";
import { DataTableColumn, useTableSort, type DataTableColumnProps } from "./data-table/DataTable";

export type SortableColumnHeaderProps = Omit<DataTableColumnProps, "truncate" | "extraContextMenuItems" | "onContextMenuAction">;

export function nextSortDirection(column: string, current: { column: string; direction: string } | undefined) {
  return current?.column === column && current.direction === "ascending" ? "descending" : "ascending";
}

export function SortableColumnHeader({ children, ...props }: SortableColumnHeaderProps) {
  const sort = useTableSort();
  const current = sort?.sortDescriptor;
  const direction = props.id !== undefined && current?.column === props.id ? current.direction : undefined;
  const Chevron = direction === "descending" ? ChevronDown : ChevronUp;
  const onClick = () => {
    if (!sort?.onSortChange || props.id === undefined) return;
    sort.onSortChange({ column: String(props.id), direction: nextSortDirection(String(props.id), current) });
  };
  return (
    <DataTableColumn {...props} truncate={false}>
      <button
        type="button"
        onClick={onClick}
        className="flex w-full min-w-0 items-center gap-1 border-0 bg-transparent p-0 text-inherit [font:inherit]"
      >
        <span className="min-w-0 truncate">{children}</span>
        <Chevron size={14} aria-hidden className={cn("shrink-0", direction === undefined && "invisible")} />
      </button>
    </DataTableColumn>
  );
}
