// The Storage browser's operations on one bucket and one current folder. The
// hooks bind them to the current connection and keep the folder's listing;
// here they stay plain functions so they can be driven without React.
import type { EventProperties, UsageEventName } from "../shell/analytics/events";
import { appLog } from "../foundation/logging";
import { runPool } from "./pool";
import {
  copyObject,
  createBucket as createBucketObject,
  createFolderObject,
  DEFAULT_CONTENT_TYPE,
  deleteObject,
  deleteObjectsWithPrefix,
  downloadObjectBytes,
  downloadUrlFor,
  getObjectMetadata,
  listObjects,
  type ListedObject,
  moveObject,
  normalizeObjectPath,
  objectExists,
  STORAGE_NOT_AVAILABLE,
  STORAGE_NOT_CONFIGURED,
  type StorageConnectionConfig,
  uploadObject,
} from "./storage-client";
import type { Connection } from "../connections/connections";
import { type StorageFile, toStorageFile, toStorageFolder } from "./storage-file";

export const MOVE_INTO_SUBFOLDER = "Cannot move folder into its subfolders";

export interface BucketContext {
  connection: Connection | null;
  config: StorageConnectionConfig | null;
  /** The bucket in use; empty when none is chosen. */
  bucket: string;
  /** The current folder: segments joined by "/", no trailing "/". */
  path: string;
  /** Whether the bucket is among the listed buckets. */
  accessible: boolean;
  /** The cached listing of the current folder. */
  listing: {
    get(): StorageFile[];
    set(files: StorageFile[]): void;
    refresh(): Promise<unknown>;
  };
  refreshBuckets(): Promise<unknown>;
  track(name: UsageEventName, properties?: EventProperties): void;
}

export type UploadInput = File | { file: File; relativePath: string };

interface RevalidateOption {
  revalidate?: boolean;
}

/** "" for the root, else the path with a closing "/". */
export function levelPrefix(path: string): string {
  return path === "" || path.endsWith("/") ? path : `${path}/`;
}

const withoutOneTrailingSlash = (path: string) => (path.endsWith("/") ? path.slice(0, -1) : path);
const isHiddenObject = (name: string) => name.endsWith(".folder") || name.endsWith("/");

/** The entries of one level from the listed prefixes and items: folders first, then files. */
export function levelEntries(prefix: string, prefixes: readonly string[], items: readonly ListedObject[]): StorageFile[] {
  const folders = prefixes.filter((p) => p !== prefix).map(toStorageFolder);
  const files = items
    .filter(({ name }) => name !== prefix && !isHiddenObject(name) && !name.slice(prefix.length).includes("/"))
    .map(({ name, metadata }) => toStorageFile(metadata, name));
  return [...folders, ...files];
}

/** Every object under a prefix, following the pages. */
async function listAllObjects(config: StorageConnectionConfig, bucket: string, prefix: string): Promise<ListedObject[]> {
  const objects: ListedObject[] = [];
  let pageToken: string | undefined;
  do {
    const page = await listObjects(config, bucket, { prefix: prefix || undefined, pageToken });
    objects.push(...page.items);
    pageToken = page.nextPageToken;
  } while (pageToken);
  return objects;
}

/** Folder part ("" or ending in "/") and the new name of a file's first free copy name. */
export function copyNameCandidates(path: string): (n: number) => string {
  const cut = path.lastIndexOf("/");
  const folder = path.slice(0, cut + 1);
  const name = path.slice(cut + 1) || "file";
  const pieces = name.split(".");
  const extension = pieces.length >= 2 ? pieces.pop() : undefined;
  const base = pieces.join(".");
  const suffix = extension !== undefined ? `.${extension}` : "";
  return (n) => `${folder}${base} ${n === 0 ? "(copy)" : `(copy ${n})`}${suffix}`;
}

