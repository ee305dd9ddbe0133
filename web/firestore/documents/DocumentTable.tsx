import { Button, cn, Popover } from "@heroui/react";
import "../../ui/kit-styles.css";
import { useAtomValue, useSetAtom } from "jotai";
import { Columns3, Files, GripVertical, Plus, RotateCcw, Trash2 } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState, type FocusEvent, type MouseEvent } from "react";
import { useLocation, useNavigate } from "react-router";
import { currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { useTranslator } from "../../foundation/i18n";
import { firestoreDataRoute, parseFirestoreRoute } from "../../shell/routes/route-paths";
import { openOnMiddleClick, preventMiddleClickDefault } from "../../shell/tabs/tab-clicks";
import { InlineEditableText } from "../../ui/editors/InlineEditableText";
import { useCloseContextMenu, useContextMenuState, useContextMenuTrigger, type ContextMenuItem } from "../../ui/widgets/context-menu";
import { DataTable, DataTableCell, DataTableColumn, DataTableHeader, DataTableRow, SELECTION_CELL_CLASS, SELECTION_HEADER_CELL_CLASS, TABLE_CELL_CLASS } from "../../ui/widgets/data-table/DataTable";
import { DataTableVirtualBody } from "../../ui/widgets/data-table/DataTableVirtualBody";
import { tableTooltip } from "../../ui/widgets/data-table/TableTooltip";
import { fixedColumnWidth } from "../../ui/widgets/data-table/column-sizing";
import { useColumnLayout } from "../../ui/widgets/data-table/use-column-layout";
import { SelectAllCheckbox } from "../../ui/widgets/inputs";
import { useSelectAll, useShiftClickSelection } from "../../ui/widgets/selection";
import { MOD_KEY_LABEL } from "../../ui/widgets/shortcuts";
import { showToast } from "../../ui/widgets/toast";
import { HeaderActionButton, ToolbarCountButton } from "../../ui/widgets/toolbar";
import { HintTooltip } from "../../ui/widgets/tooltip";
import { DEFAULT_DATABASE_ID, firestoreViewModeAtom, useFilteredFirestoreData } from "../cache/cache-atoms";
import type { DocumentData, FirestoreDataTree } from "../cache/tree-logic";
import { useCanWrite } from "../can-write";
import { PANE_ICON_CLASSES, PANE_TITLE_CLASSES, PaneHeader } from "../collections/CollectionList";
import { REFERENCE_COLOURS } from "../editor/FieldValueCell";
import { BooleanValueInput } from "../inputs/value-inputs";
import { isInvalidReferenceText, REFERENCE_PATH_PLACEHOLDER, referencePathStatus, splitFirestorePath } from "../paths/path-texts";
import { DOCUMENT_ID_FIELD } from "../query/query-logic";
import { parseEditText, valueToEditText, type FirestoreDisplayPrefs } from "../values/display-logic";
import { useFirestoreDisplayPrefs } from "../values/display-prefs";
import type { FirestoreValueType } from "../values/wire-logic";
import { updateDocumentAtom } from "../writes/edit-atoms";
import { useDocumentMenu } from "./document-actions";
import { cellEditKind, fieldView, type FieldView } from "./field-views";
import { useNextPageOnScroll, useShownDocuments } from "./shown-documents";
import { previewOrder, tableColumnCandidates } from "./table-columns";

export const TABLE_ROW_HEIGHT = 40;
const TABLE_OVERSCAN = 6;
const NEXT_PAGE_DISTANCE = 120;
const COLUMN_DRAG_TYPE = "application/x-tarnel-column-id";

export interface EditedCell {
  documentId: string;
  fieldPath: string;
  kind: FirestoreValueType;
  draft: string;
}

export interface DocumentTableProps {
  parentPath: readonly string[];
  onAddDocument: (collectionPath: string[]) => void;
  onDeleteDocuments: (paths: string[][]) => void;
  onDuplicateDocument: (path: string[]) => void;
}

interface RowHandlers {
  onCheck: (id: string, checked: boolean, shiftKey: boolean) => void;
  onContextMenu: (id: string, event: MouseEvent) => void;
  onAuxClick: (id: string, event: MouseEvent) => void;
  openInTree: (id: string) => void;
  startEdit: (id: string, column: string, value: unknown) => void;
  setDraft: (draft: string) => void;
  commit: (text: string | boolean) => void;
  cancel: () => void;
  navigateTo: (path: string) => void;
}

// Texts every row shows the same, translated once for the table rather than in each row or cell.
interface RowLabels {
  select: string;
  referenceInvalid: string;
  referenceClick: string;
}

interface RowProps {
  id: string;
  data: DocumentData | undefined;
  columns: readonly string[];
  labels: RowLabels;
  checked: boolean;
  isTarget: boolean;
  edited: EditedCell | null;
  canWrite: boolean;
  prefs: FirestoreDisplayPrefs;
  referenceTree: FirestoreDataTree | null;
  handlers: RowHandlers;
}

const stopEvent = (event: { stopPropagation(): void }) => event.stopPropagation();

// Cells and lines clip their text without becoming scroll containers (as overflow: hidden makes
// them): the browser then keeps no scrolling layer per cell to lay out, paint and hit-test.
const CLIPPED_CELL = "overflow-clip";
const CLIPPED_LINE = "overflow-clip text-ellipsis whitespace-nowrap";
// Separate borders (no spacing) draw the cells' bottom and right borders as collapsed ones do, but
// spare the browser from resolving collapsed borders across the table at every scroll frame.
const TABLE_AREA_CLASS = "min-h-0 flex-1 [&_table]:border-separate [&_table]:border-spacing-0";

// Cells name their full text through the table's one tooltip rather than a title attribute each:
// the page's styles select on titles, so a recycled cell's new title would cost a style recalculation.
const NO_TOOLTIP = {};

// Merged once rather than for every row and cell drawn.
const ROW_CLASSES = { plain: "hover:bg-default/40", marked: cn("hover:bg-default/40", "bg-accent/10") };
const CELL_CLASSES = {
  id: cn(TABLE_CELL_CLASS, CLIPPED_CELL, "font-mono"),
  selection: cn(SELECTION_CELL_CLASS, CLIPPED_CELL),
  plain: cn(TABLE_CELL_CLASS, CLIPPED_CELL, "font-mono text-xs"),
  nested: cn(TABLE_CELL_CLASS, CLIPPED_CELL, "font-mono text-xs text-muted"),
  other: cn(TABLE_CELL_CLASS, CLIPPED_CELL),
};

function ValueCell({ id, column, view, edited, canWrite, labels, referenceTree, handlers }: Omit<RowProps, "data" | "columns" | "checked" | "isTarget" | "prefs"> & { column: string; view: FieldView }) {
  const { value, kind } = view;
  const editing = edited !== null && edited.fieldPath === column;
  if (kind === "boolean") {
    if (!canWrite) return <span className="font-mono text-xs">{value === true ? "true" : "false"}</span>;
    return (
      <div
        tabIndex={-1}
        className="outline-none"
        onPointerDown={stopEvent}
        onClick={stopEvent}
        onKeyDown={(event) => {
          if (!editing) return;
          if (event.key === "Escape") handlers.cancel();
          else if (event.key === "Enter") handlers.commit(edited.draft);
        }}
        onBlur={(event: FocusEvent) => {
          if (editing && !event.currentTarget.contains(event.relatedTarget as Node | null)) handlers.commit(edited.draft);
        }}
      >
        <BooleanValueInput value={value} draft={editing ? edited.draft : String(value)} editing={editing} onDraftChange={handlers.setDraft} onActivate={() => handlers.startEdit(id, column, value)} />
      </div>
    );
  }
  const isReference = kind === "reference";
  const status = isReference ? referencePathStatus(view.text, { allData: referenceTree }) : null;
  if (editing) {
    const invalid = isReference && isInvalidReferenceText(edited.draft);
    return (
      <InlineEditableText
        value={edited.draft}
        onChange={handlers.setDraft}
        onCommit={(text) => handlers.commit(text)}
        onCancel={handlers.cancel}
        editing
        commitOnBlur={false}
        autoWidth={false}
        inputType={kind === "number" ? "number" : "text"}
        placeholder={isReference ? REFERENCE_PATH_PLACEHOLDER : undefined}
        aria-label={column}
        textClassName={cn(invalid && REFERENCE_COLOURS.invalid)}
        data-testid={`firestore-table-edit-${id}-${column}`}
        onBlur={(event) => {
          const row = event.currentTarget.closest("tr");
          if (row && event.relatedTarget instanceof Node && row.contains(event.relatedTarget)) return;
          handlers.commit(event.currentTarget.value);
        }}
      />
    );
  }
  // Not edited, only a reference reaches here: the other values stand in their cells as plain text.
  const referenceTitle = status === "invalid" ? labels.referenceInvalid : labels.referenceClick;
  return (
    <span
      className={cn("block min-w-0 font-mono text-xs", CLIPPED_LINE, status && REFERENCE_COLOURS[status], "cursor-pointer")}
      {...tableTooltip(referenceTitle)}
      data-reference="true"
      onClick={(event) => {
        event.stopPropagation();
        const selecting = (window.getSelection()?.toString() ?? "") !== "";
        if ((status === "exists" || status === "broken") && !selecting && (!canWrite || event.ctrlKey || event.metaKey)) handlers.navigateTo(view.text);
        else if (canWrite) handlers.startEdit(id, column, value);
      }}
    >
      {view.text}
    </span>
  );
}

const TableRow = memo(function TableRow(props: RowProps) {
  const { id, data, columns, labels, checked, isTarget, canWrite, prefs, handlers } = props;
  return (
    <DataTableRow
      data-testid={`firestore-table-row-${id}`}
      data-firestore-document-id={id}
      className={checked || isTarget ? ROW_CLASSES.marked : ROW_CLASSES.plain}
      onMouseDown={preventMiddleClickDefault}
      onAuxClick={(event) => handlers.onAuxClick(id, event)}
      onContextMenu={(event) => handlers.onContextMenu(id, event)}
    >
      {canWrite && (
        <DataTableCell className={CELL_CLASSES.selection} onClick={stopEvent}>
          <input
            type="checkbox"
            checked={checked}
            aria-label={`${labels.select} ${id}`}
            className="size-4 cursor-pointer accent-[var(--accent)]"
            onChange={(event) => handlers.onCheck(id, event.target.checked, (event.nativeEvent as { shiftKey?: boolean }).shiftKey === true)}
          />
        </DataTableCell>
      )}
      {columns.map((column) => {
        if (column === DOCUMENT_ID_FIELD) {
          return (
            <DataTableCell key={column} className={CELL_CLASSES.id} {...tableTooltip(id)} onDoubleClick={() => handlers.openInTree(id)}>
              {id}
            </DataTableCell>
          );
        }
        const view = fieldView(data, column, prefs);
        const { value, kind } = view;
        const nested = kind === "map" || kind === "array";
        // Maps, arrays and plain values not being edited are text in the cell itself, with no element of their own.
        const plain = nested || (kind !== "reference" && kind !== "boolean" && props.edited?.fieldPath !== column);
        return (
          <DataTableCell
            key={column}
            className={nested ? CELL_CLASSES.nested : plain ? CELL_CLASSES.plain : CELL_CLASSES.other}
            {...(plain ? tableTooltip(view.title) : NO_TOOLTIP)}
            data-testid={`firestore-table-cell-${id}-${column}`}
            onClick={(event) => {
              if (!canWrite || kind === "reference" || nested || kind === "boolean") return;
              if (event.target instanceof HTMLInputElement) return;
              handlers.startEdit(id, column, value);
            }}
            onDoubleClick={nested ? () => canWrite && handlers.openInTree(id) : undefined}
          >
            {plain ? view.text : <ValueCell {...props} column={column} view={view} />}
          </DataTableCell>
        );
      })}
    </DataTableRow>
  );
});

function ColumnsPopover({ candidates, layout, labelOf }: { candidates: readonly string[]; layout: ReturnType<typeof useColumnLayout>; labelOf: (id: string) => string }) {
  const t = useTranslator();
  const [dragged, setDragged] = useState<string | null>(null);
  const [preview, setPreview] = useState<string[] | null>(null);
  const order = preview ?? layout.orderedColumnIds;
  const customised = layout.hasCustomLayout;
  return (
    <Popover>
      <HintTooltip label={t("firestore.columns.tooltip")}>
        <Button isIconOnly size="sm" variant="ghost" aria-label={t("firestore.columns.tooltip")} className={cn(customised && "text-warning")} data-testid="firestore-table-columns">
          <Columns3 size={14} />
        </Button>
      </HintTooltip>
      <Popover.Content placement="bottom end" className="w-72">
        <Popover.Dialog aria-label={t("firestore.columns.title")}>
          <div className="flex items-center justify-between pb-1">
            <span className="text-sm font-semibold">{t("firestore.columns.title")}</span>
            <HintTooltip label={t("firestore.columns.reset")}>
              <Button isIconOnly size="sm" variant="ghost" aria-label={t("firestore.columns.reset")} isDisabled={!customised} onPress={layout.resetColumnLayout} data-testid="firestore-table-columns-reset">
                <RotateCcw size={14} />
              </Button>
            </HintTooltip>
          </div>
          <ul className="max-h-72 overflow-y-auto" data-testid="firestore-table-columns-list">
            {order
              .filter((id) => candidates.includes(id))
              .map((id) => (
                <li
                  key={id}
                  draggable
                  aria-label={t("firestore.columns.reorder")}
                  data-testid={`firestore-table-column-${id}`}
                  className={cn("flex cursor-grab items-center gap-2 rounded px-1 py-1 text-sm hover:bg-default/60", dragged === id && "opacity-50")}
                  onDragStart={(event) => {
                    if (event.target instanceof HTMLInputElement) {
                      event.preventDefault();
                      return;
                    }
                    event.dataTransfer.effectAllowed = "move";
                    event.dataTransfer.setData(COLUMN_DRAG_TYPE, id);
                    event.dataTransfer.setData("text/plain", id);
                    setDragged(id);
                    setPreview([...layout.orderedColumnIds]);
                  }}
                  onDragOver={(event) => {
                    if (dragged === null) return;
                    event.preventDefault();
                    event.dataTransfer.dropEffect = "move";
                    if (dragged !== id) setPreview((current) => previewOrder(current ?? layout.orderedColumnIds, dragged, id));
                  }}
                  onDrop={(event) => event.preventDefault()}
                  onDragEnd={() => {
                    if (preview) layout.setColumnOrder(preview);
                    setDragged(null);
                    setPreview(null);
                  }}
                >
                  <GripVertical size={14} aria-hidden className="shrink-0 text-muted" />
                  <input
                    type="checkbox"
                    checked={layout.isColumnVisible(id)}
                    aria-label={labelOf(id)}
                    className="size-4 cursor-pointer accent-[var(--accent)]"
                    onChange={(event) => layout.setColumnVisible(id, event.target.checked)}
                  />
                  <span className="min-w-0 truncate font-mono text-xs">{labelOf(id)}</span>
                </li>
              ))}
          </ul>
        </Popover.Dialog>
      </Popover.Content>
    </Popover>
  );
}

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

/** The documents of a collection as a table: one row per document, one column per field path. */
export function DocumentTable({ parentPath, onAddDocument, onDeleteDocuments, onDuplicateDocument }: DocumentTableProps) {
  const t = useTranslator();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const databaseId = parseFirestoreRoute(pathname).databaseId ?? DEFAULT_DATABASE_ID;
  const { canWrite } = useCanWrite();
  const prefs = useFirestoreDisplayPrefs();
  const live = isLiveConnection(useAtomValue(currentConnectionAtom));
  const filtered = useFilteredFirestoreData();
  const shown = useShownDocuments(parentPath);
  const setViewMode = useSetAtom(firestoreViewModeAtom);
  const updateDocument = useSetAtom(updateDocumentAtom);
  const contextMenu = useContextMenuTrigger();
  const closeMenu = useCloseContextMenu();
  const menuState = useContextMenuState();
  const documentMenu = useDocumentMenu(t);
  const joined = parentPath.join("/");
  const tableId = `firestore-docs:${joined}`;
  const sourceKey = `firestore-table:${joined}`;

  const candidates = useMemo(() => tableColumnCandidates(shown.collection), [shown.collection]);
  const layout = useColumnLayout(tableId, candidates);
  const labelOf = useCallback((id: string) => (id === DOCUMENT_ID_FIELD ? t("firestore.sortFilter.documentId") : id), [t]);

  const [checked, setChecked] = useState<Set<string>>(() => new Set());
  const [target, setTarget] = useState<string | null>(null);
  const [edited, setEdited] = useState<EditedCell | null>(null);
  useEffect(() => {
    setChecked(new Set());
    setTarget(null);
    setEdited(null);
  }, [joined]);
  const menuHere = menuState.isOpen && menuState.sourceKey === sourceKey;
  useEffect(() => {
    if (!menuHere) setTarget(null);
  }, [menuHere]);

  const allIds = shown.allIds;
  const idsForSelection = useMemo(() => (checked.size > 0 ? allIds() : []), [checked.size > 0, allIds]);
  const { allSelected, someSelected, onSelectAllChange, onItemSelectedChange } = useSelectAll(idsForSelection.length > 0 ? idsForSelection : [], checked, setChecked);
  const onShiftClick = useShiftClickSelection(idsForSelection, setChecked);

  const editedRef = useRef(edited);
  editedRef.current = edited;
  const write = useCallback(
    async (cell: EditedCell, text: string | boolean): Promise<boolean> => {
      const value = parseEditText(text, cell.kind);
      if (value === undefined) return false;
      try {
        await updateDocument({ path: [...parentPath, cell.documentId], fieldPath: cell.fieldPath, value });
      } catch (error) {
        showToast({ title: t("common.error"), description: errorText(error, t("firestore.errorSavingDocument")), color: "danger" });
      }
      return true;
    },
    [joined, updateDocument, t],
  );

  const openInTree = useCallback(
    (id: string) => {
      closeMenu();
      setViewMode("tree");
      navigate(firestoreDataRoute(databaseId, [...parentPath, id]));
    },
    [closeMenu, setViewMode, navigate, databaseId, joined],
  );

  const latest = useRef({ checked, canWrite, shown, databaseId });
  latest.current = { checked, canWrite, shown, databaseId };
  const handlers = useMemo<RowHandlers>(
    () => ({
      onCheck: (id, isChecked, shiftKey) => {
        let ranged = false;
        onShiftClick(id, { shiftKey, preventDefault: () => (ranged = true), stopPropagation: () => {} });
        if (!ranged) onItemSelectedChange(id, isChecked);
      },
      onAuxClick: (id, event) => openOnMiddleClick(event, firestoreDataRoute(latest.current.databaseId, [...parentPath, id])),
      onContextMenu: (id, event) => {
        const { checked: rows, canWrite: writable, shown: documents, databaseId: database } = latest.current;
        const data = documents.collection[id]?.data ?? null;
        let items: ContextMenuItem[];
        let onAction: (key: string) => void;
        if (rows.has(id) && rows.size > 1) {
          const targets = [...rows];
          if (writable) {
            items = [{ key: "delete", label: t("firestore.deleteDocuments", { count: targets.length }), color: "danger", icon: <Trash2 size={14} /> }];
            onAction = () => {
              onDeleteDocuments(targets.map((row) => [...parentPath, row]));
              setChecked(new Set());
            };
          } else {
            const menu = documentMenu({ databaseId: database, collectionPath: parentPath, id, data }, { canWrite: false, describeCopies: false, onDuplicate: onDuplicateDocument, onDelete: onDeleteDocuments });
            items = menu.items.filter((item) => item.key === "copyId");
            onAction = menu.onAction;
          }
        } else {
          const menu = documentMenu(
            { databaseId: database, collectionPath: parentPath, id, data },
            {
              canWrite: writable,
              describeCopies: false,
              openInTree: () => openInTree(id),
              onDuplicate: onDuplicateDocument,
              onDelete: (paths) => {
                onDeleteDocuments(paths);
                setChecked(new Set());
              },
            },
          );
          items = menu.items;
          onAction = menu.onAction;
        }
        setTarget(id);
        (document.activeElement as HTMLElement | null)?.blur?.();
        contextMenu(items, onAction, sourceKey)(event);
      },
      openInTree,
      startEdit: (id, column, value) => {
        if (!latest.current.canWrite) return;
        const kind = cellEditKind(value);
        if (kind === "map" || kind === "array") {
          openInTree(id);
          return;
        }
        closeMenu();
        const previous = editedRef.current;
        if (previous && previous.documentId === id && previous.fieldPath === column) return;
        if (previous) void write(previous, previous.draft);
        const next = { documentId: id, fieldPath: column, kind, draft: kind === "boolean" ? String(value === true) : valueToEditText(value, kind) };
        editedRef.current = next;
        setEdited(next);
      },
      setDraft: (draft) => setEdited((current) => (current ? { ...current, draft } : current)),
      commit: (text) => {
        const cell = editedRef.current;
        if (!cell || !latest.current.canWrite) return;
        if (parseEditText(text, cell.kind) === undefined) return;
        editedRef.current = null;
        setEdited(null);
        void write(cell, text);
      },
      cancel: () => {
        editedRef.current = null;
        setEdited(null);
      },
      navigateTo: (text) => navigate(firestoreDataRoute(latest.current.databaseId, splitFirestorePath(text))),
    }),
    [joined, onShiftClick, onItemSelectedChange, t, documentMenu, onDeleteDocuments, onDuplicateDocument, openInTree, contextMenu, sourceKey, closeMenu, write, navigate],
  );

  // Another live page when the bottom comes within 120 px.
  const scrollRef = useRef<HTMLDivElement | null>(null);
  useNextPageOnScroll(scrollRef, parentPath, shown, NEXT_PAGE_DISTANCE);

  const referenceTree = live ? null : filtered;
  const columns = layout.visibleColumnIds;
  const labels = useMemo<RowLabels>(
    () => ({
      select: t("common.selectAll"),
      referenceInvalid: t("tooltips.referencePathInvalid"),
      referenceClick: canWrite ? t("tooltips.clickToEditOrNavigate", { modKey: MOD_KEY_LABEL }) : t("tooltips.clickToNavigate"),
    }),
    [t, canWrite],
  );
  const header = (
    <PaneHeader
      icon={<Files className={PANE_ICON_CLASSES} />}
      trailing={
        <>
          {canWrite && checked.size > 0 && shown.total > 0 && (
            <ToolbarCountButton
              icon={<Trash2 size={14} aria-hidden />}
              label={t("firestore.deleteDocuments", { count: checked.size })}
              count={checked.size}
              onPress={() => {
                onDeleteDocuments([...checked].map((id) => [...parentPath, id]));
                setChecked(new Set());
              }}
            />
          )}
          {shown.total > 0 && <ColumnsPopover candidates={candidates} layout={layout} labelOf={labelOf} />}
          {canWrite && (
            <HeaderActionButton label={t("firestore.addDocument")} icon={<Plus size={14} />} keyboardShortcut="mod+n" onPress={() => onAddDocument([...parentPath])} data-testid="firestore-add-document" />
          )}
        </>
      }
    >
      <span className={cn(PANE_TITLE_CLASSES, "select-text")}>{parentPath[parentPath.length - 1]}</span>
    </PaneHeader>
  );

  if (shown.count === 0) {
    return (
      <div className="flex h-full min-h-0 flex-col" data-testid={`firestore-document-table-${joined}`}>
        {header}
        <p className="p-4 text-center text-sm text-muted">{t(shown.narrowing ? "firestore.sortFilter.noDocumentsMatchFilter" : "firestore.noDocumentsInCollection")}</p>
      </div>
    );
  }

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid={`firestore-document-table-${joined}`}>
      {header}
      <div className={TABLE_AREA_CLASS}>
        <DataTable ariaLabel={t("aria.collectionDocuments")} tableId={tableId} scrollContainerRef={scrollRef} density="comfortable">
          <DataTableHeader>
            {canWrite && (
              <DataTableColumn id="selection" width={56} style={fixedColumnWidth(56)} className={SELECTION_HEADER_CELL_CLASS} aria-label={t("common.selectAll")}>
                <SelectAllCheckbox
                  label={t("common.selectAll")}
                  allSelected={checked.size > 0 && allSelected}
                  someSelected={checked.size > 0 && someSelected}
                  onChange={(all) => (all ? setChecked(new Set(allIds())) : onSelectAllChange(false))}
                />
              </DataTableColumn>
            )}
            {columns.map((column) => (
              <DataTableColumn
                key={column}
                id={column}
                defaultWidth={column === DOCUMENT_ID_FIELD ? 200 : 160}
                minWidth={column === DOCUMENT_ID_FIELD ? 120 : 80}
                extraContextMenuItems={[{ key: "hide-column", label: t("firestore.columns.hide") }]}
                onContextMenuAction={(key) => key === "hide-column" && layout.setColumnVisible(column, false)}
              >
                <span data-testid={`firestore-table-header-${column}`}>{labelOf(column)}</span>
              </DataTableColumn>
            ))}
          </DataTableHeader>
          <DataTableVirtualBody
            count={shown.count}
            rowHeight={TABLE_ROW_HEIGHT}
            overscan={TABLE_OVERSCAN}
            rowKey={(index) => shown.idsInRange(index, index + 1)[0]}
            renderRow={(index) => {
              const id = shown.idsInRange(index, index + 1)[0];
              return (
                <TableRow
                  id={id}
                  data={shown.collection[id]?.data}
                  columns={columns}
                  labels={labels}
                  checked={checked.has(id)}
                  isTarget={target === id}
                  edited={edited?.documentId === id ? edited : null}
                  canWrite={canWrite}
                  prefs={prefs}
                  referenceTree={referenceTree}
                  handlers={handlers}
                />
              );
            }}
          />
        </DataTable>
      </div>
    </div>
  );
}
