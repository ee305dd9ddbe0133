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
// JSON would turn NaN and ±Infinity into null. Made again each time it is
// needed, which is once a save for a changed document, and kept nowhere: a
// table from each of 100,000 data objects to its stored form held the page
// for tens of milliseconds at every garbage collection, since the engine
// walks every entry of a weak table in each one, and most often the stored
// form is the data object itself.
const storedDataOf = (data: DocumentData): DocumentData | null => (hasNonFiniteNumber(data) ? null : (toWireValue(data) as DocumentData));

/** Whether two JSON values are the same, member order aside; makes no lists of their members. */
export function sameJson(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const other = b as unknown[];
    if (a.length !== other.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameJson(a[i], other[i])) return false;
    return true;
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  let count = 0;
  for (const key in left) {
    if (!has(left, key)) continue;
    if (!has(right, key) || !sameJson(left[key], right[key])) return false;
    count++;
  }
  for (const key in right) if (has(right, key) && --count < 0) return false;
  return count === 0;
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
