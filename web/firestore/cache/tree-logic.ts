// The cached tree of a Firestore database and its pure, copy-on-write
// operations: every change copies the maps on its way and shares the rest, so
// earlier trees never change and unchanged branches keep their identity (the
// memos of the search filter, the local query and the saver rely on that).
// Each collection made here keeps its ids and documents in key order (see
// kept-members), taken from the one it was made from with the change made, so
// that no reader lists 100,000 members again.
import { changedMembers, type Members, membersOf, objectWithMembers } from "../../foundation/storage/kept-members";
import type { FirestoreDataTree } from "../../foundation/storage/schemas";
import { type ParsedSearchTerm } from "../../ui/helpers/search-term";
import { hasNonFiniteNumber, toWireValue } from "../values/wire-logic";

export type { FirestoreDataTree };
export type DocumentData = Record<string, unknown>;
export interface FirestoreDocumentNode {
  data: DocumentData;
  subCollections: FirestoreDataTree;
}
export type CollectionNode = Record<string, FirestoreDocumentNode>;

export const EMPTY_TREE: FirestoreDataTree = Object.freeze({}) as FirestoreDataTree;

export const isCollectionPath = (path: readonly string[]) => path.length % 2 === 1;
export const isDocumentPath = (path: readonly string[]) => path.length >= 2 && path.length % 2 === 0;
export const pathKey = (path: readonly string[]) => path.join("/");
export const splitPathKey = (key: string) => key.split("/").filter((s) => s !== "");

const has = (object: object, key: string) => Object.prototype.hasOwnProperty.call(object, key);
const localeCompare = (a: string, b: string) => a.localeCompare(b);

// ---- reads -------------------------------------------------------------------------

export function getDocumentNode(tree: FirestoreDataTree, docPath: readonly string[]): FirestoreDocumentNode | null {
  if (!isDocumentPath(docPath)) return null;
  let level: FirestoreDataTree = tree;
  let node: FirestoreDocumentNode | null = null;
  for (let i = 0; i < docPath.length; i += 2) {
    const collection = has(level, docPath[i]) ? level[docPath[i]] : undefined;
    node = collection && has(collection, docPath[i + 1]) ? collection[docPath[i + 1]] : null;
    if (!node) return null;
    level = node.subCollections;
  }
  return node;
}

export const getDocumentData = (tree: FirestoreDataTree, docPath: readonly string[]): DocumentData | null => getDocumentNode(tree, docPath)?.data ?? null;

export function getCollectionNode(tree: FirestoreDataTree, collectionPath: readonly string[]): CollectionNode | null {
  if (!isCollectionPath(collectionPath)) return null;
  const parent = collectionPath.length === 1 ? tree : getDocumentNode(tree, collectionPath.slice(0, -1))?.subCollections;
  const id = collectionPath[collectionPath.length - 1];
  return parent && has(parent, id) ? parent[id] : null;
}

export const listDocumentIds = (tree: FirestoreDataTree, collectionPath: readonly string[]): readonly string[] => {
  const collection = getCollectionNode(tree, collectionPath);
  return collection ? membersOf(collection).keys : [];
};

/** A collection's ids and documents in key order, listed once per collection object. */
export const collectionMembers = (collection: CollectionNode): Members<FirestoreDocumentNode> => membersOf(collection);

export function listSubcollectionIds(tree: FirestoreDataTree, path: readonly string[]): string[] {
  const level = path.length === 0 ? tree : getDocumentNode(tree, path)?.subCollections;
  return level ? Object.keys(level).sort(localeCompare) : [];
}

// ---- normalising ---------------------------------------------------------------------

/** A node in wire form at every depth (shared when it already is). */
export function normalizeNode(node: { data?: unknown; subCollections?: unknown }): FirestoreDocumentNode {
  const data = toWireValue(node.data ?? {}) as DocumentData;
  const subCollections = normalizeTree((node.subCollections ?? {}) as FirestoreDataTree);
  return data === node.data && subCollections === node.subCollections ? (node as FirestoreDocumentNode) : { data, subCollections };
}

export function normalizeCollection(collection: Record<string, { data?: unknown; subCollections?: unknown }>): CollectionNode {
  const { keys, values } = membersOf(collection);
  let nodes: FirestoreDocumentNode[] | null = null;
  for (let i = 0; i < keys.length; i++) {
    const node = normalizeNode(values[i]);
    if (nodes === null && node !== values[i]) nodes = values.slice() as FirestoreDocumentNode[];
    if (nodes !== null) nodes[i] = node;
  }
  return nodes === null ? (collection as CollectionNode) : objectWithMembers({ keys, values: nodes });
}

