// The query state of a collection, its local evaluation over cached documents
// (a total order across value kinds) and its translation into server query
// constraints. No DOM.
import type { FieldPath, Firestore, QueryConstraint } from "firebase/firestore";
import { requireFirebaseSdk } from "../../connections/firebase-sdk";
import { FIRESTORE_FILTER_OPERATORS, type FirestoreQueryState } from "../../foundation/storage/schemas";
import {
  bytesToBase64,
  formatFieldPath,
  isBytesValue,
  isGeoPointValue,
  isPlainMap,
  isReferenceValue,
  isTimestampValue,
  parseFieldPath,
  referenceMarker,
  referencePathOf,
  type ValuePath,
} from "../values/wire-logic";

export type { FirestoreQueryState };
export type FilterOperator = (typeof FIRESTORE_FILTER_OPERATORS)[number];
export type FirestoreFilterClause = FirestoreQueryState["filters"][number];
export type FirestoreSortClause = FirestoreQueryState["sorts"][number];
export type FilterValueType = FirestoreFilterClause["type"];
export type SortDirection = FirestoreSortClause["direction"];

export const FILTER_OPERATORS = FIRESTORE_FILTER_OPERATORS;
export const FILTER_VALUE_TYPES = ["string", "number", "boolean", "timestamp", "null", "reference"] as const;
export const DEFAULT_FILTER_CLAUSE: FirestoreFilterClause = { field: "", op: "==", value: "", type: "string" };
export const DEFAULT_SORT_CLAUSE: FirestoreSortClause = { field: "", direction: "ascending" };
export const EMPTY_QUERY_STATE: FirestoreQueryState = { filters: [], sorts: [], limit: null };
export const LIVE_QUERY_PAGE_SIZE = 100;
export const DOCUMENT_ID_FIELD = "$id";

export const VALUE_TYPE_ORDER = {
  null: 0,
  boolean: 1,
  number: 2,
  timestamp: 3,
  string: 4,
  bytes: 5,
  reference: 6,
  geopoint: 7,
  array: 8,
  map: 9,
  unknown: 10,
} as const;
export type ComparisonKind = keyof typeof VALUE_TYPE_ORDER;

export const EQUALITY_OPERATORS: readonly string[] = ["==", "in", "array-contains", "array-contains-any"];
const LIST_OPERATORS: readonly string[] = ["in", "not-in", "array-contains-any"];

// ---- field access --------------------------------------------------------------------------

/** Steps into maps only; an array, a scalar, null or a typed value on the way gives absent. */
function readSteps(data: unknown, steps: ValuePath, dataIsMap = false): unknown {
  let current = data;
  for (let i = 0; i < steps.length; i++) {
    const step = steps[i];
    if (typeof step !== "string" || (!(dataIsMap && i === 0) && !isPlainMap(current))) return undefined;
    const map = current as Record<string, unknown>;
    current = Object.prototype.hasOwnProperty.call(map, step) ? map[step] : undefined;
  }
  return current;
}

export function getFieldByDotPath(data: unknown, field: string): unknown {
  if (field === "" || field === DOCUMENT_ID_FIELD) return undefined;
  return readSteps(data, parseFieldPath(field));
}

// ---- field paths offered ----------------------------------------------------------------------------

// Leaves of the walk: besides the typed forms, objects that look like a bare
// geopoint or reference.
function isWalkLeaf(value: object): boolean {
  if (Array.isArray(value) || isTimestampValue(value) || isGeoPointValue(value) || isReferenceValue(value) || isBytesValue(value)) return true;
  const object = value as Record<string, unknown>;
  const keys = Object.keys(object);
  if (typeof object.latitude === "number" && typeof object.longitude === "number" && keys.every((k) => k === "latitude" || k === "longitude" || k === "type")) return true;
  if (typeof object.referencePath === "string") return true;
  return typeof object.path === "string" && keys.every((k) => ["path", "id", "type", "referencePath", "firestore"].includes(k));
}

// A field path met in the walk: its steps, and its text once it is a leaf somewhere.
interface WalkedPath {
  readonly steps: string[];
  text: string | null;
  children: Map<string, WalkedPath> | null;
}

function walkedChild(parent: WalkedPath, key: string): WalkedPath {
  parent.children ??= new Map();
  let child = parent.children.get(key);
  if (!child) {
    child = { steps: [...parent.steps, key], text: null, children: null };
    parent.children.set(key, child);
  }
  return child;
}

