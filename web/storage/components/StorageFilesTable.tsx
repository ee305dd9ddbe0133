import { cn, Spinner } from "@heroui/react";
import { ChevronDown, ChevronRight, File as FileIcon, Folder } from "lucide-react";
import { memo, useEffect, useMemo, useRef, useState, type CSSProperties, type DragEvent, type MouseEvent, type RefObject } from "react";
import { useTranslator } from "../../foundation/i18n";
import { preventMiddleClickDefault } from "../../shell/tabs/tab-clicks";
import {
  DataTable,
  DataTableCell,
  DataTableColumn,
  DataTableHeader,
  DataTableRow,
  SELECTION_CELL_CLASS,
  SELECTION_HEADER_CELL_CLASS,
  TABLE_CELL_CLASS,
} from "../../ui/widgets/data-table/DataTable";
import { DataTableVirtualBody } from "../../ui/widgets/data-table/DataTableVirtualBody";
import { fixedColumnWidth } from "../../ui/widgets/data-table/column-sizing";
import { SelectAllCheckbox } from "../../ui/widgets/inputs";
import { useSelectAll } from "../../ui/widgets/selection";
import { SortableColumnHeader } from "../../ui/widgets/sortable-column-header";
import { dropHighlightOf, formatSizeShort, formatUpdated, testIdPath, type TreeItem } from "../browser-logic";
import type { StorageFile } from "../storage-file";
import { mediaPathOf, parentFolderPrefix } from "../storage-routes";
import type { StorageSortDescriptor } from "../storage-state";
import type { StorageBrowser } from "../use-storage-browser";

export interface StorageFilesTableProps {
  treeItems: readonly TreeItem[];
  /** The rows' paths, in order. */
  paths: readonly string[];
  loading: boolean;
  searchQuery: string;
  tableScrollContainerRef: RefObject<HTMLDivElement | null>;
  selection: StorageBrowser["selection"];
  sort: { descriptor: StorageSortDescriptor; onChange: (descriptor: StorageSortDescriptor) => void };
  folders: StorageBrowser["folders"];
  dnd: StorageBrowser["dnd"];
  getDownloadUrl: StorageBrowser["getDownloadUrl"];
  onFileClick: (row: StorageFile, event: MouseEvent) => void;
  getContextMenuHandler: (row: StorageFile) => (event: MouseEvent) => void;
}

// The icons are the same elements in every row, so a row drawn again for another file leaves them be.
// The drag handle's two columns of three dots are one element's background, not an icon's seven elements.
const GRIP_DOTS: CSSProperties = {
  padding: "1px 3px",
  backgroundImage: "radial-gradient(circle, currentColor 0.9px, transparent 1.3px)",
  backgroundSize: "3px 3.5px",
  backgroundOrigin: "content-box",
  backgroundClip: "content-box",
};
const GRIP_ICON = <span aria-hidden className="inline-block size-3 shrink-0 text-muted opacity-0 group-hover:opacity-100" style={GRIP_DOTS} />;
const EXPANDED_ICON = <ChevronDown size={14} aria-hidden />;
const COLLAPSED_ICON = <ChevronRight size={14} aria-hidden />;
const FOLDER_ICON = <Folder size={16} className="shrink-0 text-accent" aria-hidden />;
const FILE_ICON = <FileIcon size={16} className="shrink-0 text-muted" aria-hidden />;

// A search's rows have a second line under the name, for the links to the file's folders (a blank one
// for a file at the top): the name's line (20 px), the links' line (16 px), the cell's padding (8 px)
// and its bottom border. The table lays out its window of rows by this height.
const SEARCH_ROW_HEIGHT_PX = 20 + 16 + 8 + 1;

/** A small image of an image file; the file icon when it cannot load. */
function Thumbnail({ src }: { src: string | null }) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [src]);
  if (!src || failed) return FILE_ICON;
  return <img src={src} alt="" draggable={false} onError={() => setFailed(true)} className="size-6 shrink-0 rounded object-cover" />;
}

interface RowProps {
  row: TreeItem;
  selected: boolean;
  anySelected: boolean;
  searching: boolean;
  expanded: boolean;
  loadingFolder: boolean;
  highlight: ReturnType<typeof dropHighlightOf>;
  thumbnail: string | null;
  onSelect: (row: TreeItem, checked: boolean, event: MouseEvent) => void;
  onToggle: (row: StorageFile, event: MouseEvent) => void;
  onNavigate: (path: string, isFolder: boolean) => void;
  onFileClick: StorageFilesTableProps["onFileClick"];
  onContextMenu: (row: StorageFile, event: MouseEvent) => void;
  onDragStart: (row: StorageFile, event: DragEvent) => void;
  onDragEnd: () => void;
}