export function normalizeTree(tree: FirestoreDataTree): FirestoreDataTree {
  let out: FirestoreDataTree | null = null;
  for (const id of Object.keys(tree)) {
    const collection = normalizeCollection(tree[id]);
    if (out === null && collection !== tree[id]) out = { ...tree };
    if (out !== null) out[id] = collection;
  }
  return out ?? tree;
}

// ---- writes ---------------------------------------------------------------------------

const EMPTY_NODE = (): FirestoreDocumentNode => ({ data: {}, subCollections: {} });

// Each collection made from another one: by replacing one document (its
// search layout and query columns are patched from the other's), or as the
// page filter's part of it (rows at these positions of the other's layout).
// The other is held weakly: a chain of edits must not keep every earlier copy
// of a large collection alive; when it is gone, the new one is laid out anew.
type Origin = { kind: "replaced"; base: WeakRef<CollectionNode>; id: string } | { kind: "subset"; base: WeakRef<CollectionNode>; positions: Int32Array };
const origins = new WeakMap<CollectionNode, Origin>();

export type CollectionOrigin = { kind: "replaced"; base: CollectionNode; id: string } | { kind: "subset"; base: CollectionNode; positions: Int32Array };

/** The collection this one was made from, while that one is still about. */
export function collectionOrigin(collection: CollectionNode): CollectionOrigin | null {
  const origin = origins.get(collection);
  const base = origin?.base.deref();
  return origin && base ? { ...origin, base } : null;
}

// Replaces the document at docPath by what `change` makes of it (null when it
// is missing), creating missing collections and documents on the way.
function updateNodeAt(tree: FirestoreDataTree, docPath: readonly string[], change: (node: FirestoreDocumentNode | null) => FirestoreDocumentNode): FirestoreDataTree {
  const [collectionId, documentId, ...rest] = docPath;
  const collection = has(tree, collectionId) ? tree[collectionId] : {};
  const current = has(collection, documentId) ? collection[documentId] : null;
  const next =
    rest.length === 0
      ? change(current)
      : { ...(current ?? EMPTY_NODE()), subCollections: updateNodeAt((current ?? EMPTY_NODE()).subCollections, rest, change) };
  const nextCollection = changedCollection(collection, [[documentId, next]]);
  if (current) origins.set(nextCollection, { kind: "replaced", base: new WeakRef(collection), id: documentId });
  return { ...tree, [collectionId]: nextCollection };
}

// A copy of a collection with documents set, or removed with undefined, in this order: made from
// its members with those changes, which the copy keeps.
const changedCollection = (collection: CollectionNode, changes: readonly (readonly [string, FirestoreDocumentNode | undefined])[]): CollectionNode =>
  objectWithMembers(changedMembers(membersOf(collection), changes));

function deleteNodeAt(tree: FirestoreDataTree, docPath: readonly string[]): FirestoreDataTree {
  const [collectionId, documentId, ...rest] = docPath;
  if (!has(tree, collectionId) || !has(tree[collectionId], documentId)) return tree;
  const collection = tree[collectionId];
  if (rest.length === 0) {
    const others = changedCollection(collection, [[documentId, undefined]]);
    if (isEmpty(others)) {
      const { [collectionId]: _gone, ...collections } = tree;
      return collections;
    }
    return { ...tree, [collectionId]: others };
  }
  const node = collection[documentId];
  const subCollections = deleteNodeAt(node.subCollections, rest);
  if (subCollections === node.subCollections) return tree;
  return { ...tree, [collectionId]: changedCollection(collection, [[documentId, { ...node, subCollections }]]) };
}

/** Sets a document's data (kept subcollections), or deletes it with null. */
export function setDocumentData(tree: FirestoreDataTree, docPath: readonly string[], data: unknown): FirestoreDataTree {
  if (!isDocumentPath(docPath)) return tree;
  if (data === null) return deleteNodeAt(tree, docPath);
  const wire = toWireValue(data) as DocumentData;
  return updateNodeAt(tree, docPath, (node) => ({ data: wire, subCollections: node?.subCollections ?? {} }));
}