export function collectFieldPaths(
  documents: readonly Record<string, unknown>[],
  { maxDepth = 8, includeDocumentId = true }: { maxDepth?: number; includeDocumentId?: boolean } = {},
): string[] {
  // Each path's steps and text are made once, not once a document.
  const found = new Map<string, string[]>();
  const walk = (map: Record<string, unknown>, at: WalkedPath) => {
    for (const key of Object.keys(map)) {
      const value = map[key];
      if (value === null || value === undefined) continue;
      const path = walkedChild(at, key);
      if (typeof value !== "object" || isWalkLeaf(value)) found.set((path.text ??= formatFieldPath(path.steps)), path.steps);
      else if (path.steps.length < maxDepth) walk(value as Record<string, unknown>, path);
    }
  };
  const root: WalkedPath = { steps: [], text: null, children: null };
  for (const data of documents) if (data && typeof data === "object") walk(data, root);
  const paths = [...found.keys()].sort((a, b) => a.localeCompare(b));
  // Left out: a path that holds a map in some document and nothing else in any. The
  // first document holding something else decides.
  const kept = paths.filter((path) => {
    const steps = found.get(path)!;
    let someMap = false;
    for (const data of documents) {
      const value = readSteps(data, steps);
      if (isPlainMap(value)) someMap = true;
      else if (value !== null && value !== undefined) return true;
    }
    return !someMap;
  });
  return includeDocumentId ? [DOCUMENT_ID_FIELD, ...kept] : kept;
}

// ---- order and equality across kinds ---------------------------------------------------------------

export function sortValueType(value: unknown): ComparisonKind {
  if (value === null || value === undefined) return "null";
  if (typeof value === "boolean") return "boolean";
  if (typeof value === "number") return "number";
  if (typeof value === "string") return "string";
  if (isTimestampValue(value)) return "timestamp";
  if (isBytesValue(value)) return "bytes";
  if (isReferenceValue(value)) return "reference";
  if (isGeoPointValue(value)) return "geopoint";
  if (Array.isArray(value)) return "array";
  if (typeof value === "object") return "map";
  return "unknown";
}

function timestampKey(value: unknown): number | undefined {
  if (value instanceof Date) return value.getTime();
  const object = value as Record<string, unknown>;
  if (typeof object.__timestamp === "string") {
    const ms = Date.parse(object.__timestamp);
    return Number.isNaN(ms) ? undefined : ms;
  }
  return (object.seconds as number) * 1000 + (object.nanoseconds as number) / 1_000_000;
}

function bytesKey(value: unknown): string {
  if (value instanceof Uint8Array) {
    let hex = "";
    for (const byte of value.subarray(0, 16)) hex += byte.toString(16).padStart(2, "0");
    return `${value.length}:${hex}`;
  }
  return bytesToBase64(value);
}

export function canonicalValueText(value: unknown, depth = 0, seen: Set<object> = new Set()): string {
  if (value === null) return "null";
  if (value === undefined) return "undefined";
  if (typeof value === "string") return JSON.stringify(value);
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  if (value instanceof Date) return `Date(${Number.isNaN(value.getTime()) ? "Invalid Date" : value.toISOString()})`;
  if (isTimestampValue(value)) {
    const ms = timestampKey(value);
    return ms === undefined || Number.isNaN(ms) ? "Timestamp(invalid)" : `Timestamp(${ms})`;
  }
  if (isGeoPointValue(value)) {
    const { latitude, longitude } = value as { latitude: number; longitude: number };
    return `GeoPoint(${latitude},${longitude})`;
  }
  if (isReferenceValue(value)) return `Ref(${referencePathOf(value) ?? ""})`;
  if (isBytesValue(value)) return `Bytes(${bytesKey(value)})`;
  if (typeof value !== "object") return String(value);
  if (depth >= 8) return JSON.stringify("[MaxDepth]");
  if (seen.has(value)) return JSON.stringify("[Circular]");
  seen.add(value);
  try {
    if (Array.isArray(value)) return `[${value.map((element) => canonicalValueText(element, depth + 1, seen)).join(",")}]`;
    const object = value as Record<string, unknown>;
    const keys = Object.keys(object).sort((a, b) => a.localeCompare(b));
    return `{${keys.map((key) => `${JSON.stringify(key)}:${canonicalValueText(object[key], depth + 1, seen)}`).join(",")}}`;
  } finally {
    seen.delete(value);
  }
}

const textCollator = new Intl.Collator(undefined, { sensitivity: "base" });
const idCollator = new Intl.Collator();
const codeUnitCompare = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
// NaN first among numbers, as Firestore orders it, so the order stays total.
const numberCompare = (a: number, b: number) => (a < b ? -1 : a > b ? 1 : a === b ? 0 : Number.isNaN(a) ? (Number.isNaN(b) ? 0 : -1) : 1);

/** A value reduced to what ordering it needs; made once per value and query. */
export interface SortKey {
  rank: number;
  absent: boolean;
  a: number | string;
  b: number;
}

