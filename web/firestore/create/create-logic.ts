// The create drawer's form without the DOM: what it opens with, whether the
// user changed anything, the documents a create writes, and the bounded pool
// that writes them.
import type { DocumentData } from "../writes/edit-logic";
import { getDocumentData } from "../cache/tree-logic";
import type { FirestoreDataTree } from "../cache/tree-logic";
import { formatWireJson, isPlainMap, lostNonFiniteRefusal, toWireValue, wireValuesEqual } from "../values/wire-logic";
import { blankFieldRows, fieldRowsToData, toFieldRows, type FieldRow } from "./field-rows";
import { applyPatternIndex, expandIdPattern, parseIdPattern, sortKeysDeep } from "./id-patterns";

/** At most this many document writes of one create are in flight at any moment. */
export const MAX_WRITES_IN_FLIGHT = 100;

export const INVALID_JSON = "Invalid JSON";

export interface FormContent {
  jsonText: string;
  rows: FieldRow[];
  prefilled: false | "duplicate" | "sameProperties";
  /** The duplicated document's data, to tell what a JSON round trip lost of it. */
  source?: DocumentData;
}

export const EMPTY_FORM: FormContent = { jsonText: "{}", rows: [], prefilled: false };

/** The collection a create writes into: the parent path and the new collection's id, blanks dropped. */
export function targetCollectionOf(collectionPath: readonly string[], newCollectionName?: string): string[] {
  return [...collectionPath, newCollectionName ?? ""].filter((segment) => segment !== "");
}

/** The data of a document at an even path of two or more segments, or null. */
export function cachedDocumentData(tree: FirestoreDataTree, path: readonly string[]): DocumentData | null {
  if (path.length < 2 || path.length % 2 !== 0) return null;
  return getDocumentData(tree, path);
}

/** Polls the cache every 50 ms until the document is there (true) or the time is up (false). */
export async function waitForCachedDocument(readTree: () => FirestoreDataTree, path: readonly string[], timeoutMs = 5000): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (cachedDocumentData(readTree(), path) !== null) return true;
    if (Date.now() >= deadline) return false;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * The document the route shows when it belongs to the target collection: for a
 * root collection C the first two segments of a route under C; below a document
 * P exactly P, C and one id.
 */
export function shownDocumentOfTarget(target: readonly string[], routePath: readonly string[]): string[] | null {
  if (target.length === 0) return null;
  if (target.length === 1) {
    if (routePath.length < 2 || routePath.length % 2 !== 0 || routePath[0] !== target[0]) return null;
    return routePath.slice(0, 2);
  }
  if (routePath.length !== target.length + 1) return null;
  return target.every((segment, index) => routePath[index] === segment) ? [...routePath] : null;
}

const formOfRows = (rows: FieldRow[], prefilled: FormContent["prefilled"]): FormContent => ({
  rows,
  jsonText: formatWireJson(fieldRowsToData(rows)),
  prefilled,
});

/** What the form opens with: a copy of the duplicated document, else the shown document's fields blanked, else nothing. */
export function prefillForm(options: { tree: FirestoreDataTree; target: readonly string[]; routePath: readonly string[]; duplicateFromPath?: readonly string[] }): FormContent {
  const { tree, target, routePath, duplicateFromPath } = options;
  const copied = duplicateFromPath ? cachedDocumentData(tree, duplicateFromPath) : null;
  if (copied) {
    // Rows straight from the wire form: a trip through JSON text would turn NaN and Infinity into null.
    const wire = sortKeysDeep(toWireValue(copied)) as DocumentData;
    return { ...formOfRows(toFieldRows(wire), "duplicate"), source: wire };
  }
  const shown = shownDocumentOfTarget(target, routePath);
  const data = shown ? cachedDocumentData(tree, shown) : null;
  if (data) return formOfRows(blankFieldRows(data), "sameProperties");
  return EMPTY_FORM;
}

export type JsonParse = { ok: true; value: unknown } | { ok: false; error: string };

export function parseJsonText(text: string): JsonParse {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch (error) {
    return { ok: false, error: error instanceof Error && error.message ? error.message : INVALID_JSON };
  }
}

/** Whether leaving would lose something the user did since the form opened. */
export function formChanged(initial: { id: string; jsonText: string; rows: readonly FieldRow[] }, current: { id: string; jsonText: string; rows: readonly FieldRow[] }): boolean {
  if (current.id !== initial.id) return true;
  const now = parseJsonText(current.jsonText);
  const before = parseJsonText(initial.jsonText);
  if (now.ok && before.ok ? !wireValuesEqual(now.value, before.value) : current.jsonText !== initial.jsonText) return true;
  return !wireValuesEqual(fieldRowsToData(current.rows), fieldRowsToData(initial.rows));
}

/**
 * Refuses to write a duplicate that holds null where its source held NaN or
 * Infinity (the JSON form cannot carry them); null when the data may be written.
 */
export const duplicateLossRefusal = (source: DocumentData | undefined, data: unknown): string | null => (source ? lostNonFiniteRefusal(source, data) : null);

/** The ids a create writes: a pattern's expansion (refused above the cap), else the id exactly as typed. */
export function createdIds(idText: string): string[] {
  const pattern = parseIdPattern(idText);
  return pattern.hasPattern ? expandIdPattern(pattern) : [idText];
}

/** The i-th document of a create: its path and its data with patterns expanded. */
export function createdDocument(target: readonly string[], ids: readonly string[], data: unknown, index: number): { path: string[]; data: DocumentData } {
  return { path: [...target, ids[index]], data: applyPatternIndex(data, index) as DocumentData };
}

/**
 * Runs `work` for 0..count-1 with at most `limit` running at once. After the
 * first failure nothing new starts; the pool waits for the running ones and
 * rejects with that first failure.
 */
export async function runPooled(count: number, limit: number, work: (index: number) => Promise<void>): Promise<void> {
  let next = 0;
  let failure: { error: unknown } | null = null;
  const worker = async () => {
    while (failure === null && next < count) {
      const index = next++;
      try {
        await work(index);
      } catch (error) {
        failure ??= { error };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, count) }, worker));
  if (failure !== null) throw (failure as { error: unknown }).error;
}

/** Rows of a parsed JSON text, or null when it is no map (an array stays for the write to refuse). */
export const rowsOfJson = (value: unknown): FieldRow[] | null => (isPlainMap(value) ? toFieldRows(value) : null);
