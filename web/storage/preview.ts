// What the details drawer previews, and how sizes and dates read there.
import { baseContentType, languageForFile } from "../ui/editors/language";

export const PREVIEW_MAX_BYTES = 2 * 1024 * 1024;
export const PREVIEW_SHOWN_BYTES = 256 * 1024;
const TEXT_SAMPLE_BYTES = 8192;

const MEDIA_TYPES = new Set([
  "image/bmp", "image/gif", "image/jpeg", "image/jpg", "image/png", "image/svg+xml",
  "video/mp4", "video/webm", "video/ogg", "video/quicktime",
  "audio/mpeg", "audio/mp3", "audio/wav", "audio/ogg", "audio/webm", "audio/aac",
]);
export const TEXT_CONTENT_TYPES = ["application/csv", "application/x-csv", "application/graphql"];
export const TEXT_EXTENSIONS = ["txt", "csv", "tsv", "env", "log", "jsonc", "json5", "graphql", "gql", "plist", "conf", "gitignore", "dockerignore", "editorconfig"];
export const TEXT_FILE_NAMES = [".env", ".gitignore", ".dockerignore", ".editorconfig"];

export const isMediaPreviewType = (contentType: string) => MEDIA_TYPES.has(contentType);

export type MediaKind = "image" | "video" | "audio";
export const mediaKindOf = (contentType: string): MediaKind => contentType.split("/")[0] as MediaKind;

export function isTextPreviewable(name: string, contentType: string): boolean {
  if (isMediaPreviewType(contentType)) return false;
  const base = baseContentType(contentType);
  if (base.startsWith("text/") || TEXT_CONTENT_TYPES.includes(base) || languageForFile(name, contentType) !== "text") return true;
  const last = (name.split("/").pop() ?? "").toLowerCase();
  if (TEXT_FILE_NAMES.includes(last)) return true;
  const dot = last.lastIndexOf(".");
  return dot > 0 && dot < last.length - 1 && TEXT_EXTENSIONS.includes(last.slice(dot + 1));
}

/** Back from `limit` to the start of a UTF-8 character. */
function characterBoundary(bytes: Uint8Array, limit: number): number {
  let cut = limit;
  while (cut > 0 && (bytes[cut] & 0xc0) === 0x80) cut -= 1;
  return cut;
}

export function looksLikeUtf8Text(bytes: Uint8Array): boolean {
  const sample = bytes.length > TEXT_SAMPLE_BYTES ? bytes.subarray(0, characterBoundary(bytes, TEXT_SAMPLE_BYTES)) : bytes;
  if (sample.includes(0)) return false;
  try {
    new TextDecoder("utf-8", { fatal: true }).decode(sample);
    return true;
  } catch {
    return false;
  }
}

export function decodeTextPreview(bytes: Uint8Array, limit: number): { text: string; truncated: boolean; shownBytes: number } {
  if (bytes.length <= limit) return { text: new TextDecoder().decode(bytes), truncated: false, shownBytes: bytes.length };
  const cut = characterBoundary(bytes, limit);
  return { text: new TextDecoder().decode(bytes.subarray(0, cut)), truncated: true, shownBytes: cut };
}

const UNITS = ["Bytes", "KB", "MB", "GB", "TB"];

export function formatFileSize(size: number): string {
  if (!Number.isFinite(size) || size <= 0) return "0 Bytes";
  const i = Math.min(4, Math.floor(Math.log(size) / Math.log(1024)));
  return `${Math.round((size / 1024 ** i) * 100) / 100} ${UNITS[i]}`;
}

export function formatStorageDate(text: string): string {
  if (!text) return "N/A";
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? text : date.toLocaleString();
}