export function sortKeyOf(value: unknown): SortKey {
  const kind = sortValueType(value);
  const rank = VALUE_TYPE_ORDER[kind];
  switch (kind) {
    case "null":
      return { rank, absent: true, a: 0, b: 0 };
    case "boolean":
      return { rank, absent: false, a: value ? 1 : 0, b: 0 };
    case "number":
      return { rank, absent: false, a: value as number, b: 0 };
    case "timestamp": {
      const ms = timestampKey(value);
      return { rank, absent: false, a: ms === undefined || Number.isNaN(ms) ? 0 : ms, b: 0 };
    }
    case "string":
      return { rank, absent: false, a: value as string, b: 0 };
    case "bytes":
      return { rank, absent: false, a: bytesKey(value), b: 0 };
    case "reference":
      return { rank, absent: false, a: referencePathOf(value) ?? "", b: 0 };
    case "geopoint": {
      const { latitude, longitude } = value as { latitude: number; longitude: number };
      return { rank, absent: false, a: latitude, b: longitude };
    }
    default:
      return { rank, absent: false, a: canonicalValueText(value), b: 0 };
  }
}

// Two keys of the same kind: its first parts, then (geopoints) its second.
function compareSameRank(rank: number, xa: number | string, xb: number, ya: number | string, yb: number): number {
  switch (rank) {
    case VALUE_TYPE_ORDER.null:
      return 0;
    case VALUE_TYPE_ORDER.boolean:
    case VALUE_TYPE_ORDER.number:
    case VALUE_TYPE_ORDER.timestamp:
      return numberCompare(xa as number, ya as number);
    case VALUE_TYPE_ORDER.string:
      return textCollator.compare(xa as string, ya as string);
    case VALUE_TYPE_ORDER.geopoint:
      return numberCompare(xa as number, ya as number) || numberCompare(xb, yb);
    default:
      return codeUnitCompare(xa as string, ya as string);
  }
}

export function compareSortKeys(x: SortKey, y: SortKey): number {
  return x.rank !== y.rank ? x.rank - y.rank : compareSameRank(x.rank, x.a, x.b, y.a, y.b);
}

export const compareFirestoreValues = (a: unknown, b: unknown) => compareSortKeys(sortKeyOf(a), sortKeyOf(b));

export function firestoreValuesMatch(a: unknown, b: unknown): boolean {
  const kind = sortValueType(a);
  if (kind !== sortValueType(b)) return false;
  switch (kind) {
    case "null":
      return true;
    case "boolean":
    case "number":
    case "string":
      return a === b;
    default: {
      const x = sortKeyOf(a);
      const y = sortKeyOf(b);
      return x.a === y.a && x.b === y.b;
    }
  }
}

// Absent and null sort after everything else in both directions.
function compareSortKeysFor(x: SortKey, y: SortKey, direction: SortDirection): number {
  if (x.absent || y.absent) return x.absent === y.absent ? 0 : x.absent ? 1 : -1;
  const order = compareSortKeys(x, y);
  return direction === "descending" ? -order : order;
}

export const compareForSort = (a: unknown, b: unknown, direction: SortDirection) => compareSortKeysFor(sortKeyOf(a), sortKeyOf(b), direction);

// ---- filter values ------------------------------------------------------------------------------

const FINITE_NUMBER_TEXT = (text: string) => text !== "" && Number.isFinite(Number(text));

export function parseFilterValue(text: string, type: string): unknown {
  const trimmed = text.trim();
  if (type === "null") return null;
  if (trimmed === "") return undefined;
  switch (type) {
    case "boolean":
      return ["true", "1", "yes"].includes(trimmed.toLowerCase());
    case "number": {
      const number = Number(trimmed);
      return Number.isFinite(number) ? number : 0;
    }
    case "timestamp": {
      const date = new Date(trimmed);
      if (!Number.isNaN(date.getTime())) return date;
      try {
        return JSON.parse(trimmed) as unknown;
      } catch {
        return trimmed;
      }
    }
    case "reference":
      return referenceMarker(trimmed);
    default: {
      if (trimmed === "null") return null;
      if (trimmed === "true") return true;
      if (trimmed === "false") return false;
      if (type !== "string" && FINITE_NUMBER_TEXT(trimmed)) return Number(trimmed);
      if ((trimmed.startsWith("{") && trimmed.endsWith("}")) || (trimmed.startsWith("[") && trimmed.endsWith("]"))) {
        try {
          return JSON.parse(trimmed) as unknown;
        } catch {
          return trimmed;
        }
      }
      return trimmed;
    }
  }
}

export function parseFilterValueList(text: string, type: string): unknown[] {
  return text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "")
    .map((part) => parseFilterValue(part, type));
}

export function inferValueType(values: readonly unknown[]): ComparisonKind | null {
  for (const value of values) {
    if (value === null || value === undefined) continue;
    const kind = sortValueType(value);
    if (kind !== "unknown") return kind;
  }
  return null;
}

export function toFilterValueType(kind: ComparisonKind | string | null): FilterValueType {
  return kind === "number" || kind === "boolean" || kind === "timestamp" || kind === "null" || kind === "reference" ? kind : "string";
}

// ---- active clauses ----------------------------------------------------------------------------

export const activeFilters = (filters: readonly FirestoreFilterClause[]) =>
  filters.filter((f) => f.field.trim() !== "" && (f.type === "null" || f.value.trim() !== ""));
