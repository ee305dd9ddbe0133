import { Button, cn, Spinner } from "@heroui/react";
import { useAtom, useAtomValue, useSetAtom } from "jotai";
import { File, FolderPlus, SlidersHorizontal } from "lucide-react";
import { AnimatePresence, motion } from "motion/react";
import { memo, useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { firebaseClientsAtom } from "../../connections/firebase-clients";
import { useTranslator } from "../../foundation/i18n";
import { useIsStorageLoading } from "../../foundation/storage/nativeStoreAtom";
import { firestoreDataRoute, parseFirestoreRoute } from "../../shell/routes/route-paths";
import { routePrefixMatcher, useSectionHistory } from "../../ui/helpers/section-history";
import { showToast } from "../../ui/widgets/toast";
import { HeaderActionButton, HeaderActionsPortal } from "../../ui/widgets/toolbar";
import { HintTooltip } from "../../ui/widgets/tooltip";
import {
  DEFAULT_DATABASE_ID,
  firestoreColumnWidthsAtom,
  firestoreViewModeAtom,
  selectedDatabaseIdAtom,
  useDocumentPresence,
  useFilteredFirestoreData,
  useFirstDocumentHint,
} from "../cache/cache-atoms";
import { useCanWrite } from "../can-write";
import { CollectionList, PANE_ICON_CLASSES, PANE_TITLE_CLASSES, PaneHeader } from "../collections/CollectionList";
import { DisplayPrefsPanel } from "../collections/DisplayPrefsPanel";
import { layoutPaneWidths, parseStoredPaneWidths, resetPaneWidth, setPaneWidth, storedPaneWidthsEqual, type PaneId } from "../collections/pane-widths";
import { CreateDocumentDrawer } from "../create/CreateDocumentDrawer";
import { CreateCollectionDialog, DeleteFirestoreDialog } from "../delete/FirestoreDialogs";
import { DocumentJsonEditor } from "../documents/DocumentJsonEditor";
import { DocumentList } from "../documents/DocumentList";
import { DocumentTable } from "../documents/DocumentTable";
import { DocumentEditor } from "../editor/DocumentEditor";
import { firestoreLoadErrorAtom, firestoreLoadingAtom, loadFirestoreAtom } from "../loading/load-atoms";
import { FirestorePathBar } from "../paths/FirestorePathBar";
import { CollectionQueryBar } from "../query-builder/QueryBuilder";
import { collectionFiltersAtom, liveQueryByPathAtom } from "../query/query-atoms";
import { hasQueryState, type FirestoreQueryState } from "../query/query-logic";
import { useDocumentUndo } from "../writes/edit-atoms";
import { buildPaneList, dataPathOf, queryCollectionOf, visibleSlots, type FirestorePane } from "./pane-list";
import { useDatabaseLoad, useFocusRefresh, useHasRememberedPath, usePathLoading, useRememberedPath, useRouteDatabase } from "./page-effects";
import { ResizablePane } from "./ResizablePane";
import { viewModeOf, ViewModeSwitch, type FirestoreViewMode } from "./ViewModeSwitch";

// The panes follow their own state: an update of the page alone (its measured width, a dialog)
// passes them by instead of drawing every list and the document again.
const Collections = memo(CollectionList);
const Documents = memo(DocumentList);
const DocumentsTable = memo(DocumentTable);

const DEFAULT_PAGE_WIDTH = 1000;
const ROOT_PATH: readonly string[] = [];
const RESIZE_QUIET_MS = 150;
const SLIDE = { duration: 0.2, ease: "easeOut" } as const;
const isFirestoreLocation = routePrefixMatcher("/firestore");

/** The view of one document under its subcollections: tree or JSON; nothing in table mode. */
export function DocumentDetailBody({ path, viewMode }: { path: readonly string[]; viewMode: FirestoreViewMode }) {
  const t = useTranslator();
  const presence = useDocumentPresence(path);
  const { canWrite } = useCanWrite();
  if (presence === null || presence === "pending") return null;
  const missing = presence === "missing";
  const view = missing && !canWrite ? null : viewMode === "tree" ? <DocumentEditor path={path} /> : viewMode === "json" ? <DocumentJsonEditor path={path} /> : null;
  return (
    <>
      {missing && <p className="px-3 py-2 text-sm text-muted">{t("firestore.documentDoesNotExist")}</p>}
      {view && <div className="min-h-0 flex-1">{view}</div>}
    </>
  );
}

const DocumentDetail = memo(DocumentDetailBody);

interface DialogState {
  drawer: { open: boolean; collectionPath: string[]; name: string; duplicateFrom: string[] | null };
  createCollection: { open: boolean; parentPath: string[] };
  deletion: { paths: string[][]; isCollection: boolean } | null;
}

const CLOSED_DRAWER: DialogState["drawer"] = { open: false, collectionPath: [], name: "", duplicateFrom: null };
const INITIAL_DIALOGS: DialogState = { drawer: CLOSED_DRAWER, createCollection: { open: false, parentPath: [] }, deletion: null };

const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "tel", "email", "password", "number", ""]);

