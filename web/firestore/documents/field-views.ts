// What the document list and table show of one field of one document, made
// from the wire value once and kept with the document's data object: the
// cached tree keeps an unchanged document's object, so rows that scroll back
// into view, or render again for another reason, cost a lookup instead of new
// previews. A change of the data gives a new object, a change of the display
// preferences a new store.
import type { DocumentData } from "../cache/tree-logic";
import { fieldReader, type QueryDocument } from "../query/query-logic";
import { formatValuePreview, valueToEditText, type FirestoreDisplayPrefs } from "../values/display-logic";
import { detectValueType, referencePathOf, type FirestoreValueType } from "../values/wire-logic";

export interface FieldView {
  value: unknown;
  /** The kind a cell edits with: the value's, where absent or null counts as text. */
  kind: FirestoreValueType;
  /** What a table cell shows: maps and arrays as their short preview, references by path, numbers in display form, other values as their edit text. */
  text: string;
  /** The title of that cell: the long preview, for references the path. */
  title: string;
  /** The long preview ("—" for an absent field). */
  full: string;
}

/** The kind a cell edits with: its value's, where absent or null counts as text. */
export const cellEditKind = (value: unknown): FirestoreValueType => (value === null || value === undefined ? "string" : detectValueType(value));

export function makeFieldView(value: unknown, prefs: FirestoreDisplayPrefs): FieldView {
  const kind = cellEditKind(value);
  const preview = formatValuePreview(value, prefs);
  if (kind === "map" || kind === "array" || kind === "number") return { value, kind, text: preview.text, title: preview.full, full: preview.full };
  if (kind === "reference") {
    const path = referencePathOf(value) ?? preview.text;
    return { value, kind, text: path, title: path, full: preview.full };
  }
  return { value, kind, text: valueToEditText(value, kind), title: preview.full, full: preview.full };
}

const readers = new Map<string, (document: QueryDocument) => unknown>();
function readerOf(field: string) {
  let read = readers.get(field);
  if (!read) {
    read = fieldReader(field);
    readers.set(field, read);
  }
  return read;
}

let viewsPrefs: FirestoreDisplayPrefs | null = null;
let views = new WeakMap<DocumentData, Map<string, FieldView>>();
const NO_DATA: DocumentData = {};

/** The view of a field path (not the document id) of a document's data, kept until the data or the preferences change. */
export function fieldView(data: DocumentData | undefined, field: string, prefs: FirestoreDisplayPrefs): FieldView {
  if (prefs !== viewsPrefs) {
    viewsPrefs = prefs;
    views = new WeakMap();
  }
  const source = data ?? NO_DATA;
  let fields = views.get(source);
  if (!fields) {
    fields = new Map();
    views.set(source, fields);
  }
  let view = fields.get(field);
  if (!view) {
    view = makeFieldView(readerOf(field)({ id: "", data: source }), prefs);
    fields.set(field, view);
  }
  return view;
}