export const activeSorts = (sorts: readonly FirestoreSortClause[]) => sorts.filter((s) => s.field.trim() !== "");
export const hasQueryState = (state: FirestoreQueryState | null | undefined) =>
  !!state && (activeFilters(state.filters).length > 0 || activeSorts(state.sorts).length > 0 || state.limit !== null);
export const hasNarrowingQuery = (state: FirestoreQueryState | null | undefined) =>
  !!state && (activeFilters(state.filters).length > 0 || (state.limit !== null && state.limit > 0));
export function firstInequalityField(filters: readonly FirestoreFilterClause[]): string | null {
  return activeFilters(filters).find((f) => !EQUALITY_OPERATORS.includes(f.op))?.field ?? null;
}

// ---- matching -------------------------------------------------------------------------------------

/** A filter's test of one field value, with its value parsed once. */
export function compileFilter(operator: string, rawValue: string, hintType: string): (fieldValue: unknown) => boolean {
  const isList = LIST_OPERATORS.includes(operator);
  const parsed = isList ? undefined : parseFilterValue(rawValue, hintType);
  const list = isList ? parseFilterValueList(rawValue, hintType) : [];
  const parsedKey = parsed === undefined || parsed === null ? null : sortKeyOf(parsed);
  const matchesParsed = (value: unknown) => firestoreValuesMatch(value, parsed);
  const inList = (value: unknown) => list.some((element) => firestoreValuesMatch(value, element));
  return (fieldValue) => {
    if (fieldValue === null || fieldValue === undefined) {
      if (operator === "!=") return parsed === undefined || parsed !== null;
      // "== null" keeps the documents whose field is present and null, as a
      // server query does; a missing field never equals anything.
      if (operator === "==" && !isList) return parsed === null && fieldValue === null;
      return false;
    }
    switch (operator) {
      case "==":
        return parsed !== undefined && matchesParsed(fieldValue);
      case "!=":
        return parsed !== undefined && !matchesParsed(fieldValue);
      case ">":
      case ">=":
      case "<":
      case "<=": {
        if (parsedKey === null) return false;
        const order =
          typeof fieldValue === "number" && parsedKey.rank === VALUE_TYPE_ORDER.number
            ? numberCompare(fieldValue, parsedKey.a as number)
            : typeof fieldValue === "string" && parsedKey.rank === VALUE_TYPE_ORDER.string
              ? textCollator.compare(fieldValue, parsedKey.a as string)
              : compareSortKeys(sortKeyOf(fieldValue), parsedKey);
        return operator === ">" ? order > 0 : operator === ">=" ? order >= 0 : operator === "<" ? order < 0 : order <= 0;
      }
      case "in":
        return list.length > 0 && inList(fieldValue);
      case "not-in":
        return list.length > 0 && !inList(fieldValue);
      case "array-contains":
        return parsed !== undefined && Array.isArray(fieldValue) && fieldValue.some(matchesParsed);
      case "array-contains-any":
        return list.length > 0 && Array.isArray(fieldValue) && fieldValue.some(inList);
      default:
        return true;
    }
  };
}

export function matchesFilter({ fieldValue, operator, rawValue, hintType }: { fieldValue: unknown; operator: string; rawValue: string; hintType: string }): boolean {
  return compileFilter(operator, rawValue, hintType)(fieldValue);
}

// ---- local evaluation -----------------------------------------------------------------------------

export interface QueryDocument {
  id: string;
  data: Record<string, unknown>;
}

/** A reader of one field path (or the id), the path parsed once. */
export function fieldReader(field: string): (document: QueryDocument) => unknown {
  if (field.trim() === DOCUMENT_ID_FIELD) return (document) => document.id;
  const read = dataReader(field.trim());
  return (document) => read(document.data);
}

function dataReader(field: string): (data: Record<string, unknown>) => unknown {
  const steps = parseFieldPath(field);
  if (steps.length === 1 && typeof steps[0] === "string") {
    const key = steps[0];
    // A plain read finds nothing but own fields, unless the name is one that
    // every object inherits ("constructor", "toString", ...).
    if (!(key in Object.prototype)) return (data) => data[key];
    return (data) => (Object.prototype.hasOwnProperty.call(data, key) ? data[key] : undefined);
  }
  return (data) => readSteps(data, steps, true);
}

/**
 * The documents a query runs over, in the collection's order, with the
 * columns of field values and sort keys made so far: a later query over the
 * same documents reuses them instead of reading every document again.
 */
export interface QueryTable {
  readonly ids: readonly string[];
  readonly rows: readonly { readonly data?: Record<string, unknown> }[];
  /** Per trimmed field path. */
  readonly columns: Map<string, FieldColumn>;
  /** The table these rows were picked from, at these positions: its columns are taken from there when it has them. */
  readonly picked?: { readonly base: QueryTable; readonly positions: Int32Array };
}

/**
 * What has been read of one field, each part made when a query first needs
 * it: the values for the filters that test them, the sort keys for sorts and
 * inequalities. Either is read straight from the rows.
 */
