// Storage routes and the choice of a bucket. The route spelling itself lives
// with the shell, whose sidebar and command menu build the same routes.
import { DEFAULT_BUCKET_SUFFIX } from "../connections/firestore-clients";
import type { StorageFile } from "./storage-file";

export {
  encodePathSegments,
  parseStorageRoute,
  safeDecode,
  splitStoragePath,
  STORAGE_ROUTE_PATTERN,
  storageRoute,
  type StorageRoute,
} from "../shell/routes/route-paths";
import { storageRoute } from "../shell/routes/route-paths";

export { DEFAULT_BUCKET_SUFFIX };

/** The project's default bucket; the empty text without a project. */
export function defaultBucketName(projectId: string | null | undefined): string {
  return projectId ? `${projectId}${DEFAULT_BUCKET_SUFFIX}` : "";
}

const compareBuckets = (a: string, b: string) => a.localeCompare(b);

/** The preferred bucket when listed, else the fallback when listed, else the first in order, else "". */
export function chooseBucket(buckets: readonly string[], preferred?: string | null, fallback?: string | null): string {
  const sorted = [...new Set(buckets)].sort(compareBuckets);
  if (preferred && sorted.includes(preferred)) return preferred;
  if (fallback && sorted.includes(fallback)) return fallback;
  return sorted[0] ?? "";
}

/** Where "/storage" (or a route naming an unlisted bucket) leads; null to stay. */
export function storageRedirectTarget(
  buckets: readonly string[],
  routeBucket: string | null,
  { lastBucket, projectId }: { lastBucket: string | null; projectId: string | null },
): string | null {
  if (buckets.length === 0 || (routeBucket !== null && buckets.includes(routeBucket))) return null;
  const chosen = chooseBucket(buckets, lastBucket, defaultBucketName(projectId));
  return chosen ? storageRoute(chosen) : null;
}

export function folderPrefix(path: string): string {
  return path === "" || path.endsWith("/") ? path : `${path}/`;
}

export function parentFolderPrefix(path: string): string {
  const parts = path.replace(/\/+$/, "").split("/").filter((part) => part !== "");
  parts.pop();
  return parts.length > 0 ? `${parts.join("/")}/` : "";
}

export function mediaPathOf(file: Pick<StorageFile, "path" | "pendingMediaPath">): string {
  return file.pendingMediaPath || file.path;
}