/**
 * Sets the data of documents of one collection, in this order: the tree that
 * setting each in turn gives, made with one copy of the collection instead of
 * one a document.
 */
export function setDocumentsData(tree: FirestoreDataTree, collectionPath: readonly string[], entries: readonly (readonly [id: string, data: DocumentData])[]): FirestoreDataTree {
  const collection = getCollectionNode(tree, collectionPath);
  if (!collection || entries.length < 2) {
    let next = tree;
    for (const [id, data] of entries) next = setDocumentData(next, [...collectionPath, id], data);
    return next;
  }
  const set = new Map<string, FirestoreDocumentNode>();
  const changes = entries.map(([id, data]) => {
    const before = set.get(id) ?? (has(collection, id) ? collection[id] : null);
    const node: FirestoreDocumentNode = { data: toWireValue(data) as DocumentData, subCollections: before?.subCollections ?? {} };
    set.set(id, node);
    return [id, node] as const;
  });
  return withCollection(tree, collectionPath, changedCollection(collection, changes));
}

/**
 * Deletes documents of one collection: the tree that deleting each in turn
 * gives, made with two copies of the collection instead of one a document.
 */
export function deleteDocuments(tree: FirestoreDataTree, collectionPath: readonly string[], ids: readonly string[]): FirestoreDataTree {
  const collection = getCollectionNode(tree, collectionPath);
  const present = collection ? [...new Set(ids)].filter((id) => has(collection, id)) : [];
  if (present.length < 3) return present.reduce((next, id) => deleteNodeAt(next, [...collectionPath, id]), tree);
  // All but the last at once; the last as a single deletion, which also takes away the collection it empties.
  const last = present[present.length - 1];
  const rest = changedCollection(collection!, present.slice(0, -1).map((id) => [id, undefined] as const));
  return deleteNodeAt(withCollection(tree, collectionPath, rest), [...collectionPath, last]);
}

// The tree with the collection at an existing path replaced.
function withCollection(tree: FirestoreDataTree, collectionPath: readonly string[], collection: CollectionNode): FirestoreDataTree {
  if (collectionPath.length === 1) return { ...tree, [collectionPath[0]]: collection };
  const id = collectionPath[collectionPath.length - 1];
  return updateNodeAt(tree, collectionPath.slice(0, -1), (node) => ({ ...node!, subCollections: { ...node!.subCollections, [id]: collection } }));
}

export function putDocumentNode(tree: FirestoreDataTree, docPath: readonly string[], node: { data?: unknown; subCollections?: unknown }): FirestoreDataTree {
  if (!isDocumentPath(docPath)) return tree;
  const normalized = normalizeNode(node);
  return updateNodeAt(tree, docPath, () => normalized);
}

export function putCollectionNode(tree: FirestoreDataTree, collectionPath: readonly string[], collection: Record<string, { data?: unknown; subCollections?: unknown }>): FirestoreDataTree {
  if (!isCollectionPath(collectionPath)) return tree;
  const normalized = normalizeCollection(collection);
  if (collectionPath.length === 1) return { ...tree, [collectionPath[0]]: normalized };
  const parentPath = collectionPath.slice(0, -1);
  if (!getDocumentNode(tree, parentPath)) return tree;
  const id = collectionPath[collectionPath.length - 1];
  return updateNodeAt(tree, parentPath, (node) => ({ ...node!, subCollections: { ...node!.subCollections, [id]: normalized } }));
}

export function removeCollectionNode(tree: FirestoreDataTree, collectionPath: readonly string[]): FirestoreDataTree {
  if (!isCollectionPath(collectionPath)) return tree;
  const id = collectionPath[collectionPath.length - 1];
  if (collectionPath.length === 1) {
    if (!has(tree, id)) return tree;
    const { [id]: _removed, ...rest } = tree;
    return rest;
  }
  const parentPath = collectionPath.slice(0, -1);
  const parent = getDocumentNode(tree, parentPath);
  if (!parent || !has(parent.subCollections, id)) return tree;
  return updateNodeAt(tree, parentPath, (node) => {
    const { [id]: _removed, ...rest } = node!.subCollections;
    return { ...node!, subCollections: rest };
  });
}

