// Firestore's REST interface for what the web SDK cannot do or cannot carry:
// collection ids, the bounded pages of a whole-database read, update-time
// scans, document reads and deletes for the recursive delete. Emulator calls
// carry the bearer "owner", live calls the account's token (one retry on 401).
import type { Firestore } from "firebase/firestore";
import { authorizedFetch } from "../../connections/remote-calls";
import { readJsonItems } from "../../foundation/json-items";
import { type FirestoreClientMeta, firestoreClientMeta } from "../../connections/firestore-clients";
import { BYTES_WIRE_TYPE, GEOPOINT_WIRE_TYPE, REFERENCE_WIRE_TYPE, TIMESTAMP_WIRE_TYPE } from "../values/wire-logic";

export const LIVE_FIRESTORE_REST_BASE = "https://firestore.googleapis.com/v1";

type Obj = Record<string, unknown>;

export interface RestDocument {
  name: string;
  fields?: Record<string, RestValue>;
  createTime?: string;
  updateTime?: string;
}
export type RestValue = Record<string, unknown>;

export class FirestoreRestError extends Error {
  constructor(
    message: string,
    readonly httpStatus: number,
  ) {
    super(message);
    this.name = "FirestoreRestError";
  }
}

export function requireMeta(client: Firestore, what: string): FirestoreClientMeta {
  const meta = firestoreClientMeta(client);
  if (!meta) throw new Error(`Firestore connection metadata missing for ${what}`);
  return meta;
}

/** ".../projects/<p>/databases/<d>" of the client's connection. */
export function databaseUrl(meta: FirestoreClientMeta): string {
  return `${meta.emulatorBaseUrl ?? LIVE_FIRESTORE_REST_BASE}/projects/${encodeURIComponent(meta.projectId)}/databases/${encodeURIComponent(meta.databaseId)}`;
}

/** The resource name of a document or collection path, as REST answers and requests name them. */
export function resourceName(meta: FirestoreClientMeta, segments: readonly string[]): string {
  const root = `projects/${meta.projectId}/databases/${meta.databaseId}/documents`;
  return segments.length === 0 ? root : `${root}/${segments.join("/")}`;
}

export function documentsUrl(meta: FirestoreClientMeta, segments: readonly string[]): string {
  const base = `${databaseUrl(meta)}/documents`;
  return segments.length === 0 ? base : `${base}/${segments.map(encodeURIComponent).join("/")}`;
}

/** A document's path key (its segments joined by "/") read off its resource name; null for a name without one. */
export function pathKeyOfName(name: string): string | null {
  const at = name.indexOf("/documents/");
  return at === -1 ? null : name.slice(at + "/documents/".length);
}

/** The path segments of a resource name (everything after ".../documents/"). */
export function segmentsOfName(name: string): string[] {
  return pathKeyOfName(name)?.split("/") ?? [];
}

async function restResponse(meta: FirestoreClientMeta, what: string, url: string, init: RequestInit): Promise<Response> {
  const headers = new Headers(init.headers);
  if (init.body !== undefined) headers.set("Content-Type", "application/json");
  const response = await authorizedFetch(meta, url, { ...init, headers });
  if (!response.ok) throw new FirestoreRestError(`${what} failed: ${response.status} ${response.statusText}`, response.status);
  return response;
}

export async function restCall<T>(meta: FirestoreClientMeta, what: string, url: string, init: RequestInit = {}): Promise<T> {
  return (await (await restResponse(meta, what, url, init)).json()) as T;
}

const postJson = (body: unknown): RequestInit => ({ method: "POST", body: JSON.stringify(body) });

// ---- values -----------------------------------------------------------------------

// RFC 3339 with up to nine fraction digits, as Firestore writes update times and timestamps.
function timestampMarkerOf(text: string): Obj {
  const match = /^(.*?)(?:\.(\d{1,9}))?(Z|[+-]\d\d:\d\d)$/.exec(text);
  const whole = match ? Date.parse(`${match[1]}${match[3]}`) : Date.parse(text);
  const fraction = match?.[2] ?? "";
  return { type: TIMESTAMP_WIRE_TYPE, seconds: Math.floor(whole / 1000), nanoseconds: fraction === "" ? 0 : Number(fraction.padEnd(9, "0")) };
}

