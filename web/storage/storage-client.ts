// The REST requests the Storage browser sends to the Storage emulator, and the
// single-object operations built on them. Every request goes through the
// connection layer's emulator fetch, which notices an emulator that stopped.
import type { Connection } from "../connections/connections";
import { isEmulatorConnection } from "../connections/connections";
import type { EmulatorConfig } from "../connections/emulator-config";
import { getEmulatorConfig } from "../connections/emulator-config-store";
import { emulatorFetch } from "../connections/remote-calls";
import { appLog } from "../foundation/logging";
import { runPool } from "./pool";
import { DOWNLOAD_TOKENS_KEY, downloadTokensOf, type ObjectMetadata } from "./storage-file";

export interface StorageConnectionConfig {
  projectId: string;
  isEmulator: true;
  storageHost: string;
  storagePort: number;
}

/** The emulator's owner convention: a fixed placeholder, no credential. */
export const STORAGE_OWNER_AUTHORIZATION = "Bearer owner";
/** The object written to make a bucket exist. */
export const BUCKET_MARKER_OBJECT = ".bucket-marker";
export const DEFAULT_CONTENT_TYPE = "application/octet-stream";
export const PLACEHOLDER_CONTENT_TYPE = "text/plain";

export const STORAGE_CONFIG_REQUIRED = "Storage emulator configuration required";
export const STORAGE_NOT_AVAILABLE = "Storage not available";
export const BUCKET_NAME_REQUIRED = "Bucket name is required";
export const STORAGE_NOT_CONFIGURED = "Storage emulator not configured";

/** What the client needs of an emulator connection with a Storage entry in its configuration; else null. */
export function storageConfigFrom(connection: Connection | null | undefined, emulators: EmulatorConfig | null | undefined): StorageConnectionConfig | null {
  if (!isEmulatorConnection(connection)) return null;
  const storage = emulators?.storage;
  if (!storage?.host || !storage.port) return null;
  return { projectId: connection.projectId, isEmulator: true, storageHost: storage.host, storagePort: storage.port };
}

export function storageConnectionConfig(connection: Connection | null | undefined): StorageConnectionConfig | null {
  return isEmulatorConnection(connection) ? storageConfigFrom(connection, getEmulatorConfig(connection.connectionId)) : null;
}

export function storageBaseUrl(config: StorageConnectionConfig | null | undefined): string {
  if (!config?.isEmulator || !config.storageHost || !config.storagePort) throw new Error(STORAGE_CONFIG_REQUIRED);
  const host = config.storageHost.includes(":") ? `[${config.storageHost}]` : config.storageHost;
  return `http://${host}:${config.storagePort}`;
}

const enc = encodeURIComponent;
const objectPath = (bucket: string, object: string) => `/storage/v1/b/${enc(bucket)}/o/${enc(object)}`;

/** A request that the emulator answered with a status other than success. */
export class StorageRequestError extends Error {
  readonly httpStatus: number;
  constructor(message: string, httpStatus: number) {
    super(message);
    this.name = "StorageRequestError";
    this.httpStatus = httpStatus;
  }
}

/** The error of an answer that is not a success: the body's `error.message`, else `message`, else the status text. */
export async function errorFromResponse(response: Response): Promise<StorageRequestError> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    text = "No error text";
  }
  let body: unknown;
  try {
    body = JSON.parse(text);
  } catch {
    body = { message: text };
  }
  const record = (body && typeof body === "object" ? body : {}) as { error?: { message?: unknown }; message?: unknown };
  const nested = record.error && typeof record.error === "object" ? record.error.message : undefined;
  const message = [nested, record.message].find((m) => typeof m === "string" && m !== "") as string | undefined;
  return new StorageRequestError(message ?? response.statusText, response.status);
}

/** Sends one request with the JSON type and the owner's Authorization; the caller's headers win. */
export async function storageRequest(config: StorageConnectionConfig, path: string, init: RequestInit = {}): Promise<Response> {
  const headers = new Headers({ "Content-Type": "application/json", Authorization: STORAGE_OWNER_AUTHORIZATION });
  new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  const response = await emulatorFetch(storageBaseUrl(config) + path, { ...init, headers });
  if (!response.ok) throw await errorFromResponse(response);
  return response;
}

interface RawObject {
  name?: string;
  size?: unknown;
  contentType?: string;
  timeCreated?: string;
  updated?: string;
  metadata?: Record<string, unknown>;
  downloadTokens?: unknown;
}

function toObjectMetadata(raw: RawObject): ObjectMetadata {
  return {
    size: raw.size,
    contentType: raw.contentType,
    timeCreated: raw.timeCreated,
    updated: raw.updated,
    metadata: raw.metadata && typeof raw.metadata === "object" ? raw.metadata : {},
    downloadTokens: downloadTokensOf(raw),
  };
}

