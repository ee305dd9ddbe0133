import { useMemo } from "react";
import { useFilteredFirestoreData } from "../cache/cache-atoms";
import { getCollectionNode, pathKey } from "../cache/tree-logic";
import { useCollectionQueryState, localQueryFor } from "./query-atoms";
import { queryStateKey, type LocalQueryResult } from "./query-logic";

const NO_DOCUMENTS = {};

/**
 * The documents of a collection that the page filter and the collection's
 * query keep, in the query's order; views ask it for the rows they show.
 */
export function useLocalCollectionQuery(collectionPath: readonly string[]): LocalQueryResult {
  const filtered = useFilteredFirestoreData();
  const state = useCollectionQueryState(collectionPath);
  const key = pathKey(collectionPath);
  const queryKey = queryStateKey(state);
  return useMemo(() => localQueryFor(key, getCollectionNode(filtered, collectionPath) ?? NO_DOCUMENTS, state), [filtered, key, queryKey]);
}