export interface FieldColumn {
  /** The field's value in each row; undefined where it is absent. */
  values: readonly unknown[] | null;
  keys: KeyColumn | null;
}

// A sort key per row, split by what it holds: the rank of its kind (0, the
// rank of null, also for absent), a number (booleans, numbers, timestamps,
// latitudes), a second number (longitudes) or a text. The texts are only
// looked at for ranks that have one; a column without any has none.
interface KeyColumn {
  readonly rank: Uint8Array;
  readonly num: Float64Array;
  readonly num2: Float64Array;
  text: (string | undefined)[];
}

export function queryTable(ids: readonly string[], rows: readonly { readonly data?: Record<string, unknown> }[]): QueryTable {
  return { ids, rows, columns: new Map() };
}

function fieldColumn(table: QueryTable, field: string): FieldColumn {
  const name = field.trim();
  let column = table.columns.get(name);
  if (!column) {
    column = { values: name === DOCUMENT_ID_FIELD ? table.ids : null, keys: null };
    table.columns.set(name, column);
  }
  return column;
}

// The column of the table this one was picked from, when it has that part made.
function pickedFrom(table: QueryTable, field: string, part: keyof FieldColumn): { column: FieldColumn; positions: Int32Array } | null {
  const column = table.picked?.base.columns.get(field.trim());
  return column?.[part] ? { column, positions: table.picked!.positions } : null;
}

function columnValues(table: QueryTable, field: string): readonly unknown[] {
  const column = fieldColumn(table, field);
  if (!column.values) {
    const picked = pickedFrom(table, field, "values");
    if (picked) {
      const values = new Array<unknown>(table.rows.length);
      const from = picked.column.values!;
      for (let k = 0; k < values.length; k++) values[k] = from[picked.positions[k]];
      column.values = values;
    } else makeColumns(table, [], [field]);
  }
  return column.values!;
}

const emptyKeyColumn = (count: number): KeyColumn => ({
  rank: new Uint8Array(count),
  num: new Float64Array(count),
  num2: new Float64Array(count),
  text: NO_TEXTS,
});
const NO_TEXTS: (string | undefined)[] = [];

function putText(keys: KeyColumn, i: number, text: string | undefined): void {
  if (keys.text === NO_TEXTS) keys.text = new Array<string | undefined>(keys.rank.length);
  keys.text[i] = text;
}

function putKey(keys: KeyColumn, i: number, value: unknown): void {
  if (typeof value === "number") {
    keys.rank[i] = VALUE_TYPE_ORDER.number;
    keys.num[i] = value;
  } else if (typeof value === "string") {
    keys.rank[i] = VALUE_TYPE_ORDER.string;
    putText(keys, i, value);
  } else if (value !== null && value !== undefined) {
    const key = sortKeyOf(value);
    keys.rank[i] = key.rank;
    if (typeof key.a === "string") putText(keys, i, key.a);
    else keys.num[i] = key.a;
    keys.num2[i] = key.b;
  }
}

function columnKeys(table: QueryTable, field: string): KeyColumn {
  const column = fieldColumn(table, field);
  if (!column.keys) {
    const { values } = column;
    const picked = pickedFrom(table, field, "keys");
    if (picked || values) {
      const keys = emptyKeyColumn(table.rows.length);
      if (picked) copyKeys(picked.column.keys!, picked.positions, keys);
      else for (let i = 0; i < values!.length; i++) putKey(keys, i, values![i]);
      column.keys = keys;
    } else makeColumns(table, [field], []);
  }
  return column.keys!;
}

/**
 * Makes the columns a query needs that are not made yet, reading each row
 * once for all of them: one look into every document instead of one a field.
 */
function makeColumns(table: QueryTable, keyFields: readonly string[], valueFields: readonly string[]): void {
  const count = table.rows.length;
  const readers: ((row: number, data: Record<string, unknown>) => void)[] = [];
  for (const field of new Set(valueFields)) {
    const column = fieldColumn(table, field);
    if (column.values || pickedFrom(table, field, "values")) continue;
    const values = new Array<unknown>(count);
    const read = dataReader(field.trim());
    column.values = values;
    readers.push((i, data) => (values[i] = read(data)));
  }
  for (const field of new Set(keyFields)) {
    const column = fieldColumn(table, field);
    if (column.keys || column.values || pickedFrom(table, field, "keys")) continue;
    const keys = emptyKeyColumn(count);
    const read = dataReader(field.trim());
    column.keys = keys;
    readers.push((i, data) => putKey(keys, i, read(data)));
  }
  if (readers.length === 0) return;
  const { rows } = table;
  for (let i = 0; i < count; i++) {
    const data = rows[i].data;
    if (data !== undefined) for (let r = 0; r < readers.length; r++) readers[r](i, data);
  }
}

/** Makes the sort keys of a field, as a later sort or inequality on it would. */
export function prepareColumnKeys(table: QueryTable, field: string): void {
  columnKeys(table, field);
}

