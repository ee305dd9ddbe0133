// The tree form of a new document's data: a map as a list of field rows
// (name, type, value), maps within it as nested row lists, and the
// conversions to and from plain document data in wire form. No DOM.
import { defaultValueForType } from "../values/display-logic";
import { detectValueType, isPlainMap, isTypedValue, type FirestoreValueType } from "../values/wire-logic";

export interface FieldRow {
  id: string;
  key: string;
  type: FirestoreValueType;
  /** The value in wire form; for a map row a nested row list or a plain map. */
  value: unknown;
}

export function isFieldRowList(value: unknown): value is FieldRow[] {
  return (
    Array.isArray(value) &&
    value.every((row) => row !== null && typeof row === "object" && "id" in row && "key" in row && "type" in row && "value" in row)
  );
}

const rowId = (position: number, key: string) => `field-${position}-${key}`;

export function fieldRowsOf(data: unknown): FieldRow[] {
  if (isFieldRowList(data)) return data;
  if (!isPlainMap(data)) return [];
  return Object.keys(data).map((key, position) => ({ id: rowId(position, key), key, type: detectValueType(data[key]), value: data[key] }));
}

export function toFieldRows(data: Record<string, unknown>): FieldRow[] {
  return Object.keys(data).map((key, position) => {
    const value = data[key];
    const type = detectValueType(value);
    const converted = type === "map" && !isTypedValue(value) ? toFieldRows(value as Record<string, unknown>) : value;
    return { id: rowId(position, key), key, type, value: converted };
  });
}

function valueToData(value: unknown): unknown {
  if (isFieldRowList(value) && value.length > 0) return fieldRowsToData(value);
  if (Array.isArray(value)) return value.map(valueToData);
  return value;
}

export function fieldRowsToData(rows: readonly FieldRow[]): Record<string, unknown> {
  const data: Record<string, unknown> = {};
  for (const row of rows) {
    // An empty list is a map row's empty rows, but an array row's empty array.
    data[row.key] = row.type === "map" && isFieldRowList(row.value) ? fieldRowsToData(row.value) : valueToData(row.value);
  }
  return data;
}

export function blankFieldRows(data: Record<string, unknown>): FieldRow[] {
  return Object.keys(data).map((key, position) => {
    const type = detectValueType(data[key]);
    const value = type === "map" ? blankFieldRows(data[key] as Record<string, unknown>) : type === "array" ? [] : defaultValueForType(type);
    return { id: rowId(position, key), key, type, value };
  });
}

/** The names that occur more than once, each once, in the order of its second occurrence. */
export function duplicateKeys(rows: readonly FieldRow[]): string[] {
  const seen = new Set<string>();
  const duplicates: string[] = [];
  for (const row of rows) {
    if (seen.has(row.key) && !duplicates.includes(row.key)) duplicates.push(row.key);
    seen.add(row.key);
  }
  return duplicates;
}

let counter = 0;
/** An id unique within any list: the time, a counter and a random number. */
export const newRowId = () => `field-${Date.now()}-${++counter}-${Math.floor(Math.random() * 1e9)}`;