export async function getObjectMetadata(config: StorageConnectionConfig, bucket: string, object: string): Promise<ObjectMetadata> {
  const response = await storageRequest(config, objectPath(bucket, object));
  return toObjectMetadata((await response.json()) as RawObject);
}

export async function deleteObject(config: StorageConnectionConfig, bucket: string, object: string): Promise<void> {
  await storageRequest(config, objectPath(bucket, object), { method: "DELETE" });
}

export async function downloadObjectBytes(config: StorageConnectionConfig, bucket: string, object: string): Promise<ArrayBuffer> {
  const response = await storageRequest(config, `${objectPath(bucket, object)}?alt=media`);
  return response.arrayBuffer();
}

export interface ListObjectsOptions {
  prefix?: string;
  delimiter?: string;
  maxResults?: number;
  pageToken?: string;
}

export interface ListedObject {
  name: string;
  metadata: ObjectMetadata;
}

export interface ObjectListing {
  items: ListedObject[];
  prefixes: string[];
  nextPageToken?: string;
}

export async function listObjects(config: StorageConnectionConfig, bucket: string, options: ListObjectsOptions = {}): Promise<ObjectListing> {
  const query = new URLSearchParams();
  for (const key of ["prefix", "delimiter", "maxResults", "pageToken"] as const) {
    const value = options[key];
    if (value !== undefined && value !== "") query.set(key, String(value));
  }
  const search = query.toString();
  const response = await storageRequest(config, `/storage/v1/b/${enc(bucket)}/o${search ? `?${search}` : ""}`);
  const body = (await response.json()) as { items?: RawObject[]; prefixes?: string[]; nextPageToken?: string };
  return {
    items: (body.items ?? []).map((item) => ({ name: item.name ?? "", metadata: toObjectMetadata(item) })),
    prefixes: body.prefixes ?? [],
    nextPageToken: body.nextPageToken || undefined,
  };
}

export type UploadContent = string | Blob | ArrayBuffer | Uint8Array;

/** Two random fractions written without their leading "0.", joined. */
function randomBoundary(): string {
  const digits = () => String(Math.random()).replace(/^0\./, "");
  return digits() + digits();
}

/**
 * The multipart body of an upload: a JSON part with the content type (and the
 * custom metadata when given), then the content. The name travels in the query.
 */
export function buildMultipartUpload(
  contentType: string,
  content: UploadContent,
  boundary: string = randomBoundary(),
  metadata?: Record<string, string>,
): { body: Blob; headers: Record<string, string> } {
  const blob = content instanceof Blob ? content : new Blob([content as BlobPart], { type: contentType });
  const json = JSON.stringify(metadata && Object.keys(metadata).length > 0 ? { contentType, metadata } : { contentType });
  const body = new Blob([
    `--${boundary}\r\nContent-Type: application/json; charset=utf-8\r\n\r\n${json}\r\n--${boundary}\r\nContent-Type: ${contentType}\r\n\r\n`,
    blob,
    `\r\n--${boundary}--\r\n`,
  ]);
  return { body, headers: { "Content-Type": `multipart/related; boundary=${boundary}`, "X-Goog-Upload-Protocol": "multipart" } };
}

export async function uploadObject(
  config: StorageConnectionConfig,
  bucket: string,
  object: string,
  content: UploadContent,
  contentType: string,
  metadata?: Record<string, string>,
): Promise<void> {
  const { body, headers } = buildMultipartUpload(contentType, content, undefined, metadata);
  await storageRequest(config, `/v0/b/${enc(bucket)}/o?${new URLSearchParams({ name: object })}`, {
    method: "POST",
    headers,
    body: await body.arrayBuffer(),
  });
}

/** Bucket names out of a bucket-list answer: trimmed, without empties and repeats, in order. */
export function parseBucketList(answer: unknown): string[] {
  const record = answer && typeof answer === "object" && !Array.isArray(answer) ? (answer as Record<string, unknown>) : null;
  const candidates = Array.isArray(record?.buckets) ? record.buckets : Array.isArray(record?.items) ? record.items : Array.isArray(answer) ? answer : [];
  const names: string[] = [];
  for (const candidate of candidates) {
    let name = "";
    if (typeof candidate === "string") name = candidate;
    else if (candidate && typeof candidate === "object") {
      const { id, name: given } = candidate as { id?: unknown; name?: unknown };
      name = typeof id === "string" && id ? id : typeof given === "string" ? given : "";
    }
    name = name.trim();
    if (name && !names.includes(name)) names.push(name);
  }
  return names;
}