// The keys at `positions` of one column into the first rows of another.
function copyKeys(from: KeyColumn, positions: Int32Array, keys: KeyColumn): void {
  for (let k = 0; k < positions.length; k++) {
    const i = positions[k];
    keys.rank[k] = from.rank[i];
    keys.num[k] = from.num[i];
    keys.num2[k] = from.num2[i];
    if (from.text !== NO_TEXTS) putText(keys, k, from.text[i]);
  }
}

/** Compares rows a and b of a key column; absent and null come last in both directions. */
function keyComparer(keys: KeyColumn, direction: SortDirection): (a: number, b: number) => number {
  const { rank, num, num2, text } = keys;
  const sign = direction === "descending" ? -1 : 1;
  return (a, b) => {
    const ra = rank[a];
    const rb = rank[b];
    if (ra === VALUE_TYPE_ORDER.null || rb === VALUE_TYPE_ORDER.null) return ra === rb ? 0 : ra === VALUE_TYPE_ORDER.null ? 1 : -1;
    if (ra !== rb) return sign * (ra - rb);
    if (ra === VALUE_TYPE_ORDER.number) return sign * numberCompare(num[a], num[b]);
    return sign * compareSameRank(ra, text[a] ?? num[a], num2[a], text[b] ?? num[b], num2[b]);
  };
}

/** A copy of a table in which one row changed: its columns copied, that row's entries made again. */
export function patchedQueryTable(base: QueryTable, at: number, row: { readonly data?: Record<string, unknown> }): QueryTable {
  const rows = base.rows.slice();
  rows[at] = row;
  const table = queryTable(base.ids, rows);
  for (const [name, column] of base.columns) {
    if (name === DOCUMENT_ID_FIELD) {
      table.columns.set(name, column);
      continue;
    }
    const value = row.data === undefined ? undefined : dataReader(name)(row.data);
    let values: unknown[] | null = null;
    if (column.values) {
      values = column.values.slice();
      values[at] = value;
    }
    let keys: KeyColumn | null = null;
    if (column.keys) {
      const { rank, num, num2, text } = column.keys;
      keys = { rank: rank.slice(), num: num.slice(), num2: num2.slice(), text: text === NO_TEXTS ? NO_TEXTS : text.slice() };
      keys.rank[at] = 0;
      keys.num[at] = 0;
      keys.num2[at] = 0;
      if (keys.text !== NO_TEXTS) keys.text[at] = undefined;
      putKey(keys, at, value);
    }
    table.columns.set(name, { values, keys });
  }
  return table;
}

/** The table of some rows of another (their positions there, in order); it takes the columns the other has made. */
export function subsetQueryTable(base: QueryTable, positions: Int32Array): QueryTable {
  const count = positions.length;
  const ids = new Array<string>(count);
  const rows = new Array<QueryTable["rows"][number]>(count);
  for (let k = 0; k < count; k++) {
    ids[k] = base.ids[positions[k]];
    rows[k] = base.rows[positions[k]];
  }
  return { ids, rows, columns: new Map(), picked: { base, positions } };
}

export const queryStateKey = (state: FirestoreQueryState) =>
  JSON.stringify([activeFilters(state.filters), activeSorts(state.sorts), state.limit]);

/** The ids of the documents the query keeps, in its order (the whole list). */
export function applyQueryLocally(documents: readonly QueryDocument[], state: FirestoreQueryState): string[] {
  const result = runLocalQuery(documents, state);
  return result.idsInRange(0, result.count);
}

/**
 * A query's result over one collection, ordered lazily: the rows asked for are
 * found by selecting the smallest ones, without sorting the whole list, in the
 * same order as `applyQueryLocally`.
 */
export interface LocalQueryResult {
  readonly count: number;
  idsInRange(start: number, end: number): string[];
}

export function runLocalQuery(documents: readonly QueryDocument[], state: FirestoreQueryState): LocalQueryResult {
  return runQueryOnTable(
    queryTable(
      documents.map((d) => d.id),
      documents,
    ),
    state,
  );
}

const INEQUALITY_OPERATORS: readonly string[] = [">", ">=", "<", "<="];