/** Fetched documents replace the cached data and keep the cached subcollections; others stay. */
export function mergeFetchedDocuments(collection: CollectionNode | null | undefined, fetched: Record<string, { data?: unknown; subCollections?: unknown }>): CollectionNode {
  const changes: [string, FirestoreDocumentNode][] = [];
  for (const id of Object.keys(fetched)) {
    const fresh = normalizeNode(fetched[id]);
    const cached = collection && has(collection, id) ? collection[id] : null;
    changes.push([id, cached ? { data: fresh.data, subCollections: cached.subCollections } : fresh]);
  }
  return changedCollection(collection ?? {}, changes);
}

export function mergeDocumentNode(cached: FirestoreDocumentNode | null | undefined, fresh: FirestoreDocumentNode): FirestoreDocumentNode {
  if (!cached) return fresh;
  const subCollections: FirestoreDataTree = {};
  for (const id of Object.keys(fresh.subCollections)) subCollections[id] = has(cached.subCollections, id) ? cached.subCollections[id] : {};
  return { data: fresh.data, subCollections };
}

export function diffIdSets(cachedIds: Iterable<string>, freshIds: Iterable<string>) {
  const cached = new Set(cachedIds);
  const fresh = new Set(freshIds);
  let addedCount = 0;
  let removedCount = 0;
  for (const id of fresh) if (!cached.has(id)) addedCount++;
  for (const id of cached) if (!fresh.has(id)) removedCount++;
  return { addedCount, removedCount, mismatchCount: addedCount + removedCount };
}

// ---- saving ----------------------------------------------------------------------------

// Per window: the saved form of each collection and document object. The tree
// shares unchanged branches, so a save after one change only converts the
// changed path; the rest comes from here.
const savedCollections = new WeakMap<CollectionNode, CollectionNode>();
const savedNodes = new WeakMap<FirestoreDocumentNode, FirestoreDocumentNode | null>();

function saveNode(node: FirestoreDocumentNode): FirestoreDocumentNode | null {
  const known = savedNodes.get(node);
  if (known !== undefined) return known;
  // JSON would turn NaN and ±Infinity into null; such a document stays in
  // memory only, and is read again on the next start instead.
  const saved = hasNonFiniteNumber(node.data) ? null : { data: toWireValue(node.data) as DocumentData, subCollections: saveTree(node.subCollections) };
  savedNodes.set(node, saved);
  return saved;
}

function saveTree(tree: FirestoreDataTree): FirestoreDataTree {
  const out: FirestoreDataTree = {};
  for (const id of Object.keys(tree)) {
    const collection = tree[id];
    let saved = savedCollections.get(collection);
    if (!saved) {
      saved = {};
      const { keys, values } = membersOf(collection);
      for (let i = 0; i < keys.length; i++) {
        const node = saveNode(values[i]);
        if (node) saved[keys[i]] = node;
      }
      savedCollections.set(collection, saved);
    }
    out[id] = saved;
  }
  return out;
}

export const isLiveDatabaseKey = (databaseKey: string) => databaseKey.startsWith("live:");

/**
 * What `store.json` keeps of the cache: every emulator database in wire form.
 * Live projects' data stays in memory only (it is read again on demand), so no
 * copy of a live project's documents is left on disk.
 */
export function serializeFirestoreDataCache(cache: Record<string, FirestoreDataTree>): Record<string, FirestoreDataTree> {
  const out: Record<string, FirestoreDataTree> = {};
  for (const key of Object.keys(cache)) if (!isLiveDatabaseKey(key)) out[key] = saveTree(cache[key]);
  return out;
}

// ---- search filter -----------------------------------------------------------------------

// What a search term is looked for in: the document's map keys, array indices
// and texts at any depth, lower-cased and joined by a character no typed term
// holds, so one term never spans two of them. Numbers and booleans are not
// searched; typed values are searched as their wire markers. Made once per
// collection object, in its layout (below): every later term and every
// re-render only looks it up. It is kept with the layout and not beside each
// data object: a weak table of 100,000 documents held the page for tens of
// milliseconds at every garbage collection, since the engine walks each of a
// weak table's entries in every one.
const SEPARATOR = "\u0000";

function collectSearchParts(value: unknown, parts: string[]): void {
  if (typeof value === "string") parts.push(value.toLowerCase());
  else if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i++) {
      parts.push(String(i));
      collectSearchParts(value[i], parts);
    }
  } else if (value !== null && typeof value === "object") {
    const object = value as Record<string, unknown>;
    for (const key in object) {
      parts.push(key.toLowerCase());
      collectSearchParts(object[key], parts);
    }
  }
}

