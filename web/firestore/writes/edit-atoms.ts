// The edit atoms the editors call: a change goes into the cache first, is
// written through the journaled services, and is taken back exactly when the
// write fails; each document keeps an undo and redo history of its last edits.
import type { Firestore } from "firebase/firestore";
import { type Getter, type Setter, atom, useAtomValue, useSetAtom } from "jotai";
import { useCallback, useMemo } from "react";
import { type Connection, currentConnectionAtom } from "../../connections/connections";
import { firebaseClientsAtom } from "../../connections/firebase-clients";
import { appLog } from "../../foundation/logging";
import { trackEvent } from "../../shell/analytics/analytics";
import { databaseTree, documentEditHistoryAtom, selectedDatabaseIdAtom, setDatabaseTree } from "../cache/cache-atoms";
import {
  type FirestoreDataTree,
  getCollectionNode,
  getDocumentNode,
  isDocumentPath,
  putCollectionNode,
  setDocumentData,
} from "../cache/tree-logic";
import { beginLocalWrite, markLocalWrite } from "../loading/change-flash";
import { parseFieldPath, wireValuesEqual } from "../values/wire-logic";
import {
  ARRAY_INDEX_EDIT_REFUSAL,
  type DocumentData,
  type DocumentEditEntry,
  type FieldEditOp,
  type UndoDirection,
  type UndoResult,
  applyFieldValue,
  editHistoryKey,
  isNoOpEdit,
  isUndoConflict,
  makeFieldEditOp,
  moveEditEntry,
  pushEditEntry,
} from "./edit-logic";
import { INVALID_DOCUMENT_PATH, runFirestoreFieldPatches, writeFirestoreDocument } from "./write-services";

export const NO_ACTIVE_CONNECTION = "No active connection";
export const FIRESTORE_NOT_AVAILABLE = "Firestore not available";
export const NO_EDIT_GIVEN = "Either data, fieldPath+value, or patches must be provided";

interface EditContext {
  connection: Connection;
  client: Firestore;
  databaseId: string;
  /** The cache entry this edit writes into, whatever is selected by the time it settles. */
  databaseKey: string;
}


function editContext(get: Getter, path: readonly string[]): EditContext {
  const connection = get(currentConnectionAtom);
  if (!connection) throw new Error(NO_ACTIVE_CONNECTION);
  const databaseId = get(selectedDatabaseIdAtom);
  const client = get(firebaseClientsAtom).getAdminFirestore?.(databaseId) ?? null;
  if (!client) throw new Error(FIRESTORE_NOT_AVAILABLE);
  if (!isDocumentPath(path)) throw new Error(INVALID_DOCUMENT_PATH);
  return { connection, client, databaseId, databaseKey: `${connection.connectionId}:${databaseId}` };
}

const treeOf = (get: Getter, key: string) => databaseTree(get, key);
const setTreeOf = setDatabaseTree;

/**
 * The tree with one document put back as `prior` had it: its data, or its
 * absence, together with the documents and collections a write created on
 * the way to it.
 */
export function restoreDocument(tree: FirestoreDataTree, prior: FirestoreDataTree, path: readonly string[]): FirestoreDataTree {
  const node = getDocumentNode(prior, path);
  if (node) return setDocumentData(tree, path, node.data);
  for (let length = 2; length <= path.length; length += 2) {
    const prefix = path.slice(0, length);
    if (getDocumentNode(prior, prefix)) continue;
    let next = setDocumentData(tree, prefix, null);
    const collection = prefix.slice(0, -1);
    // Removing its last document drops a collection; one that was there before stays, empty.
    if (getCollectionNode(prior, collection) && !getCollectionNode(next, collection)) next = putCollectionNode(next, collection, {});
    return next;
  }
  return tree;
}

