// The documents of one collection as its views show them: the ids in the
// query's order, found lazily by range so that a long collection is never
// sorted or copied whole on a render, a keystroke or a scroll frame.
import { useAtomValue, useSetAtom } from "jotai";
import { useCallback, useEffect, useMemo, type RefObject } from "react";
import { currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { useCollectionDocumentIds, useFilteredFirestoreData } from "../cache/cache-atoms";
import { collectionMembers, getCollectionNode, type CollectionNode } from "../cache/tree-logic";
import { loadMoreDocumentsAtom, useCollectionHasMore, useIsLoadingMore } from "../loading/load-atoms";
import { useLocalCollectionQuery } from "../query/local-query-hook";
import { useCollectionQueryState } from "../query/query-atoms";
import { activeSorts, DOCUMENT_ID_FIELD, hasNarrowingQuery, hasQueryState, type FirestoreQueryState } from "../query/query-logic";

const NO_COLLECTION: CollectionNode = {};


export interface ShownDocuments {
  /** The number of ids shown. */
  count: number;
  idsInRange(start: number, end: number): string[];
  /** Every id shown, in order; computed on first call and kept until the data or the query changes. */
  allIds(): readonly string[];
  /** The number of ids in the collection before the query. */
  total: number;
  collection: CollectionNode;
  queryState: FirestoreQueryState;
  /** The field of the first active sort; null for none or the document id. */
  sortField: string | null;
  narrowing: boolean;
  live: boolean;
  hasMore: boolean;
  loadingMore: boolean;
}

export function sortFieldOf(state: FirestoreQueryState): string | null {
  const field = activeSorts(state.sorts)[0]?.field.trim() ?? "";
  return field === "" || field === DOCUMENT_ID_FIELD ? null : field;
}

export function useShownDocuments(collectionPath: readonly string[]): ShownDocuments {
  const live = isLiveConnection(useAtomValue(currentConnectionAtom));
  const filtered = useFilteredFirestoreData();
  const key = collectionPath.join("/");
  const collection = useMemo(() => getCollectionNode(filtered, collectionPath) ?? NO_COLLECTION, [filtered, key]);
  const liveIds = useCollectionDocumentIds(live ? collectionPath : []);
  const local = useLocalCollectionQuery(collectionPath);
  const queryState = useCollectionQueryState(collectionPath);
  const hasMore = useCollectionHasMore(collectionPath);
  const loadingMore = useIsLoadingMore(collectionPath);
  const total = live ? liveIds.length : collectionMembers(collection).keys.length;
  const count = live ? liveIds.length : local.count;
  const idsInRange = useCallback(
    (start: number, end: number) => (live ? liveIds.slice(start, end) : local.idsInRange(start, end)),
    [live, liveIds, local],
  );
  const allIds = useMemo(() => {
    let all: readonly string[] | null = null;
    return () => (all ??= live ? liveIds : local.idsInRange(0, local.count));
  }, [live, liveIds, local]);
  const sortField = sortFieldOf(queryState);
  return {
    count,
    idsInRange,
    allIds,
    total,
    collection,
    queryState,
    sortField,
    narrowing: hasNarrowingQuery(queryState),
    live,
    hasMore,
    loadingMore,
  };
}

/** Whether the count line shows: on emulators, with any query, when it changes the number of ids. */
export const showsCountLine = (shown: Pick<ShownDocuments, "live" | "queryState" | "count" | "total">) =>
  !shown.live && hasQueryState(shown.queryState) && shown.count !== shown.total;

/** Whether another live page is due: more exist, none is loading, and the bottom is within `threshold` px. */
export function needsNextPage(element: Pick<HTMLElement, "scrollHeight" | "scrollTop" | "clientHeight">, hasMore: boolean, loading: boolean, threshold: number): boolean {
  return hasMore && !loading && element.scrollHeight - element.scrollTop - element.clientHeight < threshold;
}

/** On live projects: the next page of the collection whenever the list scrolls, or changes, to within `threshold` px of its bottom. */
export function useNextPageOnScroll(scrollRef: RefObject<HTMLElement | null>, collectionPath: readonly string[], shown: ShownDocuments, threshold: number): void {
  const loadMore = useSetAtom(loadMoreDocumentsAtom);
  const { live, hasMore, loadingMore, count } = shown;
  const key = collectionPath.join("/");
  const check = useCallback(() => {
    const element = scrollRef.current;
    if (live && element && needsNextPage(element, hasMore, loadingMore, threshold)) void loadMore(key.split("/"));
  }, [live, hasMore, loadingMore, threshold, key, loadMore]);
  useEffect(() => {
    const element = scrollRef.current;
    if (!element || !live) return;
    element.addEventListener("scroll", check, { passive: true });
    return () => element.removeEventListener("scroll", check);
    // The scroll area comes and goes with the empty state.
  }, [check, live, count === 0]);
  useEffect(check, [check, count]);
}