export function searchTextOf(data: DocumentData): string {
  const parts: string[] = [];
  collectSearchParts(data, parts);
  return parts.join(SEPARATOR);
}

/**
 * Makes the search texts of every document of a tree, and the layout and
 * joined text of each collection, in slices of a few milliseconds while the
 * page is idle, so that the first term typed only looks them up. Answers a
 * function that stops it.
 */
export function warmSearchTexts(tree: FirestoreDataTree, later: (step: () => void) => void, sliceMs = 8): () => void {
  let stopped = false;
  const work = warmingWork(tree);
  const step = () => {
    if (stopped) return;
    const until = performance.now() + sliceMs;
    while (performance.now() < until) if (work.next().done) return;
    later(step);
  };
  later(step);
  return () => {
    stopped = true;
  };
}

// Documents handled between two chances to stop for the slice's end.
const WARM_CHUNK = 500;

function* warmingWork(tree: FirestoreDataTree): Generator<void, void> {
  const pending: FirestoreDataTree[] = [tree];
  for (let level = pending.pop(); level; level = pending.pop()) {
    for (const collection of Object.values(level)) {
      // A collection that differs from a laid-out one by a replaced document is patched at once.
      const layout = cheapLayout(collection) ?? (yield* layoutInPieces(collection));
      for (const at of layout.withSubCollections) pending.push(layout.nodes[at].subCollections);
      if (!layout.joined) yield* joinInPieces(layout);
    }
  }
}

/** Runs work meant to be spread over slices to its end at once. */
function finish<T>(work: Generator<void, T>): T {
  for (;;) {
    const next = work.next();
    if (next.done) return next.value;
  }
}

const lowerIds = new Map<string, string>();
const lowerId = (id: string) => {
  let lower = lowerIds.get(id);
  if (lower === undefined) {
    lower = id.toLowerCase();
    if (lowerIds.size > 1_000_000) lowerIds.clear();
    lowerIds.set(id, lower);
  }
  return lower;
};

export function documentMatchesSearch(id: string, data: DocumentData, term: string): boolean {
  return lowerId(id).includes(term) || searchTextOf(data).includes(term);
}

// A collection object laid out for the search filter and the local query: its
// ids in key order, their nodes, lower-cased ids and search texts, made once
// per collection object. A collection that differs from an earlier one by one
// replaced document (as every copy-on-write write of this module records) is
// laid out by patching the earlier layout instead of walking every document.
export interface CollectionLayout {
  readonly ids: readonly string[];
  readonly nodes: readonly FirestoreDocumentNode[];
  readonly lowerIds: readonly string[];
  readonly texts: readonly string[];
  /** Positions of the documents that have subcollections. */
  readonly withSubCollections: readonly number[];
  /**
   * Every document's lower-cased id and search text in one string, so a term
   * is looked for in one pass; made on the first search. A patched layout
   * shares its base's, and lists the positions whose part of it is stale.
   */
  joined: JoinedTexts | null;
  readonly stale: readonly number[];
}

interface JoinedTexts {
  text: string;
  /** Where each document's part starts; one more entry for the end. */
  starts: Int32Array;
}

const layouts = new WeakMap<CollectionNode, CollectionLayout>();
// Past this many patched positions the joined text is made again.
const MAX_STALE = 256;

// One look through the ids when a document is replaced: cheaper than keeping
// a map of 100,000 ids for it.
const positionOf = (layout: CollectionLayout, id: string): number => layout.ids.indexOf(id);

function layoutOf(ids: readonly string[], nodes: readonly FirestoreDocumentNode[], lowered: readonly string[], texts: readonly string[]): CollectionLayout {
  const withSubCollections: number[] = [];
  for (let i = 0; i < nodes.length; i++) if (!isEmpty(nodes[i].subCollections)) withSubCollections.push(i);
  return { ids, nodes, lowerIds: lowered, texts, withSubCollections, joined: null, stale: [] };
}

