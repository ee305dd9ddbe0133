// What store.json must change to go from one saved cache to the next, one
// document at a time, so that a save of a large cache goes out in small pieces
// and a save after one edit sends that document alone. Applied to the stored
// form of `previous` (`serializeFirestoreDataCache`), the changes give the
// stored form of `next`. Now and then a null comes instead of a change: a
// moment for the writer to look at the clock while nothing has changed yet.
import type { StoreChange } from "../../foundation/storage/nativeStore";
import { hasNonFiniteNumber, toWireValue } from "../values/wire-logic";
import { EMPTY_TREE, isLiveDatabaseKey, type CollectionNode, type DocumentData, type FirestoreDataTree, type FirestoreDocumentNode } from "./tree-logic";

type Cache = Record<string, FirestoreDataTree>;
const has = (map: object, key: string) => Object.prototype.hasOwnProperty.call(map, key);

// A document's data as the file holds it, or null for one the file leaves out:
// JSON would turn NaN and ±Infinity into null.
const storedData = new WeakMap<DocumentData, DocumentData | null>();
function storedDataOf(data: DocumentData): DocumentData | null {
  let stored = storedData.get(data);
  if (stored === undefined) {
    stored = hasNonFiniteNumber(data) ? null : (toWireValue(data) as DocumentData);
    storedData.set(data, stored);
  }
  return stored;
}

/** Whether two JSON values are the same, member order aside. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    return a.length === other.length && a.every((item, i) => sameJson(item, other[i]));
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  const keys = Object.keys(left);
  if (keys.length !== Object.keys(right).length) return false;
  for (const key of keys) if (!has(right, key) || !sameJson(left[key], right[key])) return false;
  return true;
}

export function* firestoreCacheChanges(previous: Cache, next: Cache): Generator<StoreChange | null> {
  for (const key of Object.keys(previous)) if (!has(next, key) && !isLiveDatabaseKey(key)) yield [[key]];
  for (const key of Object.keys(next)) {
    if (isLiveDatabaseKey(key) || previous[key] === next[key]) continue;
    if (!has(previous, key)) yield [[key], {}];
    yield* treeChanges([key], previous[key] ?? EMPTY_TREE, next[key]);
  }
}

function* treeChanges(path: string[], before: FirestoreDataTree, after: FirestoreDataTree): Generator<StoreChange | null> {
  for (const id of Object.keys(before)) if (!has(after, id)) yield [[...path, id]];
  for (const id of Object.keys(after)) {
    if (before[id] === after[id]) continue;
    if (!has(before, id)) yield [[...path, id], {}];
    yield* collectionChanges([...path, id], has(before, id) ? before[id] : {}, after[id]);
  }
}

const LOOK_EVERY = 256;

function* collectionChanges(path: string[], before: CollectionNode, after: CollectionNode): Generator<StoreChange | null> {
  let looked = 0;
  for (const id in before) {
    if (has(before, id) && !has(after, id)) yield [[...path, id]];
    if (++looked % LOOK_EVERY === 0) yield null;
  }
  for (const id in after) {
    if (!has(after, id)) continue;
    const old = has(before, id) ? before[id] : undefined;
    if (old !== after[id]) yield* documentChanges([...path, id], old, after[id]);
    if (++looked % LOOK_EVERY === 0) yield null;
  }
}

function* documentChanges(path: string[], before: FirestoreDocumentNode | undefined, after: FirestoreDocumentNode): Generator<StoreChange | null> {
  const data = storedDataOf(after.data);
  if (data === null) {
    if (before) yield [path];
    return;
  }
  // A document the file does not hold is written whole: its data first, then
  // its subcollections one document at a time.
  if (!before || storedDataOf(before.data) === null) {
    yield [path, { data, subCollections: {} }];
    yield* treeChanges([...path, "subCollections"], EMPTY_TREE, after.subCollections);
    return;
  }
  // A read of unchanged data gives new objects with the same content.
  if (before.data !== after.data && !sameJson(storedDataOf(before.data), data)) yield [[...path, "data"], data];
  if (before.subCollections !== after.subCollections) yield* treeChanges([...path, "subCollections"], before.subCollections, after.subCollections);
}