async function optimistically(get: Getter, set: Setter, context: EditContext, path: readonly string[], data: DocumentData, write: (existed: boolean) => Promise<void>) {
  markLocalWrite(path);
  const settled = beginLocalWrite(path);
  const prior = treeOf(get, context.databaseKey);
  setTreeOf(set, context.databaseKey, (tree) => setDocumentData(tree, path, data));
  try {
    await write(getDocumentNode(prior, path) !== null);
  } catch (error) {
    setTreeOf(set, context.databaseKey, (tree) => restoreDocument(tree, prior, path));
    throw error;
  } finally {
    settled();
  }
}

const cachedData = (get: Getter, context: EditContext, path: readonly string[]): DocumentData =>
  getDocumentNode(treeOf(get, context.databaseKey), path)?.data ?? {};

export const saveDocumentAtom = atom(null, async (get, set, { path, data, before }: { path: string[]; data: DocumentData; before: DocumentData | null }) => {
  const context = editContext(get, path);
  await optimistically(get, set, context, path, data, (existed) =>
    writeFirestoreDocument(context.connection, context.client, { databaseId: context.databaseId, path, data, before: existed ? before : null, op: "set" }),
  );
});

export const applyFieldOpsAtom = atom(null, async (get, set, { path, ops, mode }: { path: string[]; ops: FieldEditOp[]; mode: "apply" | "revert" }) => {
  const context = editContext(get, path);
  const effective = ops.filter((op) => !isNoOpEdit(op));
  if (effective.length === 0) return;
  const chosen = (op: FieldEditOp) => (mode === "apply" ? op.after : op.before);
  const other = (op: FieldEditOp) => (mode === "apply" ? op.before : op.after);
  const data = effective.reduce((current, op) => applyFieldValue(current, op.fieldPath, chosen(op)), cachedData(get, context, path));
  const writes = effective.map((op) => ({ fieldPath: op.fieldPath, value: chosen(op) }));
  await optimistically(get, set, context, path, data, () =>
    runFirestoreFieldPatches(context.connection, context.client, {
      databaseId: context.databaseId,
      path,
      writes,
      before: effective.map((op) => ({ fieldPath: op.fieldPath, value: other(op) })),
      after: writes,
    }),
  );
});

export const recordDocumentEditAtom = atom(null, (get, set, { path, entry }: { path: readonly string[]; entry: DocumentEditEntry }) => {
  const connection = get(currentConnectionAtom);
  if (!connection || (entry.type === "fields" && entry.ops.length === 0)) return;
  const key = editHistoryKey(connection.connectionId, get(selectedDatabaseIdAtom), path);
  set(documentEditHistoryAtom, (prev) => ({ byKey: { ...prev.byKey, [key]: pushEditEntry(prev.byKey[key], entry) } }));
});

export interface UpdateDocumentRequest {
  path: string[];
  data?: DocumentData;
  fieldPath?: string;
  value?: unknown;
  patches?: FieldEditOp[];
  recordHistory?: boolean;
}

// Per document (its history key): the edits being written, which enter its history once written.
const editsInFlight = new Map<string, Promise<void>>();

function noteEditInFlight(key: string, edit: Promise<unknown>): void {
  const settled: Promise<void> = Promise.allSettled([editsInFlight.get(key), edit]).then(() => {
    if (editsInFlight.get(key) === settled) editsInFlight.delete(key);
  });
  editsInFlight.set(key, settled);
}

/** Settles once the document's edits being written are in its history or have failed; null when none is. */
export function editsBeingWritten(key: string): Promise<void> | null {
  return editsInFlight.get(key) ?? null;
}

/** The one entry point through which the editors change a document. */
export const updateDocumentAtom = atom(null, (get, set, request: UpdateDocumentRequest) => {
  const edit = writeDocumentEdit(get, set, request);
  const connection = get(currentConnectionAtom);
  if (connection) noteEditInFlight(editHistoryKey(connection.connectionId, get(selectedDatabaseIdAtom), request.path), edit);
  return edit;
});

