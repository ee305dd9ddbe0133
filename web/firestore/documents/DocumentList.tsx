import { Button, cn } from "@heroui/react";
import { useSetAtom } from "jotai";
import { Files, Plus, Trash2 } from "lucide-react";
import { memo, useCallback, useLayoutEffect, useMemo, useRef, type MouseEvent } from "react";
import { useLocation, useNavigate } from "react-router";
import { useTranslator } from "../../foundation/i18n";
import { firestoreDataRoute, parseFirestoreRoute } from "../../shell/routes/route-paths";
import { openOnMiddleClick, preventMiddleClickDefault } from "../../shell/tabs/tab-clicks";
import { OverflowTooltip } from "../../ui/editors/OverflowTooltip";
import { useContextMenuTrigger, type ContextMenuItem } from "../../ui/widgets/context-menu";
import { assignRowSlots } from "../../ui/widgets/data-table/DataTableVirtualBody";
import { rowWindow, useScrollView } from "../../ui/widgets/virtual-window";
import { HeaderActionButton } from "../../ui/widgets/toolbar";
import { DEFAULT_DATABASE_ID } from "../cache/cache-atoms";
import { useCanWrite } from "../can-write";
import { PANE_ICON_CLASSES, PANE_TITLE_CLASSES, PaneHeader } from "../collections/CollectionList";
import { listRowSelectionClasses, useListMultiSelect, type ItemSelectionState } from "../collections/list-selection";
import { runLiveQueryAtom } from "../loading/load-atoms";
import { collectionFiltersAtom } from "../query/query-atoms";
import { EMPTY_QUERY_STATE } from "../query/query-logic";
import { useFirestoreDisplayPrefs } from "../values/display-prefs";
import { useDocumentMenu } from "./document-actions";
import { fieldView } from "./field-views";
import { showsCountLine, useNextPageOnScroll, useShownDocuments } from "./shown-documents";

export const ROW_HEIGHT = 32;
export const SORTED_ROW_HEIGHT = 52;
export const LIST_OVERSCAN = 10;

export interface DocumentListProps {
  parentPath: readonly string[];
  selectedDocumentId: string | null;
  onAddDocument: (collectionPath: string[]) => void;
  onDeleteDocuments: (paths: string[][]) => void;
  onDuplicateDocument: (path: string[]) => void;
}

interface RowProps {
  id: string;
  /** Where the row stands in the list, and its height. */
  top: number;
  height: number;
  sortText: string | null;
  state: ItemSelectionState;
  sourceKey: string;
  onClick: (id: string, event: MouseEvent) => void;
  onAuxClick: (id: string, event: MouseEvent) => void;
  onContextMenu: (id: string, event: MouseEvent) => void;
}

const sameState = (a: ItemSelectionState, b: ItemSelectionState) =>
  a.isCurrent === b.isCurrent && a.isMultiSelected === b.isMultiSelected && a.isFocusedWithinMultiSelection === b.isFocusedWithinMultiSelection && a.isContextMenuTarget === b.isContextMenuTarget;

// Placed in the list by itself, with no wrapper; re-renders only when its id, place, sort text or
// selection flags change; the handlers are stable.
const DocumentRow = memo(
  function DocumentRow({ id, top, height, sortText, state, sourceKey, onClick, onAuxClick, onContextMenu }: RowProps) {
    const quiet = state.isCurrent && !state.isMultiSelected ? "text-accent-foreground/80" : "text-muted";
    return (
      <div
        role="option"
        aria-selected={state.isCurrent}
        aria-current={state.isCurrent ? "true" : undefined}
        aria-label={sortText === null ? id : `${id} ${sortText}`}
        data-firestore-document-id={id}
        data-firestore-context-menu-source-key={sourceKey}
        data-firestore-multi-selected={state.isMultiSelected ? "true" : undefined}
        data-selected-document-id={state.isCurrent ? id : undefined}
        data-testid={`firestore-document-${id}`}
        className={listRowSelectionClasses(state, "absolute top-0 left-0 flex w-full cursor-pointer flex-col justify-center px-3")}
        style={{ height, transform: `translateY(${top}px)` }}
        onClick={(event) => onClick(id, event)}
        onMouseDown={preventMiddleClickDefault}
        onAuxClick={(event) => onAuxClick(id, event)}
        onContextMenu={(event) => onContextMenu(id, event)}
      >
        <OverflowTooltip text={id} className="font-mono text-sm">
          {id}
        </OverflowTooltip>
        {sortText !== null && <span className={cn("overflow-clip text-xs text-ellipsis whitespace-nowrap", quiet)}>{sortText}</span>}
      </div>
    );
  },
  (a, b) => a.id === b.id && a.top === b.top && a.height === b.height && a.sortText === b.sortText && a.sourceKey === b.sourceKey && sameState(a.state, b.state) && a.onClick === b.onClick,
);