// A filter's test of one row. Inequalities compare the field's sort keys with
// the value's, without looking at the values themselves; the rest test them.
function rowTest(table: QueryTable, filter: FirestoreFilterClause): (row: number) => boolean {
  if (!INEQUALITY_OPERATORS.includes(filter.op)) {
    const test = compileFilter(filter.op, filter.value, filter.type);
    const values = columnValues(table, filter.field);
    return (row) => test(values[row]);
  }
  const parsed = parseFilterValue(filter.value, filter.type);
  if (parsed === null || parsed === undefined) return () => false;
  const key = sortKeyOf(parsed);
  const { rank, num, num2, text } = columnKeys(table, filter.field);
  const NULL = VALUE_TYPE_ORDER.null;
  const NUMBER = VALUE_TYPE_ORDER.number;
  // Against a number: other kinds by their rank alone, numbers without a call for each.
  if (key.rank === NUMBER) {
    const value = key.a as number;
    switch (filter.op) {
      case ">":
        return (row) => (rank[row] === NUMBER ? numberCompare(num[row], value) > 0 : rank[row] > NUMBER);
      case ">=":
        return (row) => (rank[row] === NUMBER ? numberCompare(num[row], value) >= 0 : rank[row] > NUMBER);
      case "<":
        return (row) => (rank[row] === NUMBER ? numberCompare(num[row], value) < 0 : rank[row] !== NULL && rank[row] < NUMBER);
      default:
        return (row) => (rank[row] === NUMBER ? numberCompare(num[row], value) <= 0 : rank[row] !== NULL && rank[row] < NUMBER);
    }
  }
  const order = (row: number) => (rank[row] !== key.rank ? rank[row] - key.rank : compareSameRank(key.rank, text[row] ?? num[row], num2[row], key.a, key.b));
  switch (filter.op) {
    case ">":
      return (row) => rank[row] !== NULL && order(row) > 0;
    case ">=":
      return (row) => rank[row] !== NULL && order(row) >= 0;
    case "<":
      return (row) => rank[row] !== NULL && order(row) < 0;
    default:
      return (row) => rank[row] !== NULL && order(row) <= 0;
  }
}

/** The rows of a table that the query's filters keep, in the table's order. */
function keptRows(table: QueryTable, state: FirestoreQueryState): Int32Array {
  const tests = activeFilters(state.filters).map((filter) => rowTest(table, filter));
  const count = table.ids.length;
  const kept = new Int32Array(count);
  let m = 0;
  if (tests.length === 0) for (let i = 0; i < count; i++) kept[m++] = i;
  else if (tests.length === 1) {
    const test = tests[0];
    for (let i = 0; i < count; i++) if (test(i)) kept[m++] = i;
  } else {
    rows: for (let i = 0; i < count; i++) {
      for (const test of tests) if (!test(i)) continue rows;
      kept[m++] = i;
    }
  }
  return kept.subarray(0, m);
}

export function runQueryOnTable(table: QueryTable, state: FirestoreQueryState): LocalQueryResult {
  const filters = activeFilters(state.filters);
  const byKeys = (filter: FirestoreFilterClause) => INEQUALITY_OPERATORS.includes(filter.op);
  makeColumns(
    table,
    [...filters.filter(byKeys), ...activeSorts(state.sorts)].map((clause) => clause.field),
    filters.filter((filter) => !byKeys(filter)).map((filter) => filter.field),
  );
  const kept = keptRows(table, state);
  const { ids } = table;
  const limit = state.limit !== null && state.limit > 0 ? state.limit : null;
  const count = limit !== null ? Math.min(limit, kept.length) : kept.length;
  const sortClauses = activeSorts(state.sorts);
  const sorts = sortClauses.map((s) => keyComparer(columnKeys(table, s.field), s.direction));
  const idsOf = (rows: ArrayLike<number>, start: number, stop: number) => {
    const out = new Array<string>(Math.max(0, stop - start));
    for (let k = start; k < stop; k++) out[k - start] = ids[rows[k]];
    return out;
  };
  if (sorts.length === 0) return { count, idsInRange: (start, end) => idsOf(kept, start, Math.min(end, count)) };

  const compare = (a: number, b: number) => {
    for (let s = 0; s < sorts.length; s++) {
      const order = sorts[s](a, b);
      if (order !== 0) return order;
    }
    return idCollator.compare(ids[a], ids[b]);
  };
  // The front of the order found so far; grows by doubling as deeper rows are asked for.
  let front: ArrayLike<number> = [];
  let complete = false;
  const ensure = (needed: number) => {
    if (complete || front.length >= needed) return;
    const target = Math.max(needed, front.length * 2, 64);
    if (target * 8 >= kept.length) {
      front = kept.slice().sort(compare);
      complete = true;
      return;
    }
    front = selectSmallest(kept, target, compare, sorts[0], columnKeys(table, sortClauses[0].field), sortClauses[0].direction);
  };
  return {
    count,
    idsInRange(start, end) {
      const stop = Math.min(end, count);
      if (stop <= start) return [];
      ensure(stop);
      return idsOf(front, start, stop);
    },
  };
}

/**
 * The `k` smallest rows under `compare`, in order. Most rows are told from the
 * last of those found so far by the first sort's key column alone: a kind
 * that comes later, or a number (boolean, timestamp) on the wrong side.
 *
 * Texts are ordered by a collator that ignores case and accents, which is
 * slow to call. The platform's plain text comparison (`localeCompare`, same
 * locale, also telling case and accents apart) is much faster and only
 * refines that order: where it puts a text after another, the collator puts
 * it after or level. So a text after `bound`, a text already known to come
 * after the last row's, comes after the last row's too and is passed by.
 */