function patchedLayout(base: CollectionLayout, at: number, node: FirestoreDocumentNode): CollectionLayout {
  const nodes = base.nodes.slice();
  const texts = base.texts.slice();
  nodes[at] = node;
  texts[at] = searchTextOf(node.data);
  const hadSubs = base.withSubCollections.includes(at);
  const hasSubs = !isEmpty(node.subCollections);
  const withSubCollections =
    hadSubs === hasSubs ? base.withSubCollections : hasSubs ? [...base.withSubCollections, at].sort((a, b) => a - b) : base.withSubCollections.filter((i) => i !== at);
  const stale = base.joined && base.stale.length < MAX_STALE ? (base.stale.includes(at) ? base.stale : [...base.stale, at]) : [];
  return { ids: base.ids, nodes, lowerIds: base.lowerIds, texts, withSubCollections, joined: stale.length > 0 ? base.joined : null, stale };
}

/** The layout of a collection when one was already made. */
export const madeLayout = (collection: CollectionNode): CollectionLayout | undefined => layouts.get(collection);

/** The layout of a collection when it is made or can be patched from an earlier one; null when it must be built. */
function cheapLayout(collection: CollectionNode): CollectionLayout | null {
  const known = layouts.get(collection);
  if (known) return known;
  const origin = collectionOrigin(collection);
  const replaced = origin?.kind === "replaced" ? origin : null;
  const base = replaced && layouts.get(replaced.base);
  const at = base ? positionOf(base, replaced!.id) : -1;
  if (!base || at < 0) return null;
  const layout = patchedLayout(base, at, collection[replaced!.id]);
  layouts.set(collection, layout);
  return layout;
}

// A collection object never changes, so its ids stay right across the pauses.
function* layoutInPieces(collection: CollectionNode): Generator<void, CollectionLayout> {
  const { keys: ids, values: nodes } = membersOf(collection);
  const lowered = new Array<string>(ids.length);
  const texts = new Array<string>(ids.length);
  for (let from = 0; from < ids.length; from += WARM_CHUNK) {
    yield;
    for (let i = from, end = Math.min(ids.length, from + WARM_CHUNK); i < end; i++) {
      lowered[i] = lowerId(ids[i]);
      texts[i] = searchTextOf(nodes[i].data);
    }
  }
  // A search may have needed it meanwhile.
  const known = layouts.get(collection);
  if (known) return known;
  const layout = layoutOf(ids, nodes, lowered, texts);
  layouts.set(collection, layout);
  return layout;
}

export function collectionLayout(collection: CollectionNode): CollectionLayout {
  return cheapLayout(collection) ?? finish(layoutInPieces(collection));
}

function joinedTexts(layout: CollectionLayout): JoinedTexts {
  if (!layout.joined) finish(joinInPieces(layout));
  return layout.joined!;
}

// Joined a piece at a time; each document's id and text are followed by the
// separator, so no term found spans two, and the pieces put together are one
// flat string.
function* joinInPieces(layout: CollectionLayout): Generator<void, void> {
  const count = layout.ids.length;
  const starts = new Int32Array(count + 1);
  const pieces: string[] = [];
  let length = 0;
  for (let from = 0; from < count; from += WARM_CHUNK) {
    const end = Math.min(count, from + WARM_CHUNK);
    // One part more, empty, so that the piece ends with the separator.
    const parts = new Array<string>((end - from) * 2 + 1).fill("", (end - from) * 2);
    for (let i = from; i < end; i++) {
      starts[i] = length;
      parts[2 * (i - from)] = layout.lowerIds[i];
      parts[2 * (i - from) + 1] = layout.texts[i];
      length += layout.lowerIds[i].length + layout.texts[i].length + 2;
    }
    pieces.push(parts.join(SEPARATOR));
    yield;
  }
  starts[count] = length;
  // A layout without a joined text has no stale positions (see patchedLayout), so only the text is set.
  if (layout.joined) return;
  layout.joined = { text: pieces.join(""), starts };
}

/** Marks the documents of a layout whose id or search text holds the term. */
function markMatches(layout: CollectionLayout, term: string): Uint8Array {
  const count = layout.ids.length;
  const marks = new Uint8Array(count);
  if (term.includes(SEPARATOR)) {
    for (let i = 0; i < count; i++) if (layout.lowerIds[i].includes(term) || layout.texts[i].includes(term)) marks[i] = 1;
    return marks;
  }
  const { text, starts } = joinedTexts(layout);
  let from = 0;
  let low = 0;
  for (;;) {
    const hit = text.indexOf(term, from);
    if (hit < 0) break;
    // The document whose part holds the hit: the last start at or before it.
    let high = count;
    while (low < high) {
      const mid = (low + high + 1) >>> 1;
      if (starts[mid] <= hit) low = mid;
      else high = mid - 1;
    }
    marks[low] = 1;
    from = starts[low + 1];
  }
  for (const i of layout.stale) marks[i] = layout.lowerIds[i].includes(term) || layout.texts[i].includes(term) ? 1 : 0;
  return marks;
}