/** A REST value in the wire form the cache holds. */
export function decodeRestValue(value: RestValue): unknown {
  if ("stringValue" in value) return value.stringValue;
  if ("integerValue" in value) return Number(value.integerValue);
  if ("doubleValue" in value) {
    const double = value.doubleValue;
    return typeof double === "string" ? Number(double) : double;
  }
  if ("booleanValue" in value) return value.booleanValue;
  if ("nullValue" in value) return null;
  if ("mapValue" in value) return decodeRestFields((value.mapValue as { fields?: Record<string, RestValue> }).fields);
  if ("arrayValue" in value) return ((value.arrayValue as { values?: RestValue[] }).values ?? []).map(decodeRestValue);
  if ("timestampValue" in value) return timestampMarkerOf(String(value.timestampValue));
  if ("referenceValue" in value) return { type: REFERENCE_WIRE_TYPE, referencePath: segmentsOfName(String(value.referenceValue)).join("/") };
  if ("geoPointValue" in value) {
    const point = value.geoPointValue as { latitude?: number; longitude?: number };
    return { type: GEOPOINT_WIRE_TYPE, latitude: point.latitude ?? 0, longitude: point.longitude ?? 0 };
  }
  if ("bytesValue" in value) return { type: BYTES_WIRE_TYPE, bytes: String(value.bytesValue) };
  return null;
}

export function decodeRestFields(fields: Record<string, RestValue> | undefined): Obj {
  const out: Obj = {};
  if (fields) for (const key of Object.keys(fields)) out[key] = decodeRestValue(fields[key]);
  return out;
}

// ---- collection ids ------------------------------------------------------------------

/** Every collection id under a document (or the root), following the pages; no cache. */
export async function listAllCollectionIds(meta: FirestoreClientMeta, parent: readonly string[], pageSize?: number): Promise<string[]> {
  const url = `${documentsUrl(meta, parent)}:listCollectionIds`;
  const ids: string[] = [];
  let pageToken: string | undefined;
  do {
    const body: Obj = {};
    if (pageSize !== undefined) body.pageSize = pageSize;
    if (pageToken) body.pageToken = pageToken;
    const answer = await restCall<{ collectionIds?: string[]; nextPageToken?: string }>(meta, "listCollectionIds", url, postJson(body));
    ids.push(...(answer.collectionIds ?? []));
    pageToken = answer.nextPageToken || undefined;
  } while (pageToken);
  return ids;
}

// Answers shared per "<project>:<database>:<parent path>" until cleared: the
// concurrent callers of one listing share one request.
const collectionIdsCache = new Map<string, Promise<string[]>>();

export function clearCollectionIdsCache(): void {
  collectionIdsCache.clear();
}

/** The root collection ids, or the subcollection ids of a document path; cached until cleared. */
export function listCollectionIds(client: Firestore, parentPath: readonly string[] = []): Promise<string[]> {
  const meta = requireMeta(client, "listCollectionIds");
  const parent = parentPath.filter((segment) => segment !== "");
  const key = `${meta.projectId}:${meta.databaseId}:${parent.join("/")}`;
  const cached = collectionIdsCache.get(key);
  if (cached) return cached;
  const request = listAllCollectionIds(meta, parent);
  collectionIdsCache.set(key, request);
  request.catch(() => {
    if (collectionIdsCache.get(key) === request) collectionIdsCache.delete(key);
  });
  return request;
}

// ---- documents ------------------------------------------------------------------------

/** A document's data in wire form, or null when it does not exist. */
export async function readRestDocument(meta: FirestoreClientMeta, segments: readonly string[]): Promise<Obj | null> {
  try {
    const document = await restCall<RestDocument>(meta, "Reading a document", documentsUrl(meta, segments));
    return decodeRestFields(document.fields);
  } catch (error) {
    if (error instanceof FirestoreRestError && error.httpStatus === 404) return null;
    throw error;
  }
}