const StorageRow = memo(function StorageRow(props: RowProps) {
  const t = useTranslator();
  const { row } = props;
  const idPath = testIdPath(row.path);
  const parents = row.isFolder ? [] : parentFolderPrefix(row.path).split("/").filter((s) => s !== "");
  return (
    <DataTableRow
      id={row.path}
      data-storage-path={row.path}
      data-drop-highlight={props.highlight ?? undefined}
      className={cn("group", props.highlight === "folder" && "bg-accent/25", props.highlight === "child" && "bg-accent/10", props.selected && "bg-default/60")}
      onMouseDown={row.isFolder ? preventMiddleClickDefault : undefined}
      onAuxClick={row.isFolder ? (event) => event.button === 1 && props.onFileClick(row, event) : undefined}
      onContextMenu={(event) => props.onContextMenu(row, event)}
    >
      <DataTableCell className={SELECTION_CELL_CLASS} data-storage-select-column="">
        <input
          type="checkbox"
          aria-label={`${t("common.selectAll")} ${row.name}`}
          data-testid={`storage-select-file-${idPath}`}
          checked={props.selected}
          onClick={(event) => props.onSelect(row, !props.selected, event)}
          onChange={() => {}}
          className={cn("size-4 cursor-pointer accent-[var(--accent)]", !props.anySelected && "opacity-0 group-hover:opacity-100 focus:opacity-100")}
        />
      </DataTableCell>
      <DataTableCell
        className={cn(TABLE_CELL_CLASS, "cursor-pointer")}
        draggable
        onDragStart={(event) => props.onDragStart(row, event)}
        onDragEnd={props.onDragEnd}
        onClick={(event) => props.onFileClick(row, event)}
        data-testid="storage-name-cell"
      >
        <div className="flex min-w-0 items-center gap-1.5" style={{ paddingLeft: (row.depth ?? 0) * 16 }}>
          {GRIP_ICON}
          {row.isFolder ? (
            <button
              type="button"
              aria-label={props.expanded ? "Collapse folder" : "Expand folder"}
              data-testid={`storage-expand-folder-${idPath}`}
              className="inline-flex size-5 shrink-0 items-center justify-center rounded hover:bg-default"
              onClick={(event) => {
                event.stopPropagation();
                props.onToggle(row, event);
              }}
            >
              {props.loadingFolder ? <Spinner size="sm" className="size-3" /> : props.expanded ? EXPANDED_ICON : COLLAPSED_ICON}
            </button>
          ) : (
            <span className="inline-block size-5 shrink-0" />
          )}
          {row.isFolder ? FOLDER_ICON : row.contentType.startsWith("image/") ? <Thumbnail src={props.thumbnail} /> : FILE_ICON}
          <span className="min-w-0 flex-col">
            <span className="block truncate" data-testid="storage-row-name">
              {row.name}
            </span>
            {props.searching && parents.length === 0 && <span className="block h-4" />}
            {props.searching && parents.length > 0 && (
              <span className="flex h-4 gap-1 text-xs text-muted" data-testid="storage-row-parents">
                {parents.map((segment, i) => (
                  <button
                    key={i}
                    type="button"
                    className="hover:underline"
                    onClick={(event) => {
                      event.stopPropagation();
                      props.onNavigate(`${parents.slice(0, i + 1).join("/")}/`, true);
                    }}
                  >
                    {segment}
                  </button>
                ))}
              </span>
            )}
          </span>
        </div>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>{row.isFolder ? "Folder" : row.contentType || "File"}</DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS} data-testid="storage-row-size">
        {row.isFolder ? "-" : formatSizeShort(row.size)}
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>{formatUpdated(row.updated)}</DataTableCell>
    </DataTableRow>
  );
});

