// Field edits, document edit entries and their undo history: pure values, no
// SDK calls. Values are in wire form; FIELD_PATCH_MISSING stands for an
// absent field on either side of an edit.
import { FIELD_PATCH_MISSING, changedFieldPaths, parseFieldPath, removeAtPath, type ValuePath, wireValuesEqual } from "../values/wire-logic";

export type DocumentData = Record<string, unknown>;

export interface FieldEditOp {
  fieldPath: string;
  /** The value before, or FIELD_PATCH_MISSING when the edit adds the field. */
  before: unknown;
  /** The value after, or FIELD_PATCH_MISSING when the edit deletes the field. */
  after: unknown;
}

export type DocumentEditEntry =
  | { type: "fields"; ops: FieldEditOp[] }
  | { type: "document"; before: DocumentData; after: DocumentData };

export interface DocumentEditStacks {
  /** Oldest first, at most EDIT_HISTORY_LIMIT. */
  past: DocumentEditEntry[];
  /** Entries undone; the next redo last. */
  future: DocumentEditEntry[];
}

export type UndoDirection = "undo" | "redo";
export type UndoResult = "success" | "conflict" | "no_history" | "error";

export const EDIT_HISTORY_LIMIT = 50;
export const ARRAY_INDEX_EDIT_REFUSAL = "Cannot update array elements by index. Update the full document instead.";

const has = (object: object, key: string) => Object.prototype.hasOwnProperty.call(object, key);
const isContainer = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object";

/** The history key of a document: "<connectionId>/<databaseId>/<document path key>". */
export const editHistoryKey = (connectionId: string, databaseId: string, documentPath: readonly string[]) =>
  `${connectionId}/${databaseId}/${documentPath.join("/")}`;

/** Both sides absent, or both present and equal in wire form. */
export function isNoOpEdit(op: FieldEditOp): boolean {
  const beforeMissing = op.before === FIELD_PATCH_MISSING;
  const afterMissing = op.after === FIELD_PATCH_MISSING;
  if (beforeMissing || afterMissing) return beforeMissing && afterMissing;
  return wireValuesEqual(op.before, op.after);
}

/** The value at a parsed path; undefined when a step does not exist. */
export function getAtFieldPath(value: unknown, path: ValuePath): unknown {
  let current = value;
  for (const step of path) {
    if (typeof step === "number") {
      if (!Array.isArray(current) || step >= current.length) return undefined;
      current = current[step];
    } else {
      if (!isContainer(current) || Array.isArray(current) || !has(current, step)) return undefined;
      current = current[step];
    }
  }
  return current;
}

/** A field by its path text; FIELD_PATCH_MISSING when absent. */
export function readField(data: unknown, fieldPath: string): unknown {
  const path = parseFieldPath(fieldPath);
  if (path.length === 0) return FIELD_PATCH_MISSING;
  const value = getAtFieldPath(data, path);
  return value === undefined ? FIELD_PATCH_MISSING : value;
}

/** A copy of `value` with `newValue` at `path`, creating maps (or arrays before an index) on the way. */
export function setAtFieldPath(value: unknown, path: ValuePath, newValue: unknown): unknown {
  if (path.length === 0) return newValue;
  const [step, ...rest] = path;
  const child = (current: unknown) => setAtFieldPath(current === undefined ? (typeof rest[0] === "number" ? [] : {}) : current, rest, newValue);
  if (typeof step === "number") {
    const copy = Array.isArray(value) ? [...value] : [];
    copy[step] = child(copy[step]);
    return copy;
  }
  const copy: Record<string, unknown> = isContainer(value) && !Array.isArray(value) ? { ...value } : {};
  copy[step] = child(has(copy, step) ? copy[step] : undefined);
  return copy;
}

/** The data with the field set, or removed for FIELD_PATCH_MISSING. */
export function applyFieldValue(data: DocumentData, fieldPath: string, value: unknown): DocumentData {
  const path = parseFieldPath(fieldPath);
  if (path.length === 0) return data;
  if (value === FIELD_PATCH_MISSING) return removeAtPath(data, path) as DocumentData;
  return setAtFieldPath(data, path, value) as DocumentData;
}

export function makeFieldEditOp(fieldPath: string, current: DocumentData, value: unknown): FieldEditOp {
  return { fieldPath, before: readField(current, fieldPath), after: value };
}

/** Whether the current data no longer holds what the entry left (undo) or found (redo). */
export function isUndoConflict(entry: DocumentEditEntry, current: DocumentData, direction: UndoDirection): boolean {
  if (entry.type === "document") return !wireValuesEqual(current, direction === "undo" ? entry.after : entry.before);
  return entry.ops.some((op) => {
    const expected = direction === "undo" ? op.after : op.before;
    const actual = readField(current, op.fieldPath);
    if (expected === FIELD_PATCH_MISSING || actual === FIELD_PATCH_MISSING) return expected !== actual;
    return !wireValuesEqual(actual, expected);
  });
}

/** A deep copy of wire data; the sentinel stays the sentinel. */
export function copyEditValue<T>(value: T): T {
  if (Array.isArray(value)) return value.map(copyEditValue) as T;
  if (isContainer(value)) {
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(value)) out[key] = copyEditValue(value[key]);
    return out as T;
  }
  return value;
}

export function copyEditEntry(entry: DocumentEditEntry): DocumentEditEntry {
  if (entry.type === "document") return { type: "document", before: copyEditValue(entry.before), after: copyEditValue(entry.after) };
  return { type: "fields", ops: entry.ops.map((op) => ({ fieldPath: op.fieldPath, before: copyEditValue(op.before), after: copyEditValue(op.after) })) };
}

/** The stacks after a new edit: appended (copied), the oldest dropped past the limit, redo emptied. */
export function pushEditEntry(stacks: DocumentEditStacks | undefined, entry: DocumentEditEntry): DocumentEditStacks {
  const past = [...(stacks?.past ?? []), copyEditEntry(entry)];
  return { past: past.length > EDIT_HISTORY_LIMIT ? past.slice(past.length - EDIT_HISTORY_LIMIT) : past, future: [] };
}

/** The stacks after an undo or redo succeeded: the entry moves from one stack to the end of the other. */
export function moveEditEntry(stacks: DocumentEditStacks, direction: UndoDirection): DocumentEditStacks {
  const from = direction === "undo" ? stacks.past : stacks.future;
  const entry = from[from.length - 1];
  const rest = from.slice(0, -1);
  return direction === "undo" ? { past: rest, future: [...stacks.future, entry] } : { past: [...stacks.past, entry], future: rest };
}

/**
 * The field writes that turn `before` into `after`: the changed fields only,
 * an array changed anywhere written whole; absent fields as FIELD_PATCH_MISSING.
 * Each path is a list of map keys.
 */
export function documentChangeWrites(before: DocumentData, after: DocumentData): { path: string[]; value: unknown }[] {
  const seen = new Set<string>();
  const writes: { path: string[]; value: unknown }[] = [];
  for (const changed of changedFieldPaths(before, after)) {
    const firstIndex = changed.findIndex((step) => typeof step === "number");
    const path = (firstIndex === -1 ? changed : changed.slice(0, firstIndex)) as string[];
    if (path.length === 0) continue;
    const key = JSON.stringify(path);
    if (seen.has(key)) continue;
    seen.add(key);
    const value = getAtFieldPath(after, path);
    writes.push({ path, value: value === undefined ? FIELD_PATCH_MISSING : value });
  }
  return writes;
}