/** The documents pane of a collection in the tree and JSON views: a virtualised list of ids in the query's order. */
export function DocumentList({ parentPath, selectedDocumentId, onAddDocument, onDeleteDocuments, onDuplicateDocument }: DocumentListProps) {
  const t = useTranslator();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const databaseId = parseFirestoreRoute(pathname).databaseId ?? DEFAULT_DATABASE_ID;
  const { canWrite } = useCanWrite();
  const prefs = useFirestoreDisplayPrefs();
  const shown = useShownDocuments(parentPath);
  const setFilters = useSetAtom(collectionFiltersAtom);
  const runLiveQuery = useSetAtom(runLiveQueryAtom);
  const contextMenu = useContextMenuTrigger();
  const documentMenu = useDocumentMenu(t);
  const joined = parentPath.join("/");
  const sourceKey = `firestore-documents:${joined}`;
  const rowHeight = shown.sortField !== null ? SORTED_ROW_HEIGHT : ROW_HEIGHT;
  const scrollRef = useRef<HTMLDivElement | null>(null);
  const slotOf = useRef<ReadonlyMap<string, number>>(new Map());

  const routeOf = useCallback((id: string) => firestoreDataRoute(databaseId, [...parentPath, id]), [databaseId, joined]);
  const selection = useListMultiSelect({
    itemIds: shown.allIds,
    activeId: selectedDocumentId,
    resetKey: joined,
    contextMenuSourceKey: sourceKey,
    onNavigate: (id) => navigate(routeOf(id)),
  });

  // Every row has the height of the moment, so the rows in view follow from the scroll offset
  // alone, in the render that brings a new list or height. A scroll draws its rows before the
  // frame that shows it.
  const view = useScrollView(scrollRef, { drawScrollsAtOnce: true });

  // Another page on live projects when the bottom comes within three rows.
  useNextPageOnScroll(scrollRef, parentPath, shown, rowHeight * 3);

  // Stable handlers for the memoised rows; they read the latest state through a ref.
  const latest = useRef({ selection, shown, canWrite, databaseId });
  latest.current = { selection, shown, canWrite, databaseId };
  const onRowClick = useCallback((id: string, event: MouseEvent) => latest.current.selection.handleItemClick(id, event), []);
  const onRowAuxClick = useCallback((id: string, event: MouseEvent) => openOnMiddleClick(event, routeOf(id)), [routeOf]);
  const onRowContextMenu = useCallback(
    (id: string, event: MouseEvent) => {
      const { selection: current, shown: documents, canWrite: writable, databaseId: database } = latest.current;
      const data = documents.collection[id]?.data ?? null;
      let items: ContextMenuItem[];
      let onAction: (key: string) => void;
      if (current.isBulkSelectionContext(id)) {
        const targets = current.getBulkTargets(id);
        if (writable) {
          items = [{ key: "delete", label: t("firestore.deleteDocuments", { count: targets.length }), color: "danger", icon: <Trash2 size={14} /> }];
          onAction = () => onDeleteDocuments(targets.map((target) => [...parentPath, target]));
        } else {
          const menu = documentMenu({ databaseId: database, collectionPath: parentPath, id, data }, { canWrite: false, describeCopies: true, onDuplicate: onDuplicateDocument, onDelete: onDeleteDocuments });
          items = menu.items.filter((item) => item.key === "copyId" || item.key === "copyPath" || item.key === "copyAsJson");
          onAction = menu.onAction;
        }
      } else {
        const menu = documentMenu({ databaseId: database, collectionPath: parentPath, id, data }, { canWrite: writable, describeCopies: true, onDuplicate: onDuplicateDocument, onDelete: onDeleteDocuments });
        items = menu.items;
        onAction = menu.onAction;
      }
      current.wrapContextMenuHandler(id, contextMenu(items, onAction, sourceKey))(event);
    },
    [t, joined, sourceKey, documentMenu, contextMenu, onDeleteDocuments, onDuplicateDocument],
  );

  const { first, end } = rowWindow(view, rowHeight, shown.count, LIST_OVERSCAN);
  const ids = end > first ? shown.idsInRange(first, end) : [];
  // Rows keep their elements: a row coming into view takes those of one that left it.
  const { slots, next } = assignRowSlots(slotOf.current, ids);
  useLayoutEffect(() => {
    slotOf.current = next;
  });

  // The same element while the query or the rows change, so React passes it by.
  const header = useMemo(
    () => (
      <PaneHeader
        className="sticky top-0 z-10"
        icon={<Files className={PANE_ICON_CLASSES} />}
        trailing={
          canWrite ? (
            <HeaderActionButton label={t("firestore.addDocument")} icon={<Plus size={14} />} keyboardShortcut="mod+n" onPress={() => onAddDocument([...parentPath])} data-testid="firestore-add-document" />
          ) : undefined
        }
      >
        <span className={cn(PANE_TITLE_CLASSES, "select-text")}>{parentPath[parentPath.length - 1]}</span>
      </PaneHeader>
    ),
    // The path's key stands for the path.
    [canWrite, t, joined, onAddDocument],
  );

  if (shown.total === 0 && !shown.narrowing) {
    return (
      <div className="flex h-full min-h-0 flex-col">
        {header}
        <p className="p-4 text-center text-sm text-muted">{t("firestore.noDocumentsInCollection")}</p>
      </div>
    );
  }

  const clearFilter = () => {
    setFilters((previous) => ({ ...previous, [joined]: EMPTY_QUERY_STATE }));
    if (shown.live) void runLiveQuery({ collectionPath: [...parentPath], queryState: EMPTY_QUERY_STATE });
  };
  const sortField = shown.sortField;

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid={`firestore-document-list-${joined}`}>
      {header}
      {showsCountLine(shown) && (
        <p className="border-b border-border px-3 py-1 text-xs text-muted" data-testid="firestore-document-count">
          {t(shown.count === 1 ? "firestore.documentCount" : "firestore.documentCountPlural", { count: shown.count })}
        </p>
      )}
      <div ref={scrollRef} className="min-h-0 flex-1 overflow-auto">
        {shown.count === 0 && shown.narrowing ? (
          <div className="flex flex-col items-center gap-2 p-4 text-sm text-muted">
            <p>{t("firestore.sortFilter.noDocumentsMatchFilter")}</p>
            <Button size="sm" variant="primary" onPress={clearFilter}>
              {t("firestore.sortFilter.clearFilter")}
            </Button>
          </div>
        ) : (
          <div role="listbox" aria-label={t("firestore.documents")} aria-multiselectable className="relative w-full" style={{ height: shown.count * rowHeight }}>
            {ids.map((id, i) => {
              const sortText = sortField !== null ? fieldView(shown.collection[id]?.data, sortField, prefs).full : null;
              return (
                <DocumentRow
                  key={slots[i]}
                  id={id}
                  top={(first + i) * rowHeight}
                  height={rowHeight}
                  sortText={sortText}
                  state={selection.getItemSelectionState(id)}
                  sourceKey={sourceKey}
                  onClick={onRowClick}
                  onAuxClick={onRowAuxClick}
                  onContextMenu={onRowContextMenu}
                />
              );
            })}
          </div>
        )}
      </div>
    </div>
  );
}