export function StorageFilesTable(props: StorageFilesTableProps) {
  const t = useTranslator();
  const { treeItems, paths, selection, folders, dnd, getDownloadUrl } = props;
  const { allSelected, someSelected, onSelectAllChange, onItemSelectedChange } = useSelectAll(paths, selection.selected, selection.setSelected);
  const anySelected = selection.selected.size > 0;
  // The rows get handlers that never change, so a scroll or a keystroke draws only the rows that did.
  const latest = useRef({ props, onItemSelectedChange });
  latest.current = { props, onItemSelectedChange };
  const handlers = useMemo(
    () => ({
      onSelect: (row: TreeItem, checked: boolean, event: MouseEvent) => {
        let ranged = false;
        latest.current.props.selection.onShiftRangeClick(row.path, { shiftKey: event.shiftKey, preventDefault: () => (ranged = true), stopPropagation: () => {} });
        if (!ranged) latest.current.onItemSelectedChange(row.path, checked);
      },
      onToggle: (row: StorageFile, event: MouseEvent) => latest.current.props.folders.onToggle(row, event),
      onNavigate: (path: string, isFolder: boolean) => latest.current.props.folders.onNavigate(path, isFolder),
      onFileClick: (row: StorageFile, event: MouseEvent) => latest.current.props.onFileClick(row, event),
      onContextMenu: (row: StorageFile, event: MouseEvent) => latest.current.props.getContextMenuHandler(row)(event),
      onDragStart: (row: StorageFile, event: DragEvent) => latest.current.props.dnd.onDragStart(row, event),
      onDragEnd: () => latest.current.props.dnd.onDragEnd(),
    }),
    [],
  );
  const searching = props.searchQuery !== "";
  // The header stays the same elements while only the rows change.
  const header = useMemo(
    () => (
      <DataTableHeader>
        <DataTableColumn id="selection" width={40} style={fixedColumnWidth(40)} className={SELECTION_HEADER_CELL_CLASS} aria-label={t("common.selectAll")}>
          <span data-storage-select-column="">
            <SelectAllCheckbox label={t("common.selectAll")} allSelected={allSelected} someSelected={someSelected} onChange={onSelectAllChange} />
          </span>
        </DataTableColumn>
        <SortableColumnHeader id="name" defaultWidth={380} minWidth={160}>
          {t("common.name")}
        </SortableColumnHeader>
        <SortableColumnHeader id="type" defaultWidth={140} minWidth={80}>
          {t("storage.type")}
        </SortableColumnHeader>
        <SortableColumnHeader id="size" defaultWidth={100} minWidth={72}>
          {t("storage.fileSize")}
        </SortableColumnHeader>
        <SortableColumnHeader id="modified" defaultWidth={200} minWidth={140}>
          {t("storage.updatedAt")}
        </SortableColumnHeader>
      </DataTableHeader>
    ),
    [t, allSelected, someSelected, onSelectAllChange],
  );
  return (
    <div
      className="relative flex min-h-0 flex-1 flex-col"
      onDragOver={dnd.onDragOver}
      onDragLeave={dnd.onDragLeave}
      onDrop={(event) => void dnd.onDrop(event)}
      data-testid="storage-table-container"
    >
      <DataTable
        ariaLabel={t("aria.storageFilesTable")}
        tableId="storage-files"
        density="compact"
        scrollContainerRef={props.tableScrollContainerRef}
        sortDescriptor={props.sort.descriptor.column ? (props.sort.descriptor as { column: string; direction: "ascending" | "descending" }) : undefined}
        onSortChange={(descriptor) => props.sort.onChange(descriptor as StorageSortDescriptor)}
      >
        {header}
        <DataTableVirtualBody
          count={treeItems.length}
          emptyState={
            <div className="flex items-center justify-center gap-2 py-12 text-sm text-muted" data-testid="storage-empty">
              {props.loading ? (
                <>
                  <Spinner size="sm" />
                  {t("common.loading")}
                </>
              ) : (
                t("storage.noFilesFound")
              )}
            </div>
          }
          // A search's rows stand in place: each keystroke fills them with its files instead of moving
          // the rows of files that stayed, which would lay out the moved rows afresh.
          rowKey={searching ? undefined : (index) => treeItems[index].path}
          rowHeight={searching ? SEARCH_ROW_HEIGHT_PX : undefined}
          itemKey={(index) => treeItems[index].path}
          renderRow={(index) => {
            const row = treeItems[index];
            return (
              <StorageRow
                row={row}
                selected={selection.selected.has(row.path)}
                anySelected={anySelected}
                searching={searching}
                expanded={folders.expanded.has(row.path)}
                loadingFolder={folders.loading.has(row.path)}
                highlight={dropHighlightOf(row, dnd.activeDropFolder, dnd.draggedFile?.path ?? null)}
                thumbnail={row.contentType.startsWith("image/") ? getDownloadUrl(mediaPathOf(row), { updated: row.updated, downloadToken: row.downloadTokens }) : null}
                {...handlers}
              />
            );
          }}
        />
      </DataTable>
      {dnd.isCurrentFolderDropTarget && <div className="pointer-events-none absolute inset-0 bg-accent/10" data-testid="storage-drop-overlay" />}
    </div>
  );
}