/** Text fields keep their own undo; a read-only input (an inline text at rest) has none. */
export function isOwnUndoTarget(target: EventTarget | null): boolean {
  if (target instanceof HTMLTextAreaElement) return !target.readOnly;
  if (target instanceof HTMLInputElement) return !target.readOnly && TEXT_INPUT_TYPES.has(target.type);
  return target instanceof HTMLElement && (target.isContentEditable || target.closest('[contenteditable="true"], [contenteditable=""]') !== null);
}

/** The keys that move through document edits, else through the section's history. */
function useUndoKeys(documentPath: readonly string[], history: ReturnType<typeof useSectionHistory>) {
  const t = useTranslator();
  const undo = useDocumentUndo(documentPath);
  const latest = useRef({ undo, history });
  latest.current = { undo, history };
  // An undo or redo being written, until its entry has moved to the other stack. An edit being
  // written enters the history only once written: a key pressed meanwhile waits for either.
  const pending = useRef<Promise<void> | null>(null);
  useEffect(() => {
    const track = (work: Promise<void>) => {
      const done: Promise<void> = work.finally(() => {
        if (pending.current === done) pending.current = null;
      });
      pending.current = done;
    };
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.key.toLowerCase() !== "z") return;
      if (isOwnUndoTarget(event.target)) return;
      const { undo: edits, history: moves } = latest.current;
      const redo = event.shiftKey;
      const report = (result: string) => {
        if (result === "conflict") showToast({ title: t("firestore.undoConflict"), color: "warning" });
      };
      const move = () => {
        const { history: now } = latest.current;
        if (redo ? now.canGoForward : now.canGoBack) {
          if (redo) now.goForward();
          else now.goBack();
        }
      };
      const written = edits.beingWritten();
      if (pending.current || written) {
        // The stacks change when the write in flight ends: this key waits for it, so a quick press
        // undoes the edit just made or redone instead of leaving the document.
        event.preventDefault();
        track(
          Promise.all([pending.current, written]).then(async () => {
            const { undo: now } = latest.current;
            const result = await (redo ? now.redo() : now.undo());
            if (result === "no_history") move();
            else report(result);
          }),
        );
      } else if (redo ? edits.canRedo : edits.canUndo) {
        event.preventDefault();
        track((redo ? edits.redo() : edits.undo()).then(report));
      } else if (redo ? moves.canGoForward : moves.canGoBack) {
        event.preventDefault();
        move();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [t]);
}

/** The page width, measured and followed; slot elements follow at once, the state after a quiet period. */
function usePageWidth(apply: (width: number) => void) {
  const [width, setWidth] = useState(DEFAULT_PAGE_WIDTH);
  const [container, setContainerState] = useState<HTMLDivElement | null>(null);
  // The element and its width come in one update, so that the page renders once more, not twice.
  const setContainer = useCallback((element: HTMLDivElement | null) => {
    setContainerState(element);
    if (element) setWidth(element.clientWidth || DEFAULT_PAGE_WIDTH);
  }, []);
  const latestApply = useRef(apply);
  latestApply.current = apply;
  useLayoutEffect(() => {
    if (!container || typeof ResizeObserver === "undefined") return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const observer = new ResizeObserver(() => {
      const next = container.clientWidth;
      latestApply.current(next);
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => setWidth(next), RESIZE_QUIET_MS);
    });
    observer.observe(container);
    return () => {
      observer.disconnect();
      if (timer !== null) clearTimeout(timer);
    };
  }, [container]);
  return { width, setContainer };
}

function SortFilterToggle({ collectionPath, open, onToggle }: { collectionPath: readonly string[]; open: boolean; onToggle: () => void }) {
  const t = useTranslator();
  const key = collectionPath.join("/");
  const stored = useAtomValue(collectionFiltersAtom) as Record<string, FirestoreQueryState>;
  const live = useAtomValue(liveQueryByPathAtom);
  const active = hasQueryState(live[key] ?? stored[key]);
  const label = t("firestore.sortFilter.tooltip");
  return (
    <HintTooltip label={label}>
      <Button
        isIconOnly
        size="sm"
        variant="ghost"
        aria-label={label}
        aria-pressed={open}
        data-testid="firestore-sort-filter-toggle"
        className={cn(open && "bg-default", !open && active && "text-warning")}
        onPress={onToggle}
      >
        <SlidersHorizontal size={14} />
      </Button>
    </HintTooltip>
  );
}