async function writeDocumentEdit(get: Getter, set: Setter, request: UpdateDocumentRequest): Promise<void> {
  const { path, recordHistory = true } = request;
  const context = editContext(get, path);
  const current = cachedData(get, context, path);
  let entry: DocumentEditEntry;
  if (request.patches && request.patches.length > 0) {
    const ops = request.patches.filter((op) => !isNoOpEdit(op));
    if (ops.length === 0) return;
    await set(applyFieldOpsAtom, { path, ops, mode: "apply" });
    entry = { type: "fields", ops };
  } else if (request.fieldPath !== undefined && request.value !== undefined) {
    if (parseFieldPath(request.fieldPath).some((step) => typeof step === "number")) throw new Error(ARRAY_INDEX_EDIT_REFUSAL);
    const op = makeFieldEditOp(request.fieldPath, current, request.value);
    if (isNoOpEdit(op)) return;
    await set(applyFieldOpsAtom, { path, ops: [op], mode: "apply" });
    entry = { type: "fields", ops: [op] };
  } else if (request.data !== undefined) {
    if (wireValuesEqual(current, request.data)) return;
    await set(saveDocumentAtom, { path, data: request.data, before: current });
    entry = { type: "document", before: current, after: request.data };
  } else {
    throw new Error(NO_EDIT_GIVEN);
  }
  if (recordHistory) set(recordDocumentEditAtom, { path, entry });
  trackEvent("firestore_document_edit");
}

export const undoRedoDocumentEditAtom = atom(null, async (get, set, { path, direction }: { path: string[]; direction: UndoDirection }): Promise<UndoResult> => {
  const connection = get(currentConnectionAtom);
  if (!connection || !isDocumentPath(path)) return "no_history";
  const key = editHistoryKey(connection.connectionId, get(selectedDatabaseIdAtom), path);
  const stacks = get(documentEditHistoryAtom).byKey[key];
  const stack = direction === "undo" ? stacks?.past : stacks?.future;
  if (!stacks || !stack || stack.length === 0) return "no_history";
  const entry = stack[stack.length - 1];
  try {
    const context = editContext(get, path);
    const current = cachedData(get, context, path);
    if (isUndoConflict(entry, current, direction)) {
      set(documentEditHistoryAtom, (prev) => {
        const { [key]: _dropped, ...rest } = prev.byKey;
        return { byKey: rest };
      });
      return "conflict";
    }
    if (entry.type === "fields") await set(applyFieldOpsAtom, { path, ops: entry.ops, mode: direction === "undo" ? "revert" : "apply" });
    else await set(saveDocumentAtom, { path, data: direction === "undo" ? entry.before : entry.after, before: current });
  } catch (error) {
    appLog.error(`Failed to ${direction} document edit:`, error);
    return "error";
  }
  set(documentEditHistoryAtom, (prev) => (prev.byKey[key] ? { byKey: { ...prev.byKey, [key]: moveEditEntry(prev.byKey[key], direction) } } : prev));
  return "success";
});

/** Undo and redo of one document's edits. */
export function useDocumentUndo(documentPath: readonly string[]) {
  const connection = useAtomValue(currentConnectionAtom);
  const databaseId = useAtomValue(selectedDatabaseIdAtom);
  const history = useAtomValue(documentEditHistoryAtom);
  const undoRedo = useSetAtom(undoRedoDocumentEditAtom);
  const pathText = documentPath.join("/");
  const key = connection ? editHistoryKey(connection.connectionId, databaseId, documentPath) : null;
  const stacks = key ? history.byKey[key] : undefined;
  const run = useCallback(
    async (direction: UndoDirection): Promise<UndoResult> => {
      const path = pathText.split("/");
      if (!connection || !isDocumentPath(path)) return "no_history";
      return undoRedo({ path, direction });
    },
    [connection, pathText, undoRedo],
  );
  return useMemo(
    () => ({
      canUndo: (stacks?.past.length ?? 0) > 0,
      canRedo: (stacks?.future.length ?? 0) > 0,
      undo: () => run("undo"),
      redo: () => run("redo"),
      /** The document's edits being written, which the stacks do not hold yet. */
      beingWritten: () => (key ? editsBeingWritten(key) : null),
    }),
    [stacks, run, key],
  );
}
