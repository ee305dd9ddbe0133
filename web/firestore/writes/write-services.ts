// The three ways the browser changes a database: field updates, whole-document
// writes and recursive deletes. Each passes the journaling step, which refuses
// read-only connections and records before and after in wire form.
import type { FieldPath, Firestore } from "firebase/firestore";
import { requireFirebaseSdk } from "../../connections/firebase-sdk";
import { type JournaledConnection, MutationCaptureError, journaledMutation } from "../../journal/index";
import { documentRefFromSegments, collectionRefFromSegments } from "../loading/refs";
import {
  type RestDocument,
  deleteRestDocument,
  listAllCollectionIds,
  listMissingDocumentNames,
  readRestDocument,
  requireMeta,
  runQueryPage,
  segmentsOfName,
  decodeRestFields,
} from "../rest/firestore-rest";
import { DELETED_FIELD_MARKER, FIELD_PATCH_MISSING, fromWireValue, parseFieldPath, toWireValue } from "../values/wire-logic";
import { ARRAY_INDEX_EDIT_REFUSAL, type DocumentData, documentChangeWrites } from "./edit-logic";
import type { FirestoreClientMeta } from "../../connections/firestore-clients";
import { isNotFoundError } from "../../connections/remote-calls";

export const RECURSIVE_DELETE_PAGE_SIZE = 100;
export const INVALID_DOCUMENT_PATH = "Invalid document path";
export const INVALID_COLLECTION_PATH = "Invalid collection path";

export interface FieldWrite {
  fieldPath: string;
  value: unknown;
}

export interface DeletedDocument {
  path: string;
  data: DocumentData;
}

const pathText = (path: readonly string[]) => path.join("/");

/**
 * The SDK field path of a path text: map keys by segment, so a quoted key
 * holding a dot names one field. Array elements cannot be written alone.
 */
export function sdkFieldPath(fieldPath: string): FieldPath {
  const steps = parseFieldPath(fieldPath);
  if (steps.some((step) => typeof step === "number")) throw new Error(ARRAY_INDEX_EDIT_REFUSAL);
  if (steps.length === 0) throw new Error(`Invalid field path: ${JSON.stringify(fieldPath)}`);
  return new (requireFirebaseSdk().firestore.FieldPath)(...(steps as string[]));
}

/** What the journal keeps of field writes: path text to wire value, absent fields as the deleted marker. */
export function fieldPayload(writes: readonly FieldWrite[] | undefined): Record<string, unknown> | null {
  if (!writes || writes.length === 0) return null;
  const payload: Record<string, unknown> = {};
  for (const write of writes) payload[write.fieldPath] = write.value === FIELD_PATCH_MISSING ? DELETED_FIELD_MARKER : toWireValue(write.value);
  return payload;
}

const sdkValue = (value: unknown, client: Firestore) =>
  value === FIELD_PATCH_MISSING ? requireFirebaseSdk().firestore.deleteField() : fromWireValue(value, client);

type UpdatePairs = [FieldPath, unknown][];
function updateWith(reference: NonNullable<ReturnType<typeof documentRefFromSegments>>, pairs: UpdatePairs) {
  const [[firstPath, firstValue], ...rest] = pairs;
  return requireFirebaseSdk().firestore.updateDoc(reference, firstPath, firstValue, ...rest.flat());
}

export async function runFirestoreFieldPatches(
  connection: JournaledConnection,
  client: Firestore,
  request: { databaseId: string; path: readonly string[]; writes: readonly FieldWrite[]; before?: readonly FieldWrite[]; after?: readonly FieldWrite[] },
): Promise<void> {
  const reference = documentRefFromSegments(client, request.path);
  if (!reference) throw new Error(INVALID_DOCUMENT_PATH);
  if (request.writes.length === 0) return;
  const pairs: UpdatePairs = request.writes.map((write) => [sdkFieldPath(write.fieldPath), sdkValue(write.value, client)]);
  await journaledMutation({
    connection,
    service: "firestore",
    op: "update",
    path: pathText(request.path),
    meta: { databaseId: request.databaseId },
    execute: async () => {
      await updateWith(reference, pairs);
      return { result: undefined, before: fieldPayload(request.before), after: fieldPayload(request.after ?? request.writes) };
    },
  });
}

/**
 * Writes a whole document. Over a document that exists (`before` given) only
 * the changed fields are sent, so untouched fields keep their stored form
 * (doubles stay doubles, large integers keep their digits). A create reads and
 * replaces in one transaction and journals what it replaced.
 */
