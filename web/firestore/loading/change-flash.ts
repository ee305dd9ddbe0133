// Which fields of the shown document changed remotely, for the views to
// flash, and the local-write marks that keep our own writes from flashing.
import { atom, useAtomValue } from "jotai";
import { changedFieldPaths, formatFieldPath } from "../values/wire-logic";
import { isDocumentPath, pathKey } from "../cache/tree-logic";

export const LOCAL_WRITE_SUPPRESS_MS = 2500;
export const FIELD_FLASH_MS = 1600;

export interface FieldChangeHighlight {
  pathKey: string;
  fields: string[];
  token: number;
}

export const fieldChangeHighlightAtom = atom<FieldChangeHighlight | null>(null);
/** The document path key the views show, or null. */
export const shownDocumentKeyAtom = atom<string | null>(null);

// Per document path key: until when a change is our own write.
const localWrites = new Map<string, number>();

export function markLocalWrite(documentPath: readonly string[]): void {
  localWrites.set(pathKey(documentPath), Date.now() + LOCAL_WRITE_SUPPRESS_MS);
}

// Per document path key: the count of our writes begun and settled when it
// last moved, and the writes still on their way. A read of the document that
// began before that, or while a write was on its way, may hold what was there
// before the write and is not taken.
let writeEvents = 0;
const writeStamps = new Map<string, { stamp: number; inFlight: number }>();

/** Marks a write of the document as begun; the answer marks it settled. */
export function beginLocalWrite(documentPath: readonly string[]): () => void {
  const key = pathKey(documentPath);
  const entry = writeStamps.get(key);
  writeStamps.set(key, { stamp: ++writeEvents, inFlight: (entry?.inFlight ?? 0) + 1 });
  return () => {
    const current = writeStamps.get(key);
    writeStamps.set(key, { stamp: ++writeEvents, inFlight: Math.max((current?.inFlight ?? 1) - 1, 0) });
  };
}

/** The mark to take before a read: reads compare it with `readCrossedLocalWrite` when they answer. */
export const localWriteMark = () => writeEvents;

/** Whether a read begun at `mark` may predate one of our writes of the document. */
export function readCrossedLocalWrite(documentPath: readonly string[], mark: number): boolean {
  const entry = writeStamps.get(pathKey(documentPath));
  return entry !== undefined && (entry.inFlight > 0 || entry.stamp > mark);
}

function isRecentLocalWrite(key: string): boolean {
  const until = localWrites.get(key);
  if (until === undefined) return false;
  if (until > Date.now()) return true;
  localWrites.delete(key);
  return false;
}

let highlightTimer: ReturnType<typeof setTimeout> | null = null;

export function cancelHighlightTimer(): void {
  if (highlightTimer !== null) clearTimeout(highlightTimer);
  highlightTimer = null;
}

export const flashChangedFieldsAtom = atom(null, (get, set, change: { path: readonly string[]; before: unknown; after: unknown }) => {
  const key = pathKey(change.path);
  const shown = get(shownDocumentKeyAtom);
  if (shown !== null && shown !== key) return;
  if (isRecentLocalWrite(key) || change.before == null || change.after == null) return;
  const fields = changedFieldPaths(change.before, change.after).map(formatFieldPath);
  if (fields.length === 0) return;
  set(fieldChangeHighlightAtom, { pathKey: key, fields, token: Date.now() });
  cancelHighlightTimer();
  highlightTimer = setTimeout(() => {
    highlightTimer = null;
    set(fieldChangeHighlightAtom, null);
  }, FIELD_FLASH_MS);
});

/** Sets the shown document; a change of document clears a pending highlight. */
export const setShownDocumentAtom = atom(null, (get, set, documentPath: readonly string[] | null) => {
  const key = documentPath && isDocumentPath(documentPath) ? pathKey(documentPath) : null;
  if (get(shownDocumentKeyAtom) === key) return;
  set(shownDocumentKeyAtom, key);
  cancelHighlightTimer();
  if (get(fieldChangeHighlightAtom) !== null) set(fieldChangeHighlightAtom, null);
});

const NO_HIGHLIGHT = { fields: [] as string[], token: 0 };

/** The highlighted fields of a document and the time of their change; none for another document. */
export function useFieldChangeHighlight(documentPath: readonly string[]): { fields: string[]; token: number } {
  const highlight = useAtomValue(fieldChangeHighlightAtom);
  return highlight && highlight.pathKey === pathKey(documentPath) ? highlight : NO_HIGHLIGHT;
}
