// References from path segments, and one server page of a collection query.
import type { CollectionReference, DocumentReference, DocumentSnapshot, Firestore, QuerySnapshot } from "firebase/firestore";
import { requireFirebaseSdk } from "../../connections/firebase-sdk";
import { buildLiveQueryConstraints, type FirestoreQueryState } from "../query/query-logic";
import { toWireValue } from "../values/wire-logic";
import type { CollectionNode, DocumentData } from "../cache/tree-logic";

export function collectionRefFromSegments(firestore: Firestore, segments: readonly string[]): CollectionReference | null {
  if (segments.length === 0 || segments.length % 2 === 0 || segments.some((s) => s === "")) return null;
  try {
    return requireFirebaseSdk().firestore.collection(firestore, segments[0], ...segments.slice(1));
  } catch {
    return null;
  }
}

export function documentRefFromSegments(firestore: Firestore, segments: readonly string[]): DocumentReference | null {
  if (segments.length < 2 || segments.length % 2 !== 0 || segments.some((s) => s === "")) return null;
  try {
    return requireFirebaseSdk().firestore.doc(firestore, segments[0], ...segments.slice(1));
  } catch {
    return null;
  }
}

export const OFFLINE_READ_ERROR = "Firestore did not answer: the read came from the local cache";

/** A query answered from the SDK's cache after a transport failure is a failure, never an empty result. */
export function requireServerSnapshot<T extends QuerySnapshot | DocumentSnapshot>(snapshot: T): T {
  if (snapshot.metadata.fromCache) throw new Error(OFFLINE_READ_ERROR);
  return snapshot;
}

export interface CollectionPage {
  docs: CollectionNode;
  ids: string[];
  hasMore: boolean;
  lastDoc: DocumentSnapshot | null;
}

export async function fetchCollectionPage(
  client: Firestore,
  collectionPath: readonly string[],
  options: { queryState?: FirestoreQueryState | null; startAfterDoc?: DocumentSnapshot | null } = {},
): Promise<CollectionPage> {
  const reference = collectionRefFromSegments(client, collectionPath);
  if (!reference) return { docs: {}, ids: [], hasMore: false, lastDoc: null };
  const { constraints, pageSize, capped } = buildLiveQueryConstraints(client, options.queryState);
  const { getDocsFromServer, limit, query, startAfter } = requireFirebaseSdk().firestore;
  const all = [...constraints, ...(options.startAfterDoc ? [startAfter(options.startAfterDoc)] : []), limit(pageSize)];
  const snapshot = requireServerSnapshot(await getDocsFromServer(query(reference, ...all)));
  const docs: CollectionNode = {};
  const ids: string[] = [];
  for (const document of snapshot.docs) {
    docs[document.id] = { data: toWireValue(document.data()) as DocumentData, subCollections: {} };
    ids.push(document.id);
  }
  return { docs, ids, hasMore: !capped && snapshot.docs.length === pageSize, lastDoc: snapshot.docs[snapshot.docs.length - 1] ?? null };
}