export async function writeFirestoreDocument(
  connection: JournaledConnection,
  client: Firestore,
  request: { databaseId: string; path: readonly string[]; data: DocumentData; before?: DocumentData | null; op?: "set" | "create" },
): Promise<void> {
  const { FieldPath, runTransaction, setDoc } = requireFirebaseSdk().firestore;
  const reference = documentRefFromSegments(client, request.path);
  if (!reference) throw new Error(INVALID_DOCUMENT_PATH);
  const converted = fromWireValue(request.data, client) as DocumentData;
  const op = request.op ?? "set";
  await journaledMutation({
    connection,
    service: "firestore",
    op,
    path: pathText(request.path),
    meta: { databaseId: request.databaseId },
    execute: async () => {
      const after = toWireValue(converted);
      if (op === "create") {
        const replaced = await runTransaction(client, async (transaction) => {
          const existing = await transaction.get(reference);
          transaction.set(reference, converted);
          return existing.exists() ? toWireValue(existing.data()) : null;
        });
        return { result: undefined, before: replaced, after };
      }
      const before = request.before ?? null;
      if (before === null) {
        await setDoc(reference, converted);
        return { result: undefined, before: null, after };
      }
      const changes = documentChangeWrites(toWireValue(before) as DocumentData, toWireValue(request.data) as DocumentData);
      if (changes.length === 0) return { result: undefined, before: null, after: null };
      try {
        await updateWith(reference, changes.map((change) => [new FieldPath(...change.path), sdkValue(change.value, client)]));
      } catch (error) {
        // Gone meanwhile: nothing stored is left to keep, so the whole document is written.
        if (!isNotFoundError(error)) throw error;
        await setDoc(reference, converted);
        return { result: undefined, before: null, after };
      }
      return { result: undefined, before: toWireValue(before), after };
    },
  });
}

export async function deleteFirestorePath(
  connection: JournaledConnection,
  client: Firestore,
  request: { databaseId: string; path: readonly string[]; isCollection: boolean },
): Promise<void> {
  await journaledMutation({
    connection,
    service: "firestore",
    op: "delete",
    path: pathText(request.path),
    meta: { databaseId: request.databaseId, isCollection: request.isCollection },
    execute: async () => {
      const deleted = await deleteFirestorePathRecursive(client, request.path, request.isCollection);
      return { result: undefined, before: deleted.length > 0 ? deleted : null, after: null };
    },
  });
}

/**
 * Deletes a document or collection with everything below it, children before
 * their parents, and answers what it deleted. Reads fresh listings (paged, no
 * shared cache) and reaches the subcollections of documents that do not exist
 * themselves. A failure after some deletions throws MutationCaptureError with them.
 */
export async function deleteFirestorePathRecursive(client: Firestore, path: readonly string[], isCollection: boolean): Promise<DeletedDocument[]> {
  const meta = requireMeta(client, "deleteFirestorePathRecursive");
  const captured: DeletedDocument[] = [];
  try {
    if (isCollection) {
      if (!collectionRefFromSegments(client, path)) throw new Error(INVALID_COLLECTION_PATH);
      await deleteCollection(meta, path, captured);
    } else {
      if (!documentRefFromSegments(client, path)) throw new Error(INVALID_DOCUMENT_PATH);
      await deleteDocument(meta, path, undefined, captured);
    }
  } catch (error) {
    if (captured.length === 0) throw error;
    throw new MutationCaptureError({ before: captured, after: null }, error);
  }
  return captured;
}

async function deleteDocument(meta: FirestoreClientMeta, path: readonly string[], known: DocumentData | undefined, captured: DeletedDocument[]): Promise<void> {
  const data = known !== undefined ? known : await readRestDocument(meta, path);
  for (const id of await listAllCollectionIds(meta, path, RECURSIVE_DELETE_PAGE_SIZE)) await deleteCollection(meta, [...path, id], captured);
  if (data === null) return;
  await deleteRestDocument(meta, path);
  captured.push({ path: pathText(path), data });
}

async function deleteCollection(meta: FirestoreClientMeta, path: readonly string[], captured: DeletedDocument[]): Promise<void> {
  const parent = path.slice(0, -1);
  const collectionId = path[path.length - 1];
  let afterName: string | undefined;
  for (;;) {
    const page: RestDocument[] = await runQueryPage(meta, { parent, collectionId, limit: RECURSIVE_DELETE_PAGE_SIZE, afterName });
    for (const document of page) await deleteDocument(meta, segmentsOfName(document.name), decodeRestFields(document.fields), captured);
    if (page.length < RECURSIVE_DELETE_PAGE_SIZE) break;
    afterName = page[page.length - 1].name;
  }
  // Documents that do not exist but hold subcollections are in no query.
  for (const name of await listMissingDocumentNames(meta, path)) await deleteDocument(meta, segmentsOfName(name), undefined, captured);
}
