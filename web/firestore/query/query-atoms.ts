// The stored query of each collection, the live queries last run, and the
// cached local evaluation the views read.
import { atom, useAtomValue } from "jotai";
import { type CollectionNode, collectionMembers, collectionOrigin, madeLayout } from "../cache/tree-logic";
import { formatFieldPath } from "../values/wire-logic";
import { currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { atomWithLocalStorage } from "../../foundation/storage/localStorageAtom";
import {
  EMPTY_QUERY_STATE,
  type FirestoreQueryState,
  hasQueryState,
  type LocalQueryResult,
  patchedQueryTable,
  prepareColumnKeys,
  type QueryTable,
  queryStateKey,
  queryTable,
  runQueryOnTable,
  sortValueType,
  subsetQueryTable,
} from "./query-logic";

/** Per collection path key (the path alone, shared across connections and databases). */
export const collectionFiltersAtom = atomWithLocalStorage("firestoreCollectionFilters", {});
/** Per collection path key: the state last run against the server. */
export const liveQueryByPathAtom = atom<Record<string, FirestoreQueryState>>({});
export const liveQueryErrorByPathAtom = atom<Record<string, string | null>>({});
export const runningQueryPathAtom = atom<string | null>(null);

/** The query shown for a collection: the live one last run, or the stored one on an emulator. */
export function useCollectionQueryState(collectionPath: readonly string[]): FirestoreQueryState {
  const key = collectionPath.join("/");
  const connection = useAtomValue(currentConnectionAtom);
  const stored = useAtomValue(collectionFiltersAtom);
  const live = useAtomValue(liveQueryByPathAtom);
  return (isLiveConnection(connection) ? live[key] : stored[key]) ?? EMPTY_QUERY_STATE;
}

/**
 * The live query of a collection for a first page: the one last run, else the
 * stored one when it narrows anything (then recorded as run), else none.
 */
export const resolveLiveQueryAtom = atom(null, (get, set, collectionPathKey: string): FirestoreQueryState | null => {
  const live = get(liveQueryByPathAtom);
  if (Object.prototype.hasOwnProperty.call(live, collectionPathKey)) return live[collectionPathKey];
  const stored = get(collectionFiltersAtom)[collectionPathKey];
  if (!stored || !hasQueryState(stored)) return null;
  set(liveQueryByPathAtom, { ...live, [collectionPathKey]: stored });
  return stored;
});

// ---- cached local evaluation -------------------------------------------------------------------

type CachedCollection = Record<string, { data?: Record<string, unknown> }>;

// The query table of each collection object, and the last result per
// collection path and query: re-rendering, or coming back to the same query,
// evaluates nothing again. The cached tree shares unchanged collections, so
// their objects stand for their contents. A collection made from another one
// (one document replaced, or the page filter's part of it) takes the columns
// already made for that one instead of reading every document again.
const tables = new WeakMap<object, QueryTable>();
const MAX_CACHED_QUERIES = 16;
const results = new Map<string, { collection: object; result: LocalQueryResult }>();

export function queryTableOf(collection: CachedCollection): QueryTable {
  let table = tables.get(collection);
  if (table) return table;
  const origin = collectionOrigin(collection as CollectionNode);
  const base = origin?.kind === "replaced" ? tables.get(origin.base) : undefined;
  const at = base && origin?.kind === "replaced" ? base.ids.indexOf(origin.id) : -1;
  if (origin?.kind === "subset") table = subsetQueryTable(queryTableOf(origin.base), origin.positions);
  else if (base && at >= 0) table = patchedQueryTable(base, at, collection[base.ids[at]]);
  else {
    const layout = madeLayout(collection as CollectionNode);
    const members = layout ? { keys: layout.ids, values: layout.nodes } : collectionMembers(collection as CollectionNode);
    table = queryTable(members.keys, members.values);
  }
  tables.set(collection, table);
  return table;
}

/** The local query over one cached collection ({id: node}), cached per path and query. */
export function localQueryFor(collectionPathKey: string, collection: CachedCollection, state: FirestoreQueryState): LocalQueryResult {
  const cacheKey = `${collectionPathKey}\n${queryStateKey(state)}`;
  const cached = results.get(cacheKey);
  if (cached && cached.collection === collection) return cached.result;
  const result = runQueryOnTable(queryTableOf(collection), state);
  results.delete(cacheKey);
  results.set(cacheKey, { collection, result });
  while (results.size > MAX_CACHED_QUERIES) results.delete(results.keys().next().value!);
  return result;
}

// ---- columns made ahead ---------------------------------------------------------------------------

const SAMPLED_DOCUMENTS = 50;
const MAX_PREPARED_FIELDS = 12;
// Steps to wait, at most, for the collection's layout.
const LAYOUT_WAITS = 100;

// The top-level fields that the first documents hold a plain value in (a
// number, text, boolean or timestamp): those a query is likely to sort or
// compare by.
function likelyQueryFields(table: QueryTable): string[] {
  const fields = new Set<string>();
  for (let i = 0; i < Math.min(SAMPLED_DOCUMENTS, table.rows.length) && fields.size < MAX_PREPARED_FIELDS; i++) {
    const data = table.rows[i].data;
    if (!data) continue;
    for (const key of Object.keys(data)) {
      const kind = sortValueType(data[key]);
      if (kind === "number" || kind === "string" || kind === "boolean" || kind === "timestamp") fields.add(formatFieldPath([key]));
      if (fields.size === MAX_PREPARED_FIELDS) break;
    }
  }
  return [...fields];
}

/**
 * Makes the sort keys of a collection's likely query fields, one field a step
 * given to `later` (the page runs them while idle), so that the first query
 * on the collection finds them made. Answers a function that stops it.
 */
export function prepareQueryColumns(collection: CachedCollection, later: (step: () => void) => void): () => void {
  let stopped = false;
  let fields: string[] | null = null;
  let waits = 0;
  const step = () => {
    if (stopped) return;
    // A new collection waits for its layout for the search, made while idle too, which lends the
    // table its ids and documents; one made from another takes that one's table.
    const node = collection as CollectionNode;
    if (!tables.has(collection) && !madeLayout(node) && !collectionOrigin(node) && waits++ < LAYOUT_WAITS) {
      later(step);
      return;
    }
    const table = queryTableOf(collection);
    fields ??= likelyQueryFields(table);
    const field = fields.shift();
    if (field === undefined) return;
    prepareColumnKeys(table, field);
    later(step);
  };
  later(step);
  return () => {
    stopped = true;
  };
}