export async function deleteRestDocument(meta: FirestoreClientMeta, segments: readonly string[]): Promise<void> {
  await restCall(meta, "Deleting a document", documentsUrl(meta, segments), { method: "DELETE" });
}

/** Documents by resource name, in wire form; absent ones are left out. */
export async function batchGetDocuments(meta: FirestoreClientMeta, names: readonly string[]): Promise<RestDocument[]> {
  if (names.length === 0) return [];
  const answer = await restCall<{ found?: RestDocument }[]>(meta, "Reading documents", `${databaseUrl(meta)}/documents:batchGet`, postJson({ documents: names }));
  return answer.flatMap((entry) => (entry.found ? [entry.found] : []));
}

/** The names of a collection's documents that do not exist but hold subcollections. */
export async function listMissingDocumentNames(meta: FirestoreClientMeta, collection: readonly string[]): Promise<string[]> {
  const names: string[] = [];
  let pageToken = "";
  do {
    const query = new URLSearchParams({ showMissing: "true", pageSize: "300", "mask.fieldPaths": "__name__" });
    if (pageToken) query.set("pageToken", pageToken);
    const answer = await restCall<{ documents?: RestDocument[]; nextPageToken?: string }>(
      meta,
      "Listing documents",
      `${documentsUrl(meta, collection)}?${query}`,
    );
    for (const document of answer.documents ?? []) if (!document.createTime) names.push(document.name);
    pageToken = answer.nextPageToken ?? "";
  } while (pageToken);
  return names;
}

export interface QueryPageOptions {
  /** The parent document of the collection; [] for the root. */
  parent: readonly string[];
  /** One collection id, or every collection at any depth below the parent. */
  collectionId?: string;
  limit: number;
  /** Continue after this resource name. */
  afterName?: string;
  /** Only the names and update times. */
  namesOnly?: boolean;
}

function queryPageCall(meta: FirestoreClientMeta, options: QueryPageOptions): [url: string, init: RequestInit] {
  const structuredQuery: Obj = {
    from: [options.collectionId === undefined ? { allDescendants: true } : { collectionId: options.collectionId }],
    orderBy: [{ field: { fieldPath: "__name__" }, direction: "ASCENDING" }],
    limit: options.limit,
  };
  if (options.namesOnly) structuredQuery.select = { fields: [{ fieldPath: "__name__" }] };
  if (options.afterName !== undefined) structuredQuery.startAt = { values: [{ referenceValue: options.afterName }], before: false };
  return [`${documentsUrl(meta, options.parent)}:runQuery`, postJson({ structuredQuery })];
}

type QueryAnswer = { document?: RestDocument }[];
const documentsOf = (answer: QueryAnswer) => answer.flatMap((entry) => (entry.document ? [entry.document] : []));

/** One page of documents ordered by name. */
export async function runQueryPage(meta: FirestoreClientMeta, options: QueryPageOptions): Promise<RestDocument[]> {
  return documentsOf(await restCall<QueryAnswer>(meta, "runQuery", ...queryPageCall(meta, options)));
}

/**
 * One page of documents ordered by name, read as it arrives: `take` gets its
 * documents a run at a time, and the page is never held long by the read (a
 * page of many thousand documents is megabytes of text). Answers how many
 * documents came and the last one's name. `inBackground` as for `readJsonItems`.
 */
export async function readQueryPage(
  meta: FirestoreClientMeta,
  options: QueryPageOptions,
  take: (documents: RestDocument[]) => void,
  inBackground = false,
): Promise<{ count: number; lastName: string | undefined }> {
  let count = 0;
  let lastName: string | undefined;
  await readJsonItems<QueryAnswer[number]>(await restResponse(meta, "runQuery", ...queryPageCall(meta, options)), (entries) => {
    const documents = documentsOf(entries);
    if (documents.length === 0) return;
    count += documents.length;
    lastName = documents[documents.length - 1].name;
    take(documents);
  }, inBackground);
  return { count, lastName };
}
