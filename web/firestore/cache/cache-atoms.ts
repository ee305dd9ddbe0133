// The cache of every database's tree, the current database of each
// connection, the view state of the Firestore pages, and the read hooks
// through which the views see the (search-filtered) data.
import type { Firestore } from "firebase/firestore";
import { type Getter, type Setter, atom, useAtomValue, useSetAtom } from "jotai";
import { useEffect, useMemo } from "react";
import { currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { firebaseClientsAtom } from "../../connections/firebase-clients";
import { appStore } from "../../foundation/storage/appStore";
import { objectWithMembers } from "../../foundation/storage/kept-members";
import { atomWithNativeStore } from "../../foundation/storage/nativeStoreAtom";
import { parseSearchTerm } from "../../ui/helpers/search-term";
import { usePageFilterState } from "../../ui/widgets/tab-scope";
import { pruneCollectionFilters } from "../query/query-logic";
import { firestoreCacheChanges } from "./cache-writes";
import {
  addConnectedDatabaseAtom,
  connectedDatabasesAtom,
  currentPathByDatabaseAtom,
  firestoreColumnWidthsAtom,
  firestoreViewModeAtom,
  forgetDatabaseAtom,
  selectedDatabaseIdAtom,
} from "./database-selection";
import { collectionFiltersAtom } from "../query/query-atoms";
import type { DocumentEditStacks } from "../writes/edit-logic";
import {
  collectionMembers,
  EMPTY_TREE,
  filterFirestoreTree,
  firstDocumentHint,
  getCollectionNode,
  getDocumentData,
  getDocumentNode,
  insertSortedId,
  isCollectionPath,
  isDocumentPath,
  listSubcollectionIds,
  pathKey,
  putDocumentNode,
  removeCollectionNode,
  serializeFirestoreDataCache,
  setDocumentData,
  type DocumentData,
  type FirestoreDataTree,
  warmSearchTexts,
} from "./tree-logic";

export const firestoreDataCacheAtom = atomWithNativeStore<Record<string, FirestoreDataTree>>("firestoreDataCache", {}, {
  serialize: serializeFirestoreDataCache,
  changes: firestoreCacheChanges,
});

// The database selection lives on its own: the shell reads it before any cache loads.
export {
  addConnectedDatabaseAtom,
  connectedDatabasesAtom,
  connectedDatabasesByConnectionAtom,
  currentPathByDatabaseAtom,
  DEFAULT_DATABASE_ID,
  firestoreColumnWidthsAtom,
  firestoreViewModeAtom,
  forgetDatabaseAtom,
  normalizeDatabaseList,
  selectedDatabaseByConnectionAtom,
  selectedDatabaseIdAtom,
} from "./database-selection";

/** "<connectionId>:<databaseId>" of the current connection and database, or null without one. */
export const databaseKeyAtom = atom((get) => {
  const connection = get(currentConnectionAtom);
  return connection ? `${connection.connectionId}:${get(selectedDatabaseIdAtom)}` : null;
});

export const firestoreDataAtom = atom(
  (get) => {
    const key = get(databaseKeyAtom);
    return (key !== null ? get(firestoreDataCacheAtom)[key] : undefined) ?? EMPTY_TREE;
  },
  (get, set, update: FirestoreDataTree | ((prev: FirestoreDataTree) => FirestoreDataTree)) => {
    const key = get(databaseKeyAtom);
    if (key === null) return;
    set(firestoreDataCacheAtom, (cache) => {
      const current = cache[key] ?? EMPTY_TREE;
      const next = typeof update === "function" ? update(current) : update;
      return next === current && key in cache ? cache : { ...cache, [key]: next };
    });
  },
);

/** The cached tree of one database key, whichever is selected. */
export const databaseTree = (get: Getter, key: string): FirestoreDataTree => get(firestoreDataCacheAtom)[key] ?? EMPTY_TREE;

/** Changes the cached tree of one database key (a load or write that settles after a switch keeps to its own). */
export function setDatabaseTree(set: Setter, key: string, change: (tree: FirestoreDataTree) => FirestoreDataTree): void {
  set(firestoreDataCacheAtom, (cache) => {
    const current = cache[key] ?? EMPTY_TREE;
    const next = change(current);
    return next === current && key in cache ? cache : { ...cache, [key]: next };
  });
}

/** The Firestore client of the current connection and database; null without one. */
export function getCurrentAdminFirestore(): Firestore | null {
  const clients = appStore.get(firebaseClientsAtom);
  return clients.getAdminFirestore?.(appStore.get(selectedDatabaseIdAtom)) ?? null;
}

export const addDocumentRequestAtom = atom<{ path: string[] } | null>(null);

// ---- live-connection state that the cache events keep in step -------------------------------

export interface LivePagination {
  hasMore: boolean;
  orderedIds: readonly string[];
}
/** Per database key, per collection path key: the pages read of a live collection. */
export const livePaginationAtom = atom<Record<string, Record<string, LivePagination>>>({});
/** Per database key: the document path keys read and found absent on a live project. */
export const missingDocumentsAtom = atom<Record<string, Record<string, true>>>({});
/** Per "<connectionId>/<databaseId>/<document path key>": a document's undo and redo stacks. */
export const documentEditHistoryAtom = atom<{ byKey: Record<string, DocumentEditStacks> }>({ byKey: {} });

const withoutKey = <T,>(map: Record<string, T>, key: string) => {
  if (!(key in map)) return map;
  const { [key]: _removed, ...rest } = map;
  return rest;
};

// ---- cache events ------------------------------------------------------------------------

export const documentCreatedAtom = atom(null, (get, set, { documentPath, data }: { documentPath: string[]; data: DocumentData }) => {
  if (!isDocumentPath(documentPath)) return;
  set(firestoreDataAtom, (tree) => putDocumentNode(tree, documentPath, { data, subCollections: {} }));
  const key = get(databaseKeyAtom);
  if (key === null || !isLiveConnection(get(currentConnectionAtom))) return;
  set(missingDocumentsAtom, (prev) => ({ ...prev, [key]: withoutKey(prev[key] ?? {}, pathKey(documentPath)) }));
  const collectionKey = pathKey(documentPath.slice(0, -1));
  const entry = get(livePaginationAtom)[key]?.[collectionKey];
  if (!entry) return;
  const orderedIds = insertSortedId(entry.orderedIds, documentPath[documentPath.length - 1]);
  if (orderedIds !== entry.orderedIds) set(livePaginationAtom, (prev) => ({ ...prev, [key]: { ...prev[key], [collectionKey]: { ...entry, orderedIds } } }));
});

export const documentDeletedAtom = atom(null, (get, set, documentPath: string[]) => {
  if (!isDocumentPath(documentPath)) return;
  set(firestoreDataAtom, (tree) => setDocumentData(tree, documentPath, null));
  const connection = get(currentConnectionAtom);
  if (!connection) return;
  const historyKey = `${connection.connectionId}/${get(selectedDatabaseIdAtom)}/${pathKey(documentPath)}`;
  set(documentEditHistoryAtom, (prev) => (historyKey in prev.byKey ? { byKey: withoutKey(prev.byKey, historyKey) } : prev));
  if (!isLiveConnection(connection)) return;
  const key = get(databaseKeyAtom)!;
  set(missingDocumentsAtom, (prev) => ({ ...prev, [key]: { ...prev[key], [pathKey(documentPath)]: true } }));
  const collectionKey = pathKey(documentPath.slice(0, -1));
  const entry = get(livePaginationAtom)[key]?.[collectionKey];
  const id = documentPath[documentPath.length - 1];
  if (entry?.orderedIds.includes(id)) {
    const next = { ...entry, orderedIds: entry.orderedIds.filter((known) => known !== id) };
    set(livePaginationAtom, (prev) => ({ ...prev, [key]: { ...prev[key], [collectionKey]: next } }));
  }
});

export const collectionDeletedAtom = atom(null, (_get, set, collectionPath: string[]) => {
  if (!isCollectionPath(collectionPath)) return;
  set(firestoreDataAtom, (tree) => removeCollectionNode(tree, collectionPath));
  set(collectionFiltersAtom, (prev) => pruneCollectionFilters(prev, [collectionPath]));
});

// ---- read hooks ------------------------------------------------------------------------------

export const useFirestoreData = () => useAtomValue(firestoreDataAtom);
export const useSetFirestoreData = () => useSetAtom(firestoreDataAtom);
export const useSelectedDatabaseId = () => useAtomValue(selectedDatabaseIdAtom);
export const useSetSelectedDatabaseId = () => useSetAtom(selectedDatabaseIdAtom);
export const useConnectedDatabases = () => useAtomValue(connectedDatabasesAtom);
export const useSetConnectedDatabases = () => useSetAtom(connectedDatabasesAtom);
export const useAddConnectedDatabase = () => useSetAtom(addConnectedDatabaseAtom);
export const useForgetDatabase = () => useSetAtom(forgetDatabaseAtom);
export const useCurrentPathByDatabase = () => useAtomValue(currentPathByDatabaseAtom);
export const useSetCurrentPathByDatabase = () => useSetAtom(currentPathByDatabaseAtom);
export const useFirestoreViewMode = () => useAtomValue(firestoreViewModeAtom);
export const useSetFirestoreViewMode = () => useSetAtom(firestoreViewModeAtom);
export const useFirestoreColumnWidths = () => useAtomValue(firestoreColumnWidthsAtom);
export const useSetFirestoreColumnWidths = () => useSetAtom(firestoreColumnWidthsAtom);
export const useAddDocumentRequest = () => useAtomValue(addDocumentRequestAtom);
export const useSetAddDocumentRequest = () => useSetAtom(addDocumentRequestAtom);

/** The page filter's parsed term of the current tab. */
export function usePageSearch() {
  const text = usePageFilterState().text;
  return useMemo(() => parseSearchTerm(text), [text]);
}

// One filtered tree per (tree, term): every view of the tab shares it, and it
// is computed again only when the tree or the term changes.
let lastFiltered: { tree: FirestoreDataTree; term: string; negative: boolean; result: FirestoreDataTree } | null = null;

export function filteredTreeFor(tree: FirestoreDataTree, search: { term: string; isNegative: boolean }): FirestoreDataTree {
  if (search.term === "") return tree;
  if (lastFiltered && lastFiltered.tree === tree && lastFiltered.term === search.term && lastFiltered.negative === search.isNegative) return lastFiltered.result;
  const result = filterFirestoreTree(tree, search);
  lastFiltered = { tree, term: search.term, negative: search.isNegative, result };
  return result;
}

const whenIdle = (step: () => void) => {
  if (typeof requestIdleCallback === "function") requestIdleCallback(step, { timeout: 1000 });
  else setTimeout(step, 0);
};

// Ready the search texts of new and changed documents before a term needs
// them: one warm-up per window, for the newest tree.
let warming: { tree: FirestoreDataTree; stop: () => void } | null = null;
function warmSearchTextsOnce(tree: FirestoreDataTree): void {
  if (warming?.tree === tree) return;
  warming?.stop();
  warming = { tree, stop: warmSearchTexts(tree, whenIdle) };
}

export function useFilteredFirestoreData(): FirestoreDataTree {
  const tree = useFirestoreData();
  const search = usePageSearch();
  useEffect(() => warmSearchTextsOnce(tree), [tree]);
  return useMemo(() => filteredTreeFor(tree, search), [tree, search]);
}

export function useFirstDocumentHint() {
  const tree = useFilteredFirestoreData();
  return useMemo(() => firstDocumentHint(tree), [tree]);
}

export function useCollectionDocumentIds(collectionPath: readonly string[]): readonly string[] {
  const filtered = useFilteredFirestoreData();
  const search = usePageSearch();
  const connection = useAtomValue(currentConnectionAtom);
  const databaseKey = useAtomValue(databaseKeyAtom);
  const pagination = useAtomValue(livePaginationAtom);
  const key = pathKey(collectionPath);
  return useMemo(() => {
    const collection = getCollectionNode(filtered, collectionPath) ?? {};
    if (!isLiveConnection(connection)) return collectionMembers(collection).keys;
    const ordered = (databaseKey !== null ? pagination[databaseKey]?.[key]?.orderedIds : undefined) ?? [];
    if (search.term === "") return ordered;
    return ordered.filter((id) => Object.prototype.hasOwnProperty.call(collection, id));
    // The path's key stands for the path.
  }, [filtered, search, connection, databaseKey, pagination, key]);
}

export function useSubcollectionIds(path: readonly string[]): string[] {
  const filtered = useFilteredFirestoreData();
  const key = pathKey(path);
  return useMemo(() => listSubcollectionIds(filtered, path), [filtered, key]);
}

export function useCollectionDocumentsData(collectionPath: readonly string[]): Record<string, DocumentData> {
  const filtered = useFilteredFirestoreData();
  const key = pathKey(collectionPath);
  return useMemo(() => {
    const collection = getCollectionNode(filtered, collectionPath);
    if (!collection) return {};
    const { keys, values } = collectionMembers(collection);
    return objectWithMembers({ keys, values: values.map((node) => node.data ?? {}) });
  }, [filtered, key]);
}

export function useDocumentData(documentPath: readonly string[]): DocumentData | null {
  const tree = useFirestoreData();
  const key = pathKey(documentPath);
  return useMemo(() => getDocumentData(tree, documentPath), [tree, key]);
}

export function useDocumentPresence(documentPath: readonly string[]): "exists" | "missing" | "pending" | null {
  const tree = useFirestoreData();
  const connection = useAtomValue(currentConnectionAtom);
  const databaseKey = useAtomValue(databaseKeyAtom);
  const missing = useAtomValue(missingDocumentsAtom);
  if (!isDocumentPath(documentPath)) return null;
  const cached = getDocumentNode(tree, documentPath) !== null;
  if (!isLiveConnection(connection)) return cached ? "exists" : "missing";
  if (cached) return "exists";
  return databaseKey !== null && missing[databaseKey]?.[pathKey(documentPath)] ? "missing" : "pending";
}
