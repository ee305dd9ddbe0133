// The field paths, summaries, search matches and id links of the field tree,
// and the pure steps of the document editor's edits. No DOM.
import { getAtFieldPath, setAtFieldPath } from "../writes/edit-logic";
import { formatGeoPoint, formatNumber, formatTimestamp, type FirestoreDisplayPrefs } from "../values/display-logic";
import {
  bytesToBase64,
  detectValueType,
  formatFieldPath,
  isPlainMap,
  referencePathOf,
  timestampToDate,
  type FirestoreValueType,
  type ValuePath,
} from "../values/wire-logic";

export type FieldPath = ValuePath;

export interface EditingState {
  path: FieldPath;
  value: string;
  type: FirestoreValueType;
}
export interface RenamingState {
  path: FieldPath;
  newName: string;
}
export interface DraftField {
  parentPath: FieldPath;
  kind: "map" | "array";
  key: string;
  type: FirestoreValueType;
  value: string;
}
export interface ExpandCommand {
  mode: "expand" | "collapse";
  seq: number;
}

export const samePath = (a: readonly (string | number)[] | null | undefined, b: readonly (string | number)[] | null | undefined) =>
  !!a && !!b && a.length === b.length && a.every((step, i) => step === b[i]);

export const startsWith = (path: FieldPath, prefix: FieldPath) => path.length >= prefix.length && prefix.every((step, i) => path[i] === step);

export const hasIndex = (path: FieldPath) => path.some((step) => typeof step === "number");

/** The field path text of an update: keys joined by ".", indices as "[n]", odd keys quoted. */
export const dottedPath = (path: FieldPath) => formatFieldPath(path);

export const valueAtPath = (data: unknown, path: FieldPath): unknown => (path.length === 0 ? data : getAtFieldPath(data, path));

/** The document with the value at the path, maps and arrays created on the way. */
export const withValueAt = (data: Record<string, unknown>, path: FieldPath, value: unknown) => setAtFieldPath(data, path, value) as Record<string, unknown>;

/** "newField", else newField1, newField2, ... whichever the map does not hold yet. */
export function nextNewFieldName(map: unknown): string {
  const taken = (name: string) => isPlainMap(map) && Object.prototype.hasOwnProperty.call(map, name);
  if (!taken("newField")) return "newField";
  let counter = 1;
  while (taken(`newField${counter}`)) counter++;
  return `newField${counter}`;
}

/** The path's elements, every character but an ASCII letter or digit as "-", joined by "-". */
export const pathTestId = (path: FieldPath) => path.map((step) => String(step).replace(/[^A-Za-z0-9]/g, "-")).join("-");

/** The path a draft is written to. */
export function draftPath(draft: DraftField, arrayLength: number): FieldPath {
  return draft.kind === "map" ? [...draft.parentPath, draft.key] : [...draft.parentPath, arrayLength];
}

/** Whether a path is the draft's own: its key under a map draft's parent, or an index under an array draft's parent. */
export function isDraftPath(draft: DraftField | null, path: FieldPath): boolean {
  if (!draft) return false;
  if (draft.kind === "map") return samePath([...draft.parentPath, draft.key], path);
  return path.length === draft.parentPath.length + 1 && typeof path[path.length - 1] === "number" && startsWith(path, draft.parentPath);
}

/** Map keys in plain code-unit order. */
export const sortedKeys = (map: Record<string, unknown>) => Object.keys(map).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));

export function valueSummary(value: unknown, prefs: FirestoreDisplayPrefs): string {
  if (value === null) return "null";
  if (value === undefined) return "undefined";
  const kind = detectValueType(value);
  switch (kind) {
    case "timestamp":
      return formatTimestamp(timestampToDate(value), prefs);
    case "geopoint":
      return formatGeoPoint(value as { latitude: number; longitude: number }, prefs);
    case "number":
      return formatNumber(value as number, prefs);
    case "bytes": {
      const text = bytesToBase64(value);
      if (text === "") return "bytes";
      return text.length > 48 ? `${text.slice(0, 48)}…` : text;
    }
    case "reference":
      return referencePathOf(value) ?? "";
    case "string":
      return `"${value as string}"`;
    case "array":
      return `[${(value as unknown[]).length} items]`;
    case "map":
      return `{${Object.keys(value as object).length} fields}`;
    default:
      return String(value);
  }
}

/** Whether a value matches the page filter text: lower-cased, otherwise as typed; empty matches nothing. */
export function matchesSearch(value: unknown, searchText: string, prefs: FirestoreDisplayPrefs): boolean {
  const term = searchText.toLowerCase();
  if (term === "") return false;
  const has = (text: string) => text.toLowerCase().includes(term);
  switch (detectValueType(value)) {
    case "string":
      return has(value as string);
    case "number":
      return has(String(value)) || has(formatNumber(value as number, prefs));
    case "boolean":
      return has(value ? "true" : "false");
    case "timestamp":
      return has(formatTimestamp(timestampToDate(value), prefs));
    default:
      return false;
  }
}

const USER_KEYS = new Set(["createdBy", "modifiedBy", "lastModifiedBy"]);

/** The root collection an id-like field names, or null. */
export function guessReferencedCollection(key: string, rootCollections: readonly string[]): string | null {
  if (USER_KEYS.has(key)) return "users";
  const byId = rootCollections.find((collection) => key === `${collection}Id`);
  if (byId !== undefined) return byId;
  const byPluralId = rootCollections.find((collection) => key === `${collection}sId`);
  if (byPluralId !== undefined) return byPluralId;
  if (key.endsWith("Id") && key.length > 2) {
    const plural = `${key.slice(0, -2)}s`;
    if (rootCollections.includes(plural)) return plural;
  }
  return null;
}

/** Whether a dotted highlight names this path or a field inside it. */
export const highlightCovers = (highlighted: readonly string[], path: FieldPath) => highlighted.includes(dottedPath(path));
