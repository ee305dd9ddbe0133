// Files and folders of the Storage browser. A bucket holds flat object names;
// "/" in a name reads as a folder separator, and an empty folder lives on as a
// placeholder object named after the folder with a closing "/".

export interface StorageFile {
  name: string;
  /** The object name; a folder's path always ends in "/". */
  path: string;
  size: number;
  contentType: string;
  timeCreated: string;
  updated: string;
  isFolder: boolean;
  customMetadata?: Record<string, string>;
  /** The object's download tokens joined by ","; absent when it has none. */
  downloadTokens?: string;
  /** Only while an image file is being moved: its previous path. */
  pendingMediaPath?: string;
}

/** The client's form of the emulator's metadata of one object. */
export interface ObjectMetadata {
  size?: unknown;
  contentType?: string;
  timeCreated?: string;
  updated?: string;
  metadata: Record<string, unknown>;
  downloadTokens: string;
}

export const DOWNLOAD_TOKENS_KEY = "firebaseStorageDownloadTokens";
export const FOLDER_CONTENT_TYPE = "folder";

/** The download tokens of an object record, joined by ","; the empty text when it has none. */
export function downloadTokensOf(record: { downloadTokens?: unknown; metadata?: unknown }): string {
  if (Array.isArray(record.downloadTokens)) return record.downloadTokens.map(String).join(",");
  if (typeof record.downloadTokens === "string") return record.downloadTokens;
  const metadata = record.metadata;
  if (metadata && typeof metadata === "object") {
    const tokens = (metadata as Record<string, unknown>)[DOWNLOAD_TOKENS_KEY];
    if (tokens !== undefined && tokens !== null) return String(tokens);
  }
  return "";
}

/** The last non-empty "/"-segment of a path; the whole path when it has none. */
export function lastSegment(path: string): string {
  const segments = path.split("/").filter((segment) => segment !== "");
  return segments[segments.length - 1] ?? path;
}

// The emulator sends the size as a decimal text.
export function sizeOf(value: unknown): number {
  const size = Number(value);
  return Number.isFinite(size) ? size : 0;
}

export function toStorageFile(metadata: ObjectMetadata, path: string): StorageFile {
  const customMetadata: Record<string, string> = {};
  for (const [key, value] of Object.entries(metadata.metadata ?? {})) {
    if (value !== null && value !== undefined) customMetadata[key] = String(value);
  }
  const file: StorageFile = {
    name: lastSegment(path),
    path,
    size: sizeOf(metadata.size),
    contentType: metadata.contentType || "",
    timeCreated: metadata.timeCreated || "",
    updated: metadata.updated || metadata.timeCreated || "",
    isFolder: false,
    customMetadata,
  };
  const tokens = downloadTokensOf(metadata);
  if (tokens) file.downloadTokens = tokens;
  return file;
}

export function toStorageFolder(prefix: string): StorageFile {
  const path = prefix.endsWith("/") ? prefix : `${prefix}/`;
  return {
    name: lastSegment(prefix),
    path,
    size: 0,
    contentType: FOLDER_CONTENT_TYPE,
    timeCreated: "",
    updated: "",
    isFolder: true,
  };
}
