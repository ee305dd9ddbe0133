import { useEffect, useMemo } from "react";
import { useFilteredFirestoreData, useFirestoreData } from "../cache/cache-atoms";
import { getCollectionNode, pathKey } from "../cache/tree-logic";
import { useCollectionQueryState, localQueryFor, prepareQueryColumns } from "./query-atoms";
import { queryStateKey, type LocalQueryResult } from "./query-logic";

const NO_DOCUMENTS = {};

const whenIdle = (step: () => void) => {
  if (typeof requestIdleCallback === "function") requestIdleCallback(step, { timeout: 2000 });
  else setTimeout(step, 50);
};

/**
 * The documents of a collection that the page filter and the collection's
 * query keep, in the query's order; views ask it for the rows they show.
 */
export function useLocalCollectionQuery(collectionPath: readonly string[]): LocalQueryResult {
  const filtered = useFilteredFirestoreData();
  const state = useCollectionQueryState(collectionPath);
  const key = pathKey(collectionPath);
  const queryKey = queryStateKey(state);
  // While the page is idle, the columns a first query on the collection will likely want.
  const collection = getCollectionNode(useFirestoreData(), collectionPath);
  useEffect(() => (collection ? prepareQueryColumns(collection, whenIdle) : undefined), [collection]);
  return useMemo(() => localQueryFor(key, getCollectionNode(filtered, collectionPath) ?? NO_DOCUMENTS, state), [filtered, key, queryKey]);
}