function selectSmallest(
  rows: Int32Array,
  k: number,
  compare: (a: number, b: number) => number,
  compareFirst: (a: number, b: number) => number,
  first: KeyColumn,
  direction: SortDirection,
): number[] {
  const { rank, num, text } = first;
  const sign = direction === "descending" ? -1 : 1;
  const NULL = VALUE_TYPE_ORDER.null;
  const STRING = VALUE_TYPE_ORDER.string;
  const top: number[] = [];
  // The first key of the last row in `top` once it holds k rows.
  let lastRank = -1;
  let lastNum = 0;
  let bound: string | undefined;
  for (let r = 0; r < rows.length; r++) {
    const i = rows[r];
    if (top.length === k) {
      const ri = rank[i];
      const last = top[k - 1];
      if (ri === STRING && lastRank === STRING) {
        const own = text[i]!;
        if (bound !== undefined && sign * own.localeCompare(bound) > 0) continue;
        const order = compareFirst(i, last);
        if (order > 0) {
          // Checked above to come no later than the bound so far.
          bound = own;
          continue;
        }
        if (order === 0 && compare(i, last) >= 0) continue;
      } else {
        if (ri === lastRank) {
          if (ri >= VALUE_TYPE_ORDER.boolean && ri <= VALUE_TYPE_ORDER.timestamp && sign * (num[i] - lastNum) > 0) continue;
        } else if (ri === NULL || (lastRank !== NULL && sign * (ri - lastRank) > 0)) continue;
        if (compare(i, last) >= 0) continue;
      }
    }
    let low = 0;
    let high = top.length;
    while (low < high) {
      const mid = (low + high) >>> 1;
      if (compare(top[mid], i) <= 0) low = mid + 1;
      else high = mid;
    }
    top.splice(low, 0, i);
    if (top.length > k) top.pop();
    if (top.length === k) {
      lastRank = rank[top[k - 1]];
      lastNum = num[top[k - 1]];
    }
  }
  return top;
}

// ---- server queries --------------------------------------------------------------------------------

const fieldPathOf = (field: string): string | FieldPath => {
  const { FieldPath, documentId } = requireFirebaseSdk().firestore;
  const trimmed = field.trim();
  if (trimmed === DOCUMENT_ID_FIELD) return documentId();
  const steps = parseFieldPath(trimmed).map(String);
  return steps.length > 0 ? new FieldPath(...steps) : trimmed;
};

export function toQueryValue(firestore: Firestore, type: string, text: string): unknown {
  const { Timestamp, doc } = requireFirebaseSdk().firestore;
  if (type === "null") return null;
  if (type === "reference") {
    const segments = text.trim().split("/").filter((s) => s !== "");
    if (segments.length < 2 || segments.length % 2 !== 0) throw new Error(`Invalid reference path: ${text}`);
    return doc(firestore, segments[0], ...segments.slice(1));
  }
  const value = parseFilterValue(text, type);
  if (type === "timestamp") {
    if (!(value instanceof Date)) throw new Error(`Invalid timestamp: ${text}`);
    return Timestamp.fromDate(value);
  }
  return value;
}

export function buildLiveQueryConstraints(firestore: Firestore, state: FirestoreQueryState | null | undefined) {
  const { orderBy, where } = requireFirebaseSdk().firestore;
  const capped = !!state && state.limit !== null && state.limit > 0;
  const pageSize = capped ? state!.limit! : LIVE_QUERY_PAGE_SIZE;
  const constraints: QueryConstraint[] = [];
  const filters = state ? activeFilters(state.filters) : [];
  for (const filter of filters) {
    const value = LIST_OPERATORS.includes(filter.op)
      ? filter.value
          .split(",")
          .map((part) => part.trim())
          .filter((part) => part !== "")
          .map((part) => toQueryValue(firestore, filter.type, part))
      : toQueryValue(firestore, filter.type, filter.value);
    constraints.push(where(fieldPathOf(filter.field), filter.op, value));
  }
  const sorts = state ? activeSorts(state.sorts) : [];
  const inequality = state ? firstInequalityField(state.filters) : null;
  let ordering: { field: string; direction: SortDirection }[];
  if (sorts.length > 0) {
    ordering = inequality !== null && inequality !== sorts[0].field ? [{ field: inequality, direction: "ascending" }, ...sorts.filter((s) => s.field !== inequality)] : sorts;
  } else {
    ordering = [{ field: inequality ?? DOCUMENT_ID_FIELD, direction: "ascending" }];
  }
  for (const entry of ordering) constraints.push(orderBy(fieldPathOf(entry.field), entry.direction === "descending" ? "desc" : "asc"));
  return { constraints, pageSize, capped };
}

export function pruneCollectionFilters(filters: Record<string, FirestoreQueryState>, removedPaths: readonly (readonly string[])[]): Record<string, FirestoreQueryState> {
  let out = filters;
  for (const path of removedPaths) {
    if (path.length === 0 || path.length % 2 === 0) continue;
    const key = path.join("/");
    for (const entry of Object.keys(out)) {
      if (entry === key || entry.startsWith(`${key}/`)) {
        if (out === filters) out = { ...filters };
        delete out[entry];
      }
    }
  }
  return out;
}