function AutoOpen({ databaseId }: { databaseId: string }) {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const hint = useFirstDocumentHint();
  // Right after the route names another database the cache still reads the one before.
  const cachedDatabaseId = useAtomValue(selectedDatabaseIdAtom);
  useEffect(() => {
    if (!hint.hasData || hint.firstCollectionId === null || cachedDatabaseId !== databaseId) return;
    // Only while the bare data route still shows: a user who went on to another section or path stays there.
    const route = parseFirestoreRoute(pathname);
    if (route.section !== "data" || route.dataPathParts.length > 0) return;
    const path = hint.firstDocumentId !== null ? [hint.firstCollectionId, hint.firstDocumentId] : [hint.firstCollectionId];
    navigate(firestoreDataRoute(databaseId, path), { replace: true });
  }, [hint, databaseId, cachedDatabaseId, navigate, pathname]);
  return null;
}

/** The data section of a Firestore database: panes of collections, documents and fields that follow the route's path. */
export function FirestoreDataPage() {
  const t = useTranslator();
  const { pathname } = useLocation();
  const route = parseFirestoreRoute(pathname);
  const databaseId = route.databaseId?.trim() || DEFAULT_DATABASE_ID;
  const path = useMemo(() => dataPathOf(route.dataPathParts), [route.dataPathParts.join("\u0000")]);
  const hasClient = Boolean(useAtomValue(firebaseClientsAtom).firestore);
  const { canWrite } = useCanWrite();
  const storageLoading = useIsStorageLoading("firestoreDataCache");
  // When the page first shows and when the stored cache arrives, the lists draw first and the open
  // document's fields in the render after, so the rows are not held back by the document's view.
  const showDocument = useDeferredValue(!storageLoading, false);
  const loading = useAtomValue(firestoreLoadingAtom);
  const loadError = useAtomValue(firestoreLoadErrorAtom);
  const load = useSetAtom(loadFirestoreAtom);
  const viewMode = viewModeOf(useAtomValue(firestoreViewModeAtom));
  const filtered = useFilteredFirestoreData();
  const hasRootCollections = Object.keys(filtered).length > 0;
  const hasRemembered = useHasRememberedPath(databaseId);
  const history = useSectionHistory(isFirestoreLocation);
  const documentPath = path.length >= 2 && path.length % 2 === 0 ? path : [];

  useRouteDatabase(databaseId);
  useDatabaseLoad(databaseId);
  useRememberedPath(databaseId, path);
  usePathLoading(path);
  useFocusRefresh(path);
  useUndoKeys(documentPath, history);

  // Dialogs.
  const [dialogs, setDialogs] = useState<DialogState>(INITIAL_DIALOGS);
  const addCollection = useCallback((parentPath: string[]) => setDialogs((d) => ({ ...d, drawer: { ...d.drawer, name: "" }, createCollection: { open: true, parentPath } })), []);
  const addDocument = useCallback((collectionPath: string[]) => setDialogs((d) => ({ ...d, drawer: { open: true, collectionPath, name: "", duplicateFrom: null } })), []);
  const duplicateDocument = useCallback(
    (documentPathToCopy: string[]) => setDialogs((d) => ({ ...d, drawer: { open: true, collectionPath: documentPathToCopy.slice(0, -1), name: "", duplicateFrom: documentPathToCopy } })),
    [],
  );
  const deleteCollections = useCallback((paths: string[][]) => setDialogs((d) => ({ ...d, deletion: { paths, isCollection: true } })), []);
  const deleteDocuments = useCallback((paths: string[][]) => setDialogs((d) => ({ ...d, deletion: { paths, isCollection: false } })), []);
  // Requests from elsewhere (the command menu) are opened by the section's frame, in every section.

  // Query bar.
  const [queryOpen, setQueryOpen] = useState(false);
  useEffect(() => {
    if (path.length === 0) setQueryOpen(false);
  }, [path.length]);
  const queryCollection = queryCollectionOf(path);

  // Slot widths.
  const [storedWidths, setStoredWidths] = useAtom(firestoreColumnWidthsAtom);
  const manual = useMemo(() => parseStoredPaneWidths(storedWidths), [storedWidths]);
  useEffect(() => {
    if (!storedPaneWidthsEqual(storedWidths, manual) || JSON.stringify(storedWidths) !== JSON.stringify(manual)) setStoredWidths(manual);
  }, [storedWidths, manual]);
  const slotElements = useRef<Partial<Record<PaneId, HTMLDivElement | null>>>({});
  const spansRef = useRef<Record<PaneId, number>>({ left: 1, middle: 1, right: 1 });
  const applyWidths = useCallback(
    (total: number) => {
      const widths = layoutPaneWidths(total, manual);
      const order: PaneId[] = ["left", "middle", "right"];
      order.forEach((slot, i) => {
        const element = slotElements.current[slot];
        const span = spansRef.current[slot];
        if (!element || span === 0) return;
        element.style.width = `${order.slice(i, i + span).reduce((sum, id) => sum + widths[id], 0)}px`;
        element.style.flexGrow = "0";
      });
    },
    [manual],
  );
  const { width: pageWidth, setContainer } = usePageWidth(applyWidths);
  const widths = layoutPaneWidths(pageWidth, manual);

  // Panes and the slide between windows.
  const panes = useMemo(() => buildPaneList(path), [path]);
  const { start, slots } = visibleSlots(panes, viewMode === "table");
  const previousStart = useRef<number | null>(null);
  const direction = previousStart.current === null || previousStart.current === start ? 0 : start > previousStart.current ? 1 : -1;
  useEffect(() => {
    previousStart.current = start;
  }, [start]);
  spansRef.current = { left: slots[0].span, middle: slots[1].span, right: slots[2].span };

  if (storageLoading) return <CenteredSpinner text="Loading storage..." />;
  if (loading && !hasRootCollections) return <CenteredSpinner text="Loading Firestore database..." />;
  if (loadError !== null) {
    return (
      <div className="flex h-full flex-col items-center justify-center gap-3 p-6 text-sm" data-testid="firestore-load-error">
        <p className="text-danger">{`Error: ${loadError}`}</p>
        <Button size="sm" variant="secondary" onPress={() => void load()} data-testid="firestore-load-retry">
          Retry
        </Button>
      </div>
    );
  }

  const showCreateFirst = canWrite && path.length === 0 && !loading && !hasRootCollections;
  const rendered = slots.filter((entry) => entry.span > 0);
  const lastSlot = rendered[rendered.length - 1]?.slot;
  const slotWidth = (index: number, span: number) => ["left", "middle", "right"].slice(index, index + span).reduce((sum, id) => sum + widths[id as PaneId], 0);

  const paneContent = (pane: FirestorePane | null, slot: PaneId) => {
    if (pane === null) {
      if (slot === "middle" && showCreateFirst) {
        return (
          <div className="flex h-full items-center justify-center">
            <Button variant="primary" onPress={() => addCollection([])} data-testid="firestore-create-first-collection">
              <FolderPlus size={16} aria-hidden />
              {t("firestore.createFirstCollection")}
            </Button>
          </div>
        );
      }
      return <div className="flex h-full items-center justify-center" />;
    }
    if (pane.type === "root-collections") {
      return <Collections path={ROOT_PATH} selectedCollectionId={pane.selectedCollectionId} onAddCollection={addCollection} onDeleteCollections={deleteCollections} />;
    }
    if (pane.type === "collection-documents") {
      return viewMode === "table" ? (
        <DocumentsTable parentPath={pane.path} onAddDocument={addDocument} onDeleteDocuments={deleteDocuments} onDuplicateDocument={duplicateDocument} />
      ) : (
        <Documents parentPath={pane.path} selectedDocumentId={pane.selectedDocumentId} onAddDocument={addDocument} onDeleteDocuments={deleteDocuments} onDuplicateDocument={duplicateDocument} />
      );
    }
    return (
      <div className="flex h-full min-h-0 flex-col" data-testid={`firestore-document-pane-${pane.path.join("/")}`}>
        <PaneHeader
          icon={<File className={PANE_ICON_CLASSES} />}
          trailing={
            canWrite ? (
              <HeaderActionButton label={t("firestore.createCollection")} icon={<FolderPlus size={14} />} onPress={() => addCollection(pane.path)} data-testid="firestore-create-subcollection" />
            ) : undefined
          }
        >
          <span className={cn(PANE_TITLE_CLASSES, "select-text")}>{pane.path[pane.path.length - 1]}</span>
        </PaneHeader>
        <Collections path={pane.path} selectedCollectionId={pane.selectedCollectionId} onAddCollection={addCollection} onDeleteCollections={deleteCollections} />
        {showDocument && <DocumentDetail path={pane.path} viewMode={viewMode} />}
      </div>
    );
  };

  const storeWidth = (slot: PaneId, width: number) => setStoredWidths(setPaneWidth(pageWidth, manual, slot, Math.round(width)));
  const resetWidth = (slot: PaneId) => setStoredWidths(resetPaneWidth(manual, slot));

  return (
    <div className="flex h-full min-h-0 flex-col" data-testid="firestore-data-page">
      <HeaderActionsPortal>
        <ViewModeSwitch />
        <DisplayPrefsPanel />
      </HeaderActionsPortal>
      <FirestorePathBar
        databaseId={databaseId}
        path={path}
        canGoBack={history.canGoBack}
        canGoForward={history.canGoForward}
        onGoBack={() => history.goBack()}
        onGoForward={() => history.goForward()}
        actionsContent={path.length > 0 ? <SortFilterToggle collectionPath={queryCollection} open={queryOpen} onToggle={() => setQueryOpen((open) => !open)} /> : undefined}
      />
      {queryOpen && path.length > 0 && (
        <div className="shrink-0 border-b border-border" data-testid="firestore-query-bar">
          <CollectionQueryBar key={queryCollection.join("/")} collectionPath={queryCollection} />
        </div>
      )}
      <div ref={setContainer} className="relative min-h-0 flex-1 overflow-hidden">
        <AnimatePresence initial={false} custom={direction} mode="popLayout">
          <motion.div
            key={start}
            custom={direction}
            className="absolute inset-0 flex"
            variants={{
              enter: (d: number) => ({ x: d === 0 ? 0 : d > 0 ? "33.333%" : "-33.333%" }),
              center: { x: 0 },
              exit: (d: number) => ({ x: d === 0 ? 0 : d > 0 ? "-33.333%" : "33.333%" }),
            }}
            initial="enter"
            animate="center"
            exit="exit"
            transition={SLIDE}
          >
            {slots.map((entry, index) => {
              if (entry.span === 0) return null;
              const isLast = entry.slot === lastSlot;
              return (
                <ResizablePane
                  key={`${entry.slot}:${entry.pane?.key ?? "empty"}`}
                  pathKey={entry.slot}
                  width={slotWidth(index, entry.span)}
                  showRightBorder={!isLast}
                  onResize={isLast ? undefined : (w) => storeWidth(entry.slot, w)}
                  onReset={isLast ? undefined : () => resetWidth(entry.slot)}
                  onMount={(element) => {
                    slotElements.current[entry.slot] = element;
                  }}
                >
                  {paneContent(entry.pane, entry.slot)}
                </ResizablePane>
              );
            })}
          </motion.div>
        </AnimatePresence>
      </div>
      {!hasRemembered && path.length === 0 && !loading && hasRootCollections && hasClient && <AutoOpen databaseId={databaseId} />}
      <CreateCollectionDialog
        isOpen={dialogs.createCollection.open}
        setIsOpen={(open) => setDialogs((d) => ({ ...d, createCollection: { ...d.createCollection, open } }))}
        newCollectionName={dialogs.drawer.name}
        setNewCollectionName={(name) => setDialogs((d) => ({ ...d, drawer: { ...d.drawer, name } }))}
        setIsAddDocumentOpen={(open) =>
          setDialogs((d) => ({ ...d, drawer: open ? { ...d.drawer, open: true, collectionPath: d.createCollection.parentPath, duplicateFrom: null } : CLOSED_DRAWER }))
        }
      />
      <CreateDocumentDrawer
        isOpen={dialogs.drawer.open}
        onClose={() => setDialogs((d) => ({ ...d, drawer: CLOSED_DRAWER, createCollection: { ...d.createCollection, open: false } }))}
        collectionPath={dialogs.drawer.collectionPath}
        newCollectionName={dialogs.drawer.name || undefined}
        duplicateFromPath={dialogs.drawer.duplicateFrom ?? undefined}
      />
      <DeleteFirestoreDialog
        isOpen={dialogs.deletion !== null}
        onClose={() => setDialogs((d) => ({ ...d, deletion: null }))}
        paths={dialogs.deletion?.paths ?? []}
        isCollection={dialogs.deletion?.isCollection ?? false}
      />
    </div>
  );
}

function CenteredSpinner({ text }: { text: string }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-2 text-sm text-muted">
      <Spinner size="sm" />
      <span>{text}</span>
    </div>
  );
}