export function bucketOperations(ctx: BucketContext) {
  const { config, bucket, connection } = ctx;
  const usable = config !== null && bucket !== "" && ctx.accessible;
  const needAccess = (): StorageConnectionConfig => {
    if (!usable || !config) throw new Error(STORAGE_NOT_AVAILABLE);
    return config;
  };
  const refreshUnless = async (options?: RevalidateOption) => {
    if (options?.revalidate !== false) await ctx.listing.refresh();
  };

  /**
   * One folder level, every page of it. `onFirstPage` gets the first page's
   * entries at once, so a large folder shows while the rest arrives.
   */
  async function fetchFilesFromPath(path: string, onFirstPage?: (files: StorageFile[]) => void): Promise<StorageFile[]> {
    if (!usable || !config) return [];
    const prefix = levelPrefix(path);
    try {
      const prefixes = new Set<string>();
      const items: ListedObject[] = [];
      let pageToken: string | undefined;
      let first = true;
      do {
        const page = await listObjects(config, bucket, { prefix: prefix || undefined, delimiter: "/", pageToken });
        // Every page repeats the prefixes.
        for (const p of page.prefixes) prefixes.add(p);
        items.push(...page.items);
        pageToken = page.nextPageToken;
        if (first && pageToken) onFirstPage?.(levelEntries(prefix, [...prefixes], items));
        first = false;
      } while (pageToken);
      return levelEntries(prefix, [...prefixes], items);
    } catch (error) {
      appLog.error("Failed to fetch storage files:", error);
      return [];
    }
  }

  /** Every file under a folder at any depth. Failures throw; callers decide what an empty answer means. */
  async function listFilesRecursively(path = ""): Promise<StorageFile[]> {
    if (!usable || !config) return [];
    const objects = await listAllObjects(config, bucket, levelPrefix(path));
    return objects.filter(({ name }) => !isHiddenObject(name)).map(({ name, metadata }) => toStorageFile(metadata, name));
  }

  async function fetchAllFilesRecursively(path = ""): Promise<StorageFile[]> {
    try {
      return await listFilesRecursively(path);
    } catch (error) {
      appLog.error("Failed to fetch files recursively:", error);
      return [];
    }
  }

  async function uploadFiles(inputs: readonly UploadInput[], target = ctx.path): Promise<void> {
    if (!usable || !config) return;
    const folder = normalizeObjectPath(target);
    const uploads = inputs.map((input) => {
      const { file, relativePath } = input instanceof Blob ? { file: input, relativePath: input.name } : input;
      return { file, object: folder ? `${folder}/${relativePath}` : relativePath };
    });
    if (folder === withoutOneTrailingSlash(ctx.path)) {
      const now = new Date().toISOString();
      const fresh: StorageFile[] = uploads.map(({ file, object }) => ({
        name: file.name,
        path: object,
        size: file.size,
        contentType: file.type || DEFAULT_CONTENT_TYPE,
        timeCreated: now,
        updated: now,
        isFolder: false,
        customMetadata: {},
      }));
      const paths = new Set(fresh.map((f) => f.path));
      ctx.listing.set([...fresh, ...ctx.listing.get().filter((f) => !paths.has(f.path))]);
    }
    await runPool(uploads, ({ file, object }) => uploadObject(config, bucket, object, file, file.type || DEFAULT_CONTENT_TYPE));
    await ctx.listing.refresh();
    ctx.track("storage_file_upload", { file_count: inputs.length });
  }

  async function deleteFile(path: string, options?: RevalidateOption): Promise<void> {
    if (!usable || !config) return;
    await deleteObject(config, bucket, withoutOneTrailingSlash(path));
    await refreshUnless(options);
    ctx.track("storage_file_delete");
  }

  async function deleteFolder(path: string, options?: RevalidateOption): Promise<void> {
    if (!usable || !config) return;
    await deleteObjectsWithPrefix(config, bucket, `${withoutOneTrailingSlash(path)}/`);
    await refreshUnless(options);
  }

  async function deleteFiles(paths: readonly string[]): Promise<void> {
    if (!usable || !config) return;
    const before = ctx.listing.get();
    const keys = new Set(paths.map(withoutOneTrailingSlash));
    const byKey = new Map(before.map((f) => [withoutOneTrailingSlash(f.path), f]));
    ctx.listing.set(before.filter((f) => !keys.has(withoutOneTrailingSlash(f.path))));
    try {
      await runPool(paths, (path) => {
        const entry = byKey.get(withoutOneTrailingSlash(path));
        const isFolder = entry ? entry.isFolder : path.endsWith("/");
        return isFolder ? deleteFolder(path, { revalidate: false }) : deleteFile(path, { revalidate: false });
      });
    } finally {
      await ctx.listing.refresh();
    }
  }

  async function createFolder(name: string): Promise<void> {
    if (!usable || !config) return;
    await createFolderObject(config, bucket, ctx.path ? `${ctx.path}/${name}` : name);
    await ctx.listing.refresh();
  }

  async function createBucket(name: string): Promise<string> {
    if (!config || !config.projectId) throw new Error(STORAGE_NOT_CONFIGURED);
    const created = await createBucketObject(connection, name);
    await ctx.refreshBuckets();
    return created;
  }

  async function moveFile(from: string, to: string, options?: RevalidateOption): Promise<void> {
    if (!usable || !config || from === to) return;
    await moveObject(config, bucket, from, to);
    await refreshUnless(options);
  }

  /**
   * Moves every object under a folder, a few at a time, recreates its empty
   * folders under the target, then removes what is left of the source. A
   * failed move stops before that removal, so the source keeps what did not move.
   */
  async function moveFolder(from: string, to: string, options?: RevalidateOption & { replace?: boolean }): Promise<void> {
    if (!usable || !config) return;
    const source = withoutOneTrailingSlash(from);
    const target = withoutOneTrailingSlash(to);
    if (source === target) return;
    if (target.startsWith(`${source}/`)) throw new Error(MOVE_INTO_SUBFOLDER);
    // What the target held before: with `replace`, what the move does not overwrite goes once every copy is done.
    const before = options?.replace ? await listAllObjects(config, bucket, `${target}/`) : [];
    const objects = await listAllObjects(config, bucket, `${source}/`);
    const relative = (name: string) => name.slice(source.length + 1);
    const files = objects.filter(({ name }) => !name.endsWith("/"));
    const placeholders = objects.filter(({ name }) => name.endsWith("/"));
    await runPool(files, ({ name }) => moveFile(name, `${target}/${relative(name)}`, { revalidate: false }));
    await runPool(placeholders, ({ name }) => createFolderObject(config, bucket, `${target}/${relative(name)}`));
    const arrived = new Set(objects.map(({ name }) => `${target}/${relative(name)}`));
    await runPool(
      before.filter(({ name }) => !arrived.has(name) && name !== `${target}/`),
      ({ name }) => deleteObject(config, bucket, name),
    );
    await deleteFolder(source, { revalidate: false });
    await refreshUnless(options);
  }

  async function duplicateFile(path: string): Promise<string> {
    const checked = needAccess();
    const candidate = copyNameCandidates(path);
    let n = 0;
    while (await objectExists(checked, bucket, candidate(n))) n += 1;
    const target = candidate(n);
    await copyObject(checked, bucket, path, target, { keepTokens: false });
    await ctx.listing.refresh();
    return target;
  }

  async function getFileMetadata(path: string): Promise<StorageFile> {
    return toStorageFile(await getObjectMetadata(needAccess(), bucket, path), path);
  }

  async function downloadFileBytes(path: string): Promise<ArrayBuffer> {
    return downloadObjectBytes(needAccess(), bucket, path);
  }

  function getDownloadUrl(path: string, options: { downloadToken?: string; updated?: string } = {}): string | null {
    if (!config || !bucket) return null;
    return downloadUrlFor(config, bucket, path, options);
  }

  const getLocation = (path = "") => `gs://${bucket}/${path}`;

  return {
    fetchFilesFromPath,
    fetchAllFilesRecursively,
    listFilesRecursively,
    uploadFiles,
    deleteFile,
    deleteFolder,
    deleteFiles,
    createFolder,
    createBucket,
    moveFile,
    moveFolder,
    duplicateFile,
    getFileMetadata,
    downloadFileBytes,
    getDownloadUrl,
    getLocation,
  };
}

export type BucketOperations = ReturnType<typeof bucketOperations>;
