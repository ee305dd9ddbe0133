// The choices and edits of the query bar: operators offered per field, the
// rows shown, the limit text, the collection of a data path and the index
// link of a server error. No DOM.
import { FIREBASE_CONSOLE_ORIGIN } from "../../ui/helpers/console-urls";
import {
  DEFAULT_FILTER_CLAUSE,
  DOCUMENT_ID_FIELD,
  FILTER_OPERATORS,
  getFieldByDotPath,
  inferValueType,
  toFilterValueType,
  type FilterOperator,
  type FirestoreFilterClause,
  type FirestoreQueryState,
} from "../query/query-logic";

export interface ShownDocument {
  id: string;
  data: Record<string, unknown>;
}
export interface FieldChoice {
  key: string;
  label: string;
}

export const ARRAY_OPERATORS: readonly FilterOperator[] = ["array-contains", "array-contains-any"];
export const LIST_OPERATORS: readonly FilterOperator[] = ["in", "not-in", "array-contains-any"];

const OPERATOR_KEYS: Record<FilterOperator, string> = {
  "==": "eq",
  "!=": "neq",
  ">": "gt",
  ">=": "gte",
  "<": "lt",
  "<=": "lte",
  in: "in",
  "not-in": "notIn",
  "array-contains": "arrayContains",
  "array-contains-any": "arrayContainsAny",
};

export const operatorLabelKey = (op: FilterOperator) => `firestore.sortFilter.operators.${OPERATOR_KEYS[op]}`;
export const isListOperator = (op: string) => (LIST_OPERATORS as readonly string[]).includes(op);

export const fieldValuesOf = (documents: readonly ShownDocument[], field: string) =>
  documents.map((document) => (field === DOCUMENT_ID_FIELD ? document.id : getFieldByDotPath(document.data, field)));

export function operatorsForField(documents: readonly ShownDocument[], field: string): FilterOperator[] {
  const withoutArrays = FILTER_OPERATORS.filter((op) => !ARRAY_OPERATORS.includes(op));
  if (field === "") return withoutArrays;
  const values = fieldValuesOf(documents, field);
  return inferValueType(values) === "array" || values.some(Array.isArray) ? [...FILTER_OPERATORS] : withoutArrays;
}

/** The patch of a clause whose field changes: its value type from the shown values, its operator kept when still offered. */
export function fieldChangePatch(clause: FirestoreFilterClause, field: string, documents: readonly ShownDocument[]): Partial<FirestoreFilterClause> {
  if (field === "") return { field };
  const type = toFilterValueType(field === DOCUMENT_ID_FIELD ? "string" : inferValueType(fieldValuesOf(documents, field)));
  const op = operatorsForField(documents, field).includes(clause.op as FilterOperator) ? clause.op : "==";
  return { field, type, op };
}

export const isDefaultFilterClause = (clause: FirestoreFilterClause) =>
  clause.field === DEFAULT_FILTER_CLAUSE.field && clause.op === DEFAULT_FILTER_CLAUSE.op && clause.value === DEFAULT_FILTER_CLAUSE.value && clause.type === DEFAULT_FILTER_CLAUSE.type;

/** The filter rows shown: the state's, or one default row for none. */
export const shownFilters = (state: FirestoreQueryState): FirestoreFilterClause[] => (state.filters.length > 0 ? state.filters : [{ ...DEFAULT_FILTER_CLAUSE }]);

export function patchFilter(state: FirestoreQueryState, index: number, patch: Partial<FirestoreFilterClause>): FirestoreQueryState {
  const rows = shownFilters(state);
  return { ...state, filters: rows.map((row, i) => (i === index ? { ...row, ...patch } : row)) };
}

export const addFilter = (state: FirestoreQueryState): FirestoreQueryState => ({ ...state, filters: [...shownFilters(state), { ...DEFAULT_FILTER_CLAUSE }] });
export const removeFilter = (state: FirestoreQueryState, index: number): FirestoreQueryState => ({ ...state, filters: shownFilters(state).filter((_, i) => i !== index) });

/** A limit typed: empty or anything but a finite number above 0 is none; else its integer part. */
export function parseLimitText(text: string): number | null {
  if (text.trim() === "") return null;
  const number = Number(text);
  return Number.isFinite(number) && number > 0 ? Math.trunc(number) : null;
}

/** The collection a data path shows: itself, or a document's collection; none at the root. */
export function queryCollectionPathOf(segments: readonly string[]): string[] | null {
  if (segments.length === 0) return null;
  return segments.length % 2 === 1 ? [...segments] : segments.slice(0, -1);
}

const CONSOLE_HOST = new URL(FIREBASE_CONSOLE_ORIGIN).host;

/**
 * The first link to the Firebase console in a server's error text, up to the
 * first blank, ")", '"' or "'". Only a secure address on exactly the console's
 * host counts: a longer host or one behind a user name is someone else's.
 */
export function consoleLinkOf(text: string): string | null {
  for (const [candidate] of text.matchAll(/https?:\/\/[^\s)"']+/g)) {
    let url: URL;
    try {
      url = new URL(candidate);
    } catch {
      continue;
    }
    if (url.protocol === "https:" && url.host === CONSOLE_HOST && url.username === "" && url.password === "") return candidate;
  }
  return null;
}