/**
 * The tree as the page filter shows it. Unchanged collections come back as the
 * same objects, so memos further down keep working.
 */
export function filterFirestoreTree(tree: FirestoreDataTree, search: ParsedSearchTerm): FirestoreDataTree {
  if (search.term === "") return tree;
  return filterLevel(tree, search.term, search.isNegative);
}

function isEmpty(object: object): boolean {
  for (const _key in object) return false;
  return true;
}

function filterLevel(tree: FirestoreDataTree, term: string, negative: boolean): FirestoreDataTree {
  let changed = false;
  const out: FirestoreDataTree = {};
  for (const collectionId of Object.keys(tree)) {
    const collection = tree[collectionId];
    const layout = collectionLayout(collection);
    const { ids, nodes } = layout;
    const marks = markMatches(layout, term);
    // What stays without looking into subcollections, then the documents
    // that have some: they may stay for a match further down.
    for (let i = 0; i < marks.length; i++) marks[i] = marks[i] !== (negative ? 1 : 0) ? 1 : 0;
    const replaced = new Map<number, FirestoreDocumentNode>();
    for (const i of layout.withSubCollections) {
      if (negative && !marks[i]) continue;
      const node = nodes[i];
      const subCollections = filterLevel(node.subCollections, term, negative);
      if (!negative && !marks[i] && isEmpty(subCollections)) continue;
      marks[i] = 1;
      if (subCollections !== node.subCollections) replaced.set(i, { data: node.data, subCollections });
    }
    let keptCount = 0;
    for (let i = 0; i < marks.length; i++) keptCount += marks[i];
    if (keptCount === 0) {
      changed = true;
      continue;
    }
    if (keptCount === ids.length && replaced.size === 0) {
      out[collectionId] = collection;
      continue;
    }
    const positions = new Int32Array(keptCount);
    const keptIds = new Array<string>(keptCount);
    const keptNodes = new Array<FirestoreDocumentNode>(keptCount);
    for (let i = 0, k = 0; i < marks.length; i++) {
      if (!marks[i]) continue;
      positions[k] = i;
      keptIds[k] = ids[i];
      keptNodes[k++] = (replaced.size > 0 && replaced.get(i)) || nodes[i];
    }
    // Picked in key order, so the part lists its ids as Object.keys would.
    const result = objectWithMembers({ keys: keptIds, values: keptNodes });
    origins.set(result, { kind: "subset", base: new WeakRef(collection), positions });
    changed = true;
    out[collectionId] = result;
  }
  return changed ? out : tree;
}

// The first of a list of ids in sorted order, found without sorting them all;
// kept per list, which a collection whose documents were only replaced shares.
const firstIds = new WeakMap<readonly string[], string | null>();
function firstIdOf(ids: readonly string[]): string | null {
  let first = firstIds.get(ids);
  if (first === undefined) {
    first = null;
    for (const id of ids) if (first === null || localeCompare(id, first) < 0) first = id;
    firstIds.set(ids, first);
  }
  return first;
}

/** The collection and document the data page opens when no path is remembered. */
export function firstDocumentHint(tree: FirestoreDataTree): { hasData: boolean; firstCollectionId: string | null; firstDocumentId: string | null } {
  const ids = Object.keys(tree).sort(localeCompare);
  if (ids.length === 0) return { hasData: false, firstCollectionId: null, firstDocumentId: null };
  const firstCollectionId = ids.length >= 3 ? ids[2] : ids[0];
  return { hasData: true, firstCollectionId, firstDocumentId: firstIdOf(membersOf(tree[firstCollectionId]).keys) };
}

/** Inserts an id into a list sorted by code units; an id already there changes nothing. */
export function insertSortedId(ids: readonly string[], id: string): readonly string[] {
  let low = 0;
  let high = ids.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (ids[mid] < id) low = mid + 1;
    else high = mid;
  }
  if (ids[low] === id) return ids;
  return [...ids.slice(0, low), id, ...ids.slice(low)];
}