export async function listBuckets(connection: Connection | null | undefined): Promise<string[]> {
  const config = storageConnectionConfig(connection);
  if (!config) throw new Error(STORAGE_NOT_AVAILABLE);
  try {
    const response = await emulatorFetch(`${storageBaseUrl(config)}/b`, { headers: { Authorization: STORAGE_OWNER_AUTHORIZATION } });
    if (!response.ok) {
      appLog.error("Failed to list storage buckets:", response.statusText);
      return [];
    }
    return parseBucketList(await response.json());
  } catch (error) {
    appLog.warn("Failed to list storage buckets:", error);
    return [];
  }
}

/** Leading and trailing "/" removed, runs of "/" collapsed. */
export function normalizeObjectPath(path: string): string {
  return path.replace(/\/+/g, "/").replace(/^\//, "").replace(/\/$/, "");
}

export function uploadEmptyObject(config: StorageConnectionConfig, bucket: string, object: string): Promise<void> {
  return uploadObject(config, bucket, object, "", PLACEHOLDER_CONTENT_TYPE);
}

export function createFolderObject(config: StorageConnectionConfig, bucket: string, path: string): Promise<void> {
  return uploadEmptyObject(config, bucket, `${normalizeObjectPath(path)}/`);
}

/** The emulator makes a bucket on its first write: write a marker into it and take it away again. */
export async function createBucket(connection: Connection | null | undefined, name: string): Promise<string> {
  const bucket = name.trim();
  if (!bucket) throw new Error(BUCKET_NAME_REQUIRED);
  const config = storageConnectionConfig(connection);
  if (!config) throw new Error(STORAGE_NOT_CONFIGURED);
  await uploadEmptyObject(config, bucket, BUCKET_MARKER_OBJECT);
  await deleteObject(config, bucket, BUCKET_MARKER_OBJECT).catch(() => undefined);
  return bucket;
}

export async function objectExists(config: StorageConnectionConfig, bucket: string, object: string): Promise<boolean> {
  try {
    await getObjectMetadata(config, bucket, object);
    return true;
  } catch {
    return false;
  }
}

/**
 * Copies an object's bytes, content type and custom metadata. The download
 * tokens go with it when `keepTokens` (a move or rename, so links keep working);
 * otherwise the copy gets tokens of its own.
 */
export async function copyObject(
  config: StorageConnectionConfig,
  bucket: string,
  from: string,
  to: string,
  { keepTokens = false }: { keepTokens?: boolean } = {},
): Promise<void> {
  if (from === to) return;
  const metadata = await getObjectMetadata(config, bucket, from);
  const custom: Record<string, string> = {};
  for (const [key, value] of Object.entries(metadata.metadata)) {
    if (value !== null && value !== undefined && key !== DOWNLOAD_TOKENS_KEY) custom[key] = String(value);
  }
  if (keepTokens && metadata.downloadTokens) custom[DOWNLOAD_TOKENS_KEY] = metadata.downloadTokens;
  const bytes = await downloadObjectBytes(config, bucket, from);
  await uploadObject(config, bucket, to, bytes, metadata.contentType || DEFAULT_CONTENT_TYPE, custom);
}

export async function moveObject(config: StorageConnectionConfig, bucket: string, from: string, to: string): Promise<void> {
  if (from === to) return;
  await copyObject(config, bucket, from, to, { keepTokens: true });
  await deleteObject(config, bucket, from);
}

/** Deletes every object under a prefix, page by page, a few at a time. */
export async function deleteObjectsWithPrefix(config: StorageConnectionConfig, bucket: string, prefix: string): Promise<void> {
  let pageToken: string | undefined;
  do {
    const page = await listObjects(config, bucket, { prefix, pageToken });
    await runPool(page.items, (item) => deleteObject(config, bucket, item.name));
    pageToken = page.nextPageToken;
  } while (pageToken);
}

export async function bucketHasObjects(connection: Connection | null | undefined, bucket: string): Promise<boolean> {
  const config = storageConnectionConfig(connection);
  if (!config) return false;
  const page = await listObjects(config, bucket, { maxResults: 1 });
  return page.items.length > 0 || page.prefixes.length > 0;
}

export async function probeBuckets(connection: Connection | null | undefined, buckets: readonly string[]): Promise<Record<string, boolean>> {
  const answers: Record<string, boolean> = {};
  await runPool(buckets, async (bucket) => {
    try {
      answers[bucket] = await bucketHasObjects(connection, bucket);
    } catch (error) {
      appLog.warn(`Failed to probe bucket ${bucket}:`, error);
      answers[bucket] = true;
    }
  });
  return answers;
}

export function downloadUrlFor(
  config: StorageConnectionConfig,
  bucket: string,
  object: string,
  { downloadToken, updated }: { downloadToken?: string; updated?: string } = {},
): string {
  const query = new URLSearchParams({ alt: "media" });
  const token = downloadToken?.split(",")[0];
  if (token) query.set("token", token);
  if (updated) query.set("v", updated);
  return `${storageBaseUrl(config)}/v0/b/${enc(bucket)}/o/${enc(object)}?${query}`;
}
