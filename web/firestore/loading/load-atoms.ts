// Filling and refreshing the data cache. Emulators: the whole database
// mirrored (read in bounded pages, then kept in step by update-time scans and
// a listener on the shown document). Live projects: what the user opens, in
// pages of 100 in server order, with a listener on the shown document.
import type { DocumentSnapshot, Firestore } from "firebase/firestore";
import { requireFirebaseSdk } from "../../connections/firebase-sdk";
import { type Getter, type Setter, atom, useAtomValue } from "jotai";
import { type Connection, currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { firebaseClientsAtom } from "../../connections/firebase-clients";
import { isNotFoundError } from "../../connections/remote-calls";
import { appLog } from "../../foundation/logging";
import { trackEvent } from "../../shell/analytics/analytics";
import { setFirestoreListenersStop } from "./release";
import {
  databaseKeyAtom,
  documentEditHistoryAtom,
  firestoreDataCacheAtom,
  livePaginationAtom,
  missingDocumentsAtom,
  databaseTree,
  selectedDatabaseIdAtom,
  setDatabaseTree,
} from "../cache/cache-atoms";
import {
  type CollectionNode,
  type DocumentData,
  type FirestoreDataTree,
  type FirestoreDocumentNode,
  diffIdSets,
  getCollectionNode,
  getDocumentData,
  getDocumentNode,
  collectionMembers,
  isCollectionPath,
  isDocumentPath,
  mergeDocumentNode,
  mergeFetchedDocuments,
  pathKey,
  putCollectionNode,
  putDocumentNode,
  removeCollectionNode,
  setDocumentData,
  setDocumentsData,
  deleteDocuments,
} from "../cache/tree-logic";
import { collectionFiltersAtom, liveQueryByPathAtom, liveQueryErrorByPathAtom, resolveLiveQueryAtom, runningQueryPathAtom } from "../query/query-atoms";
import { type FirestoreQueryState, pruneCollectionFilters } from "../query/query-logic";
import { type RestDocument, clearCollectionIdsCache, listCollectionIds, readRestDocument, requireMeta, runQueryPage, segmentsOfName, decodeRestFields } from "../rest/firestore-rest";
import { toWireValue, wireValuesEqual } from "../values/wire-logic";
import { cancelHighlightTimer, fieldChangeHighlightAtom, flashChangedFieldsAtom, localWriteMark, readCrossedLocalWrite, setShownDocumentAtom } from "./change-flash";
import { type UpdateTimes, mirrorDatabase, scanDatabase } from "./mirror";
import { type CollectionPage, documentRefFromSegments, fetchCollectionPage } from "./refs";

export const firestoreLoadingAtom = atom(false);
export const firestoreLoadErrorAtom = atom<string | null>(null);
export const firestoreLoadedAtom = atom(false);
export const loadingMorePathAtom = atom<string | null>(null);
/** Emulator: the mirrored databases and their document counts. */
export const mirroredDocumentCountAtom = atom<Record<string, number>>({});

const SCAN_MIN_DELAY_MS = 1000;
/** Emulator: how often the shown document is read again. */
export const SHOWN_DOCUMENT_POLL_MS = 1000;
const SCAN_MAX_DELAY_MS = 60000;
// Between scans the emulator rests at least this many times a scan's duration.
const SCAN_REST_FACTOR = 10;

const messageOf = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

interface LoadContext {
  connection: Connection;
  client: Firestore;
  databaseId: string;
  databaseKey: string;
}

function loadContext(get: Getter): LoadContext | null {
  const connection = get(currentConnectionAtom);
  if (!connection) return null;
  const databaseId = get(selectedDatabaseIdAtom);
  const client = get(firebaseClientsAtom).getAdminFirestore?.(databaseId) ?? null;
  if (!client) return null;
  return { connection, client, databaseId, databaseKey: `${connection.connectionId}:${databaseId}` };
}

const treeOf = (get: Getter, key: string) => databaseTree(get, key);
const setTreeOf = setDatabaseTree;

function pruneQueries(set: Setter, removedPaths: readonly (readonly string[])[]) {
  if (removedPaths.length > 0) set(collectionFiltersAtom, (prev) => pruneCollectionFilters(prev, removedPaths));
}

// ---- emulator: mirror and scans -------------------------------------------------------------

interface MirrorState {
  databaseKey: string;
  meta: ReturnType<typeof requireMeta>;
  updateTimes: UpdateTimes;
  timer: ReturnType<typeof setTimeout> | null;
  scanning: Promise<void> | null;
  stopped: boolean;
  delay: number;
}

// The mirror kept in step in this window, one at a time; a load that settles
// after a newer load or a stop fills its own cache entry and starts nothing.
let mirror: MirrorState | null = null;
let mirrorGeneration = 0;

function stopMirror(): void {
  mirrorGeneration++;
  if (!mirror) return;
  mirror.stopped = true;
  if (mirror.timer !== null) clearTimeout(mirror.timer);
  mirror = null;
}

/** The changes of one scan put into a tree; answers the tree and the collections the removals emptied. */
export function applyScan(
  tree: FirestoreDataTree,
  changes: { changed: { path: string[]; data: DocumentData }[]; removed: string[][] },
): { tree: FirestoreDataTree; modified: { path: string[]; before: DocumentData; after: DocumentData }[]; emptied: string[][] } {
  let next = tree;
  const modified: { path: string[]; before: DocumentData; after: DocumentData }[] = [];
  const emptied: string[][] = [];
  // Removals, like changes below, come in name order: those of one collection go together.
  for (let from = 0; from < changes.removed.length; ) {
    const collection = changes.removed[from].slice(0, -1);
    const key = pathKey(collection);
    const ids: string[] = [];
    for (; from < changes.removed.length && pathKey(changes.removed[from].slice(0, -1)) === key; from++) {
      const path = changes.removed[from];
      if (getDocumentNode(next, path)) ids.push(path[path.length - 1]);
    }
    if (ids.length === 0) continue;
    next = deleteDocuments(next, collection, ids);
    if (!getCollectionNode(next, collection)) emptied.push(collection);
  }
  // Changes come in name order: those of one collection one after the other go in together,
  // with one copy of the collection.
  let run = null as { collectionPath: string[]; key: string; set: Map<string, DocumentData> } | null;
  const putRun = () => {
    if (run) next = setDocumentsData(next, run.collectionPath, [...run.set]);
    run = null;
  };
  for (const { path, data } of changes.changed) {
    const collectionPath = path.slice(0, -1);
    const key = pathKey(collectionPath);
    if (run?.key !== key) {
      putRun();
      run = { collectionPath, key, set: new Map() };
    }
    // Below a document that does not exist: not mirrored, as a collection read would not show it.
    if (path.length > 2 && !getDocumentNode(next, path.slice(0, -2))) continue;
    const id = path[path.length - 1];
    const before = run.set.get(id) ?? getDocumentData(next, path);
    if (before && wireValuesEqual(before, data)) continue;
    run.set.set(id, data);
    if (before) modified.push({ path, before, after: data });
  }
  putRun();
  return { tree: next, modified, emptied };
}

async function runScan(get: Getter, set: Setter, state: MirrorState): Promise<void> {
  const started = performance.now();
  const mark = localWriteMark();
  const scanned = await scanDatabase(state.meta, state.updateTimes);
  if (state.stopped) return;
  // Documents we wrote meanwhile may come back as they were before: they are read again next time.
  const crossed = (path: readonly string[]) => readCrossedLocalWrite(path, mark);
  const result = scanned.changed.some(({ path }) => crossed(path)) ? { ...scanned, changed: scanned.changed.filter(({ path }) => !crossed(path)) } : scanned;
  for (const { path } of scanned.changed) if (crossed(path)) result.updateTimes.delete(pathKey(path));
  state.updateTimes = result.updateTimes;
  state.delay = Math.min(SCAN_MAX_DELAY_MS, Math.max(SCAN_MIN_DELAY_MS, (performance.now() - started) * SCAN_REST_FACTOR));
  if (result.changed.length === 0 && result.removed.length === 0) return;
  let applied: ReturnType<typeof applyScan> | null = null;
  setTreeOf(set, state.databaseKey, (tree) => {
    applied = applyScan(tree, result);
    return applied.tree;
  });
  if (!applied) return;
  const { modified, emptied } = applied as ReturnType<typeof applyScan>;
  pruneQueries(set, emptied);
  if (get(databaseKeyAtom) === state.databaseKey) for (const change of modified) set(flashChangedFieldsAtom, change);
}

/** A scan now (or the one running), then the next in turn. */
function scanSoon(get: Getter, set: Setter): Promise<void> {
  const state = mirror;
  if (!state) return Promise.resolve();
  if (state.scanning) return state.scanning;
  if (state.timer !== null) clearTimeout(state.timer);
  state.timer = null;
  state.scanning = runScan(get, set, state)
    .catch((error) => appLog.error("Failed to scan Firestore for changes:", error))
    .finally(() => {
      state.scanning = null;
      if (!state.stopped) state.timer = setTimeout(() => void scanSoon(get, set), state.delay);
    });
  return state.scanning;
}

export const loadEmulatorDatabaseAtom = atom(null, async (get, set) => {
  const context = loadContext(get);
  if (!context) {
    set(firestoreLoadErrorAtom, "Firestore not available");
    set(firestoreLoadedAtom, false);
    return;
  }
  const { databaseKey } = context;
  stopMirror();
  const generation = mirrorGeneration;
  const newest = () => generation === mirrorGeneration;
  if (!(databaseKey in get(firestoreDataCacheAtom))) set(firestoreLoadingAtom, true);
  set(firestoreLoadErrorAtom, null);
  set(firestoreLoadedAtom, false);
  clearCollectionIdsCache();
  try {
    const meta = requireMeta(context.client, "loading the database");
    const started = performance.now();
    const loaded = await mirrorDatabase(meta, undefined, () => !newest());
    const restAfterLoad = (performance.now() - started) * SCAN_REST_FACTOR;
    const previous = treeOf(get, databaseKey);
    const gone = Object.keys(previous).filter((id) => !(id in loaded.tree));
    setTreeOf(set, databaseKey, () => loaded.tree);
    pruneQueries(
      set,
      gone.map((id) => [id]),
    );
    set(mirroredDocumentCountAtom, (prev) => ({ ...prev, [databaseKey]: loaded.documentCount }));
    if (!newest()) return;
    const delay = Math.min(SCAN_MAX_DELAY_MS, Math.max(SCAN_MIN_DELAY_MS, restAfterLoad));
    mirror = { databaseKey, meta, updateTimes: loaded.updateTimes, timer: null, scanning: null, stopped: false, delay };
    const state = mirror;
    state.timer = setTimeout(() => void scanSoon(get, set), state.delay);
    set(firestoreLoadedAtom, true);
  } catch (error) {
    if (!newest()) return;
    appLog.error("Failed to load Firestore database:", error);
    set(firestoreLoadErrorAtom, messageOf(error, "Failed to load database"));
    set(firestoreLoadedAtom, false);
  } finally {
    if (newest()) set(firestoreLoadingAtom, false);
  }
});

/** A new root collection made here: looked for at once rather than at the next scan. */
export const watchNewCollectionAtom = atom(null, (get, set, _collectionId: string) => {
  void scanSoon(get, set);
});

// ---- live: paths, pages and queries ------------------------------------------------------------

// Per "<connectionId>:<databaseId>:<collection path key>": the last document of the last page read.
const livePageCursors = new Map<string, DocumentSnapshot>();
let liveGeneration = 0;

const cursorKey = (databaseKey: string, collectionKey: string) => `${databaseKey}:${collectionKey}`;

export const loadLiveDatabaseAtom = atom(null, async (get, set) => {
  const context = loadContext(get);
  if (!context || !isLiveConnection(context.connection)) {
    set(firestoreLoadErrorAtom, "Firestore not available");
    set(firestoreLoadedAtom, false);
    return;
  }
  const { databaseKey } = context;
  if (!(databaseKey in get(firestoreDataCacheAtom))) {
    set(firestoreLoadingAtom, true);
    set(livePaginationAtom, (prev) => ({ ...prev, [databaseKey]: {} }));
    set(missingDocumentsAtom, (prev) => ({ ...prev, [databaseKey]: {} }));
    for (const key of [...livePageCursors.keys()]) if (key.startsWith(`${databaseKey}:`)) livePageCursors.delete(key);
  }
  set(firestoreLoadErrorAtom, null);
  set(firestoreLoadedAtom, false);
  clearCollectionIdsCache();
  try {
    const ids = await listCollectionIds(context.client);
    setTreeOf(set, databaseKey, (tree) => syncRootCollections(tree, ids));
    set(firestoreLoadedAtom, true);
  } catch (error) {
    appLog.error("Failed to load live Firestore:", error);
    set(firestoreLoadErrorAtom, messageOf(error, "Failed to load database"));
    set(firestoreLoadedAtom, false);
  } finally {
    set(firestoreLoadingAtom, false);
  }
});

/** New ids become empty collections, unlisted root collections go; the same tree when nothing differs. */
export function syncRootCollections(tree: FirestoreDataTree, ids: readonly string[]): FirestoreDataTree {
  const listed = new Set(ids);
  let next = tree;
  for (const id of ids) if (!(id in next)) next = { ...next, [id]: {} };
  for (const id of Object.keys(next)) if (!listed.has(id)) next = removeCollectionNode(next, [id]);
  return next;
}

export const loadFirestoreAtom = atom(null, async (get, set) => {
  if (isLiveConnection(get(currentConnectionAtom))) await set(loadLiveDatabaseAtom);
  else await set(loadEmulatorDatabaseAtom);
});

function applyFirstPage(get: Getter, set: Setter, databaseKey: string, collectionPath: readonly string[], page: CollectionPage): void {
  const key = pathKey(collectionPath);
  if (collectionPath.length === 1 && !(collectionPath[0] in treeOf(get, databaseKey))) return;
  setTreeOf(set, databaseKey, (tree) => mergePage(tree, collectionPath, page.docs));
  set(livePaginationAtom, (prev) => ({ ...prev, [databaseKey]: { ...prev[databaseKey], [key]: { hasMore: page.hasMore, orderedIds: page.ids } } }));
  if (page.lastDoc) livePageCursors.set(cursorKey(databaseKey, key), page.lastDoc);
  else livePageCursors.delete(cursorKey(databaseKey, key));
}

function mergePage(tree: FirestoreDataTree, collectionPath: readonly string[], docs: CollectionNode): FirestoreDataTree {
  if (collectionPath.length > 1 && !getDocumentNode(tree, collectionPath.slice(0, -1))) return tree;
  return putCollectionNode(tree, collectionPath, mergeFetchedDocuments(getCollectionNode(tree, collectionPath), docs));
}

/** A document with empty subcollections for the ids listed under it, or null when absent or unreadable. */
export async function loadDocumentNode(client: Firestore, documentPath: readonly string[]): Promise<FirestoreDocumentNode | null> {
  try {
    const data = await readRestDocument(requireMeta(client, "loadDocumentNode"), documentPath);
    if (data === null) return null;
    const subCollections: FirestoreDataTree = {};
    for (const id of await listCollectionIds(client, documentPath)) subCollections[id] = {};
    return { data, subCollections };
  } catch (error) {
    if (!isNotFoundError(error)) appLog.error(`Error loading document at ${pathKey(documentPath)}:`, error);
    return null;
  }
}

export const loadLivePathAtom = atom(null, async (get, set, segments: string[]) => {
  const context = loadContext(get);
  if (!context || !isLiveConnection(context.connection)) return;
  const { databaseKey, client } = context;
  const pagination = () => get(livePaginationAtom)[databaseKey] ?? {};
  const missing = () => get(missingDocumentsAtom)[databaseKey] ?? {};
  const unlistedRoot = (prefix: readonly string[]) => prefix.length === 1 && !(prefix[0] in treeOf(get, databaseKey));
  const needs = (prefix: string[]) =>
    isCollectionPath(prefix)
      ? !(pathKey(prefix) in pagination()) && !unlistedRoot(prefix)
      : !getDocumentNode(treeOf(get, databaseKey), prefix) && !missing()[pathKey(prefix)];
  const prefixes = segments.map((_, i) => segments.slice(0, i + 1));
  if (!prefixes.some(needs)) return;
  const generation = ++liveGeneration;
  const current = () => generation === liveGeneration;
  set(firestoreLoadingAtom, true);
  try {
    for (const prefix of prefixes.filter(isCollectionPath)) {
      if (!current()) return;
      if (pathKey(prefix) in pagination() || unlistedRoot(prefix)) continue;
      const queryState = set(resolveLiveQueryAtom, pathKey(prefix));
      const page = await fetchCollectionPage(client, prefix, { queryState });
      if (!current()) return;
      applyFirstPage(get, set, databaseKey, prefix, page);
    }
    for (const prefix of prefixes.filter(isDocumentPath)) {
      if (!current()) return;
      if (getDocumentNode(treeOf(get, databaseKey), prefix) || missing()[pathKey(prefix)]) continue;
      const node = await loadDocumentNode(client, prefix);
      if (!current()) return;
      if (node === null) set(missingDocumentsAtom, (prev) => ({ ...prev, [databaseKey]: { ...prev[databaseKey], [pathKey(prefix)]: true } }));
      else setTreeOf(set, databaseKey, (tree) => putDocumentNode(tree, prefix, mergeDocumentNode(getDocumentNode(tree, prefix), node)));
    }
  } catch (error) {
    if (!current()) return;
    appLog.error("Failed to load Firestore path:", error);
    set(firestoreLoadErrorAtom, messageOf(error, "Failed to load path"));
  } finally {
    if (current()) set(firestoreLoadingAtom, false);
  }
});

export const loadMoreDocumentsAtom = atom(null, async (get, set, collectionPath: string[]) => {
  const context = loadContext(get);
  if (!context || !isLiveConnection(context.connection)) return;
  const { databaseKey, client } = context;
  const key = pathKey(collectionPath);
  const entry = get(livePaginationAtom)[databaseKey]?.[key];
  if ((entry && !entry.hasMore) || get(loadingMorePathAtom) === key) return;
  const cursor = livePageCursors.get(cursorKey(databaseKey, key));
  if (!cursor) {
    set(livePaginationAtom, (prev) => ({ ...prev, [databaseKey]: { ...prev[databaseKey], [key]: { hasMore: false, orderedIds: entry?.orderedIds ?? [] } } }));
    return;
  }
  set(loadingMorePathAtom, key);
  try {
    const page = await fetchCollectionPage(client, collectionPath, { queryState: get(liveQueryByPathAtom)[key] ?? null, startAfterDoc: cursor });
    setTreeOf(set, databaseKey, (tree) => mergePage(tree, collectionPath, page.docs));
    set(livePaginationAtom, (prev) => {
      const known = prev[databaseKey]?.[key]?.orderedIds ?? [];
      const seen = new Set(known);
      const orderedIds = [...known, ...page.ids.filter((id) => !seen.has(id))];
      return { ...prev, [databaseKey]: { ...prev[databaseKey], [key]: { hasMore: page.hasMore, orderedIds } } };
    });
    if (page.lastDoc) livePageCursors.set(cursorKey(databaseKey, key), page.lastDoc);
  } catch (error) {
    appLog.error("Failed to load more documents:", error);
    set(firestoreLoadErrorAtom, messageOf(error, "Failed to load more documents"));
  } finally {
    set(loadingMorePathAtom, null);
  }
});

export const runLiveQueryAtom = atom(null, async (get, set, { collectionPath, queryState }: { collectionPath: string[]; queryState: FirestoreQueryState }) => {
  const context = loadContext(get);
  if (!context || !isLiveConnection(context.connection)) return;
  const key = pathKey(collectionPath);
  set(liveQueryErrorByPathAtom, (prev) => ({ ...prev, [key]: null }));
  set(runningQueryPathAtom, key);
  try {
    const page = await fetchCollectionPage(context.client, collectionPath, { queryState });
    set(liveQueryByPathAtom, (prev) => ({ ...prev, [key]: queryState }));
    applyFirstPage(get, set, context.databaseKey, collectionPath, page);
  } catch (error) {
    appLog.error("Failed to run live collection query:", error);
    set(liveQueryErrorByPathAtom, (prev) => ({ ...prev, [key]: messageOf(error, "Failed to run query") }));
  } finally {
    set(runningQueryPathAtom, (current) => (current === key ? null : current));
  }
});

// ---- refresh and self-heal -----------------------------------------------------------------

/** A live connection's context for a refresh; on an emulator the mirror's scan runs instead, and null is answered. */
async function liveRefreshContext(get: Getter, set: Setter): Promise<LoadContext | null> {
  const context = loadContext(get);
  if (!context) return null;
  if (isLiveConnection(context.connection)) {
    clearCollectionIdsCache();
    return context;
  }
  if (mirror?.databaseKey === context.databaseKey) await scanSoon(get, set);
  return null;
}

export const refreshRootCollectionsAtom = atom(null, async (get, set) => {
  const context = await liveRefreshContext(get, set);
  if (!context) return;
  try {
    const ids = await listCollectionIds(context.client);
    setTreeOf(set, context.databaseKey, (tree) => syncRootCollections(tree, ids));
  } catch (error) {
    appLog.error("Error refreshing root collections:", error);
  }
});

export const refreshSubcollectionsAtom = atom(null, async (get, set, documentPath: string[]) => {
  if (!isDocumentPath(documentPath)) return;
  const context = await liveRefreshContext(get, set);
  if (!context) return;
  try {
    const ids = await listCollectionIds(context.client, documentPath);
    const listed = new Set(ids);
    const node = getDocumentNode(treeOf(get, context.databaseKey), documentPath);
    if (!node) return;
    const gone = Object.keys(node.subCollections).filter((id) => !listed.has(id));
    const added = ids.filter((id) => !(id in node.subCollections));
    if (gone.length === 0 && added.length === 0) return;
    setTreeOf(set, context.databaseKey, (tree) => {
      let next = tree;
      for (const id of gone) next = removeCollectionNode(next, [...documentPath, id]);
      for (const id of added) next = putCollectionNode(next, [...documentPath, id], {});
      return next;
    });
    pruneQueries(
      set,
      gone.map((id) => [...documentPath, id]),
    );
  } catch (error) {
    appLog.error(`Error refreshing subcollections for ${pathKey(documentPath)}:`, error);
  }
});

export const selfHealCollectionAtom = atom(null, async (get, set, collectionPath: string[]) => {
  if (!isCollectionPath(collectionPath)) return;
  const context = loadContext(get);
  if (!context) return;
  const { databaseKey, client } = context;
  try {
    if (isLiveConnection(context.connection)) {
      const page = await fetchCollectionPage(client, collectionPath, { queryState: set(resolveLiveQueryAtom, pathKey(collectionPath)) });
      applyFirstPage(get, set, databaseKey, collectionPath, page);
      return;
    }
    const freshIds = await readCollectionIds(client, collectionPath);
    const cached = getCollectionNode(treeOf(get, databaseKey), collectionPath) ?? {};
    const cachedIds = collectionMembers(cached).keys;
    if (sameIds(freshIds, cachedIds, cached)) return;
    const diff = diffIdSets(cachedIds, freshIds);
    appLog.info("[firestore-self-heal-collection-ids-mismatch]", {
      path: pathKey(collectionPath),
      mismatch_count: diff.mismatchCount,
      added_count: diff.addedCount,
      removed_count: diff.removedCount,
    });
    trackEvent("firestore_self_heal_collection_ids_mismatch", { mismatch_count: diff.mismatchCount, added_count: diff.addedCount, removed_count: diff.removedCount });
    const fresh = await readWholeCollection(client, collectionPath);
    setTreeOf(set, databaseKey, (tree) => {
      const current = getCollectionNode(tree, collectionPath) ?? {};
      const next: CollectionNode = {};
      for (const id of Object.keys(fresh)) next[id] = { data: fresh[id], subCollections: current[id]?.subCollections ?? {} };
      return Object.keys(next).length === 0 && collectionPath.length === 1 ? tree : putCollectionNode(tree, collectionPath, next);
    });
  } catch (error) {
    appLog.error(`Failed to check the collection ${pathKey(collectionPath)}:`, error);
  }
});

// Ids are unique in a collection: as many, each of them cached, are the same list once sorted. Both
// lists usually come in name order and are then told equal in one pass, without sorting 100,000 ids
// (which held the page for 100 ms and more after each visit to such a collection).
function sameIds(fresh: readonly string[], cachedIds: readonly string[], cached: CollectionNode): boolean {
  if (fresh.length !== cachedIds.length) return false;
  let i = 0;
  while (i < fresh.length && fresh[i] === cachedIds[i]) i++;
  for (; i < fresh.length; i++) if (!Object.prototype.hasOwnProperty.call(cached, fresh[i])) return false;
  return true;
}

/** A collection's documents (no subcollections), read fresh in bounded pages handed to `take`. */
async function eachCollectionPage(client: Firestore, collectionPath: readonly string[], namesOnly: boolean, take: (page: RestDocument[]) => void): Promise<void> {
  const meta = requireMeta(client, "reading a collection");
  const pageSize = 1000;
  let afterName: string | undefined;
  for (;;) {
    const page = await runQueryPage(meta, { parent: collectionPath.slice(0, -1), collectionId: collectionPath[collectionPath.length - 1], limit: pageSize, afterName, namesOnly });
    take(page);
    if (page.length < pageSize) return;
    afterName = page[page.length - 1].name;
  }
}

const idOfName = (name: string) => segmentsOfName(name).at(-1)!;

async function readCollectionIds(client: Firestore, collectionPath: readonly string[]): Promise<string[]> {
  const ids: string[] = [];
  await eachCollectionPage(client, collectionPath, true, (page) => {
    for (const document of page) ids.push(idOfName(document.name));
  });
  return ids;
}

async function readWholeCollection(client: Firestore, collectionPath: readonly string[]): Promise<Record<string, DocumentData>> {
  const out: Record<string, DocumentData> = {};
  await eachCollectionPage(client, collectionPath, false, (page) => {
    for (const document of page) out[idOfName(document.name)] = decodeRestFields(document.fields);
  });
  return out;
}

export const selfHealDocumentAtom = atom(null, async (get, set, documentPath: string[]) => {
  if (!isDocumentPath(documentPath)) return;
  const context = loadContext(get);
  if (!context) return;
  try {
    const fresh = await readRestDocument(requireMeta(context.client, "selfHealDocument"), documentPath);
    const cached = getDocumentData(treeOf(get, context.databaseKey), documentPath);
    if (fresh === null) {
      if (cached === null) return;
      appLog.info("[firestore-self-heal-document-mismatch]", { path: pathKey(documentPath), mismatch_type: "missing_in_fresh" });
      trackEvent("firestore_self_heal_document_mismatch");
      setTreeOf(set, context.databaseKey, (tree) => setDocumentData(tree, documentPath, null));
      return;
    }
    if (cached !== null && wireValuesEqual(cached, fresh)) return;
    appLog.info("[firestore-self-heal-document-mismatch]", { path: pathKey(documentPath), mismatch_type: "data_diff" });
    trackEvent("firestore_self_heal_document_mismatch");
    set(flashChangedFieldsAtom, { path: documentPath, before: cached, after: fresh });
    setTreeOf(set, context.databaseKey, (tree) => setDocumentData(tree, documentPath, fresh));
  } catch (error) {
    appLog.error(`Failed to check the document ${pathKey(documentPath)}:`, error);
  }
});

// ---- the shown document -----------------------------------------------------------------

let documentWatch: { key: string; stop: () => void } | null = null;

function stopDocumentWatch(): void {
  documentWatch?.stop();
  documentWatch = null;
}

/**
 * Follows the shown document: a remote change reaches the cache and flashes
 * (a deletion removes it, marked missing on live projects). Live projects hold
 * a snapshot listener; on an emulator, where every listener slows every write,
 * the document is read again every second instead.
 */
export const watchLiveDocumentAtom = atom(null, (get, set, documentPath: string[] | null) => {
  set(setShownDocumentAtom, documentPath);
  const context = loadContext(get);
  const path = documentPath && isDocumentPath(documentPath) ? documentPath : null;
  const watchKey = context && path ? `${context.databaseKey}/${pathKey(path)}` : null;
  if (watchKey !== null && documentWatch?.key === watchKey) return;
  stopDocumentWatch();
  if (!context || !path || watchKey === null) return;
  const live = isLiveConnection(context.connection);
  const key = pathKey(path);
  let first = true;
  const receive = (data: DocumentData | null) => {
    if (documentWatch?.key !== watchKey) return;
    if (data === null) {
      if (live) set(missingDocumentsAtom, (prev) => ({ ...prev, [context.databaseKey]: { ...prev[context.databaseKey], [key]: true } }));
      setTreeOf(set, context.databaseKey, (tree) => setDocumentData(tree, path, null));
    } else {
      const cached = getDocumentData(treeOf(get, context.databaseKey), path);
      if (cached === null || !wireValuesEqual(cached, data)) {
        if (!first) set(flashChangedFieldsAtom, { path, before: cached, after: data });
        setTreeOf(set, context.databaseKey, (tree) => setDocumentData(tree, path, data));
      }
      if (live && get(missingDocumentsAtom)[context.databaseKey]?.[key]) {
        set(missingDocumentsAtom, (prev) => {
          const { [key]: _cleared, ...rest } = prev[context.databaseKey] ?? {};
          return { ...prev, [context.databaseKey]: rest };
        });
      }
    }
    first = false;
  };
  const report = (error: unknown) => appLog.error(`Error watching live document ${key}:`, error);
  if (live) {
    const reference = documentRefFromSegments(context.client, path);
    if (!reference) return;
    const stop = requireFirebaseSdk().firestore.onSnapshot(
      reference,
      (snapshot) => {
        if (!snapshot.metadata.fromCache) receive(snapshot.exists() ? (toWireValue(snapshot.data()) as DocumentData) : null);
      },
      report,
    );
    documentWatch = { key: watchKey, stop };
    return;
  }
  const meta = requireMeta(context.client, "watching a document");
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const poll = () => {
    const mark = localWriteMark();
    readRestDocument(meta, path)
      .then((data) => {
        // A read that crossed one of our writes may hold the document as it was before it.
        if (!readCrossedLocalWrite(path, mark)) receive(data);
      }, report)
      .finally(() => {
        if (!stopped) timer = setTimeout(poll, SHOWN_DOCUMENT_POLL_MS);
      });
  };
  documentWatch = {
    key: watchKey,
    stop: () => {
      stopped = true;
      if (timer !== null) clearTimeout(timer);
    },
  };
  poll();
});

export const stopFirestoreListenersAtom = atom(null, (get, set) => {
  stopMirror();
  stopDocumentWatch();
  set(documentEditHistoryAtom, { byKey: {} });
  cancelHighlightTimer();
  if (get(fieldChangeHighlightAtom) !== null) set(fieldChangeHighlightAtom, null);
});
setFirestoreListenersStop(stopFirestoreListenersAtom);

// ---- read hooks ---------------------------------------------------------------------------

export const useFirestoreLoading = () => useAtomValue(firestoreLoadingAtom);
export const useFirestoreLoadError = () => useAtomValue(firestoreLoadErrorAtom);
export const useFirestoreLoaded = () => useAtomValue(firestoreLoadedAtom);

export function useCollectionHasMore(collectionPath: readonly string[]): boolean {
  const connection = useAtomValue(currentConnectionAtom);
  const databaseKey = useAtomValue(databaseKeyAtom);
  const pagination = useAtomValue(livePaginationAtom);
  if (!isLiveConnection(connection) || databaseKey === null) return false;
  return pagination[databaseKey]?.[pathKey(collectionPath)]?.hasMore ?? false;
}

export const useIsLoadingMore = (collectionPath: readonly string[]) => useAtomValue(loadingMorePathAtom) === pathKey(collectionPath);
export const useIsLiveQueryRunning = (collectionPath: readonly string[]) => useAtomValue(runningQueryPathAtom) === pathKey(collectionPath);
export const useLiveQueryError = (collectionPath: readonly string[]) => useAtomValue(liveQueryErrorByPathAtom)[pathKey(collectionPath)] ?? null;

