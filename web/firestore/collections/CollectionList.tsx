import { cn } from "@heroui/react";
import { useAtomValue } from "jotai";
import { Copy, ExternalLink, FolderOpen, FolderPlus, Layers, Trash2 } from "lucide-react";
import { useCallback, type ReactNode } from "react";
import { useLocation, useNavigate } from "react-router";
import { currentConnectionAtom } from "../../connections/connections";
import { useTranslator } from "../../foundation/i18n";
import { firestoreDataRoute, parseFirestoreRoute } from "../../shell/routes/route-paths";
import { openInNewTabMenuItem, openOnMiddleClick, preventMiddleClickDefault } from "../../shell/tabs/tab-clicks";
import { openTab } from "../../shell/tabs/tab-store";
import { externalConsoleAction } from "../../ui/helpers/console-urls";
import { externalConsoleMenuItem, openExternalUrlWithToast } from "../../ui/helpers/open-external";
import { useContextMenuTrigger, type ContextMenuItem } from "../../ui/widgets/context-menu";
import { showToast } from "../../ui/widgets/toast";
import { HeaderActionButton } from "../../ui/widgets/toolbar";
import { DEFAULT_DATABASE_ID, useSubcollectionIds } from "../cache/cache-atoms";
import { useCanWrite } from "../can-write";
import { listRowSelectionClasses, useListMultiSelect } from "./list-selection";

export const PANE_TITLE_CLASSES = "min-w-0 truncate font-mono text-xs text-foreground";
export const PANE_ICON_CLASSES = "size-3.5 shrink-0";

export function PaneHeader({ icon, children, trailing, className }: { icon?: ReactNode; children: ReactNode; trailing?: ReactNode; className?: string }) {
  return (
    <div className={cn("flex min-h-9 shrink-0 items-center justify-between gap-2 border-b border-border bg-background px-2", className)}>
      <div className="flex min-w-0 flex-1 items-center gap-1.5">
        {icon && <span className="text-muted">{icon}</span>}
        {children}
      </div>
      {trailing && <div className="flex shrink-0 items-center gap-1">{trailing}</div>}
    </div>
  );
}

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export interface CollectionListProps {
  path: readonly string[];
  selectedCollectionId: string | null;
  onAddCollection: (path: string[]) => void;
  onDeleteCollections: (paths: string[][]) => void;
}

/** The root collections of the database, or the subcollections of a document. */
export function CollectionList({ path, selectedCollectionId, onAddCollection, onDeleteCollections }: CollectionListProps) {
  const t = useTranslator();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const databaseId = parseFirestoreRoute(pathname).databaseId ?? DEFAULT_DATABASE_ID;
  const ids = useSubcollectionIds(path);
  const { canWrite } = useCanWrite();
  const connection = useAtomValue(currentConnectionAtom);
  const contextMenu = useContextMenuTrigger();
  const joined = path.join("/");
  const sourceKey = `firestore-collections:${path.length === 0 ? "__root__" : joined}`;
  const routeOf = useCallback((id: string) => firestoreDataRoute(databaseId, [...path, id]), [databaseId, joined]);
  const selection = useListMultiSelect({
    itemIds: ids,
    activeId: selectedCollectionId,
    resetKey: joined,
    contextMenuSourceKey: sourceKey,
    onNavigate: (id) => navigate(routeOf(id)),
  });

  const copy = async (text: string, description?: string) => {
    try {
      await navigator.clipboard.writeText(text);
      showToast({ title: t("common.copied"), description, color: "success" });
    } catch (error) {
      showToast({ title: t("common.error"), description: errorText(error, t("common.unknownError")), color: "danger" });
    }
  };

  const menuFor = (id: string) => {
    const collectionPath = [...path, id];
    const copyItems: ContextMenuItem[] = [
      { key: "copyId", label: t("firestore.copyId"), icon: <Copy size={14} /> },
      { key: "copyPath", label: t("firestore.copyPath"), icon: <Copy size={14} /> },
    ];
    const bulk = selection.isBulkSelectionContext(id);
    const targets = selection.getBulkTargets(id);
    const consoleAction = externalConsoleAction(connection, "firestore", { databaseId, pathSegments: collectionPath });
    const items: ContextMenuItem[] = bulk
      ? canWrite
        ? [{ key: "delete", label: t("firestore.deleteCollections", { count: targets.length }), color: "danger", icon: <Trash2 size={14} /> }]
        : copyItems
      : [
          openInNewTabMenuItem(t),
          ...copyItems,
          ...(consoleAction ? [{ ...externalConsoleMenuItem(consoleAction, t), icon: <ExternalLink size={14} /> }] : []),
          ...(canWrite ? [{ key: "delete", label: t("firestore.deleteCollection"), color: "danger" as const, icon: <Trash2 size={14} /> }] : []),
        ];
    const onAction = (key: string) => {
      if (key === "openInNewTab") openTab(routeOf(id));
      else if (key === "copyId") void copy(id, t("firestore.collectionIdCopied", { id }));
      else if (key === "copyPath") void copy(collectionPath.join("/"));
      else if (key === "delete") onDeleteCollections(targets.map((target) => [...path, target]));
      else if (consoleAction && key === consoleAction.key) openExternalUrlWithToast(consoleAction.url, t);
    };
    return selection.wrapContextMenuHandler(id, contextMenu(items, onAction, sourceKey));
  };

  const list = (
    <div role="listbox" aria-label={t("aria.collections")} aria-multiselectable className="flex flex-col py-1" data-testid={`firestore-collection-list-${joined || "root"}`}>
      {ids.map((id) => {
        const state = selection.getItemSelectionState(id);
        return (
          <button
            key={id}
            type="button"
            role="option"
            aria-selected={state.isCurrent}
            data-testid={`firestore-collection-${id}`}
            className={listRowSelectionClasses(state, "mx-1 truncate rounded px-2 py-1 text-left font-mono text-sm")}
            onClick={(event) => selection.handleItemClick(id, event)}
            onMouseDown={preventMiddleClickDefault}
            onAuxClick={(event) => openOnMiddleClick(event, routeOf(id))}
            onContextMenu={menuFor(id)}
          >
            {id}
          </button>
        );
      })}
    </div>
  );

  if (path.length > 0) return ids.length === 0 ? null : <div className="border-b border-border">{list}</div>;
  return (
    <div className="flex h-full min-h-0 flex-col">
      <PaneHeader
        icon={<Layers className={PANE_ICON_CLASSES} />}
        trailing={
          canWrite ? (
            <HeaderActionButton
              label={t("firestore.createCollection")}
              icon={<FolderPlus size={14} />}
              onPress={() => onAddCollection([...path])}
              data-testid="firestore-create-collection"
            />
          ) : undefined
        }
      >
        <span className={cn(PANE_TITLE_CLASSES, "select-text")}>{databaseId}</span>
      </PaneHeader>
      {ids.length === 0 ? (
        <div className="flex flex-1 flex-col items-center justify-center gap-2 text-sm text-muted">
          <FolderOpen size={40} className="opacity-50" aria-hidden />
          {t("firestore.noCollections")}
        </div>
      ) : (
        <div className="min-h-0 flex-1 overflow-auto">{list}</div>
      )}
    </div>
  );
}
