// The hooks that bind the bucket operations to the current connection, bucket
// and folder, and cache their results. Components that use the same bucket and
// folder share one cached listing.
import { useAtomValue, useSetAtom } from "jotai";
import { useCallback, useEffect, useMemo, useRef } from "react";
import useSWR from "swr";
import { currentConnectionAtom } from "../connections/connections";
import { currentEmulatorConfigAtom } from "../connections/emulator-ports";
import { useFirebaseClients } from "../connections/firebase-clients";
import { appLog } from "../foundation/logging";
import { appStore } from "../foundation/storage/appStore";
import { trackEvent } from "../shell/analytics/analytics";
import { usePageFilterText } from "../shell/tabs/tab-hooks";
import { bucketOperations } from "./bucket-operations";
import { filterStorageFiles, searchTextOf } from "./search";
import { listBuckets, probeBuckets, storageConfigFrom, type StorageConnectionConfig } from "./storage-client";
import type { StorageFile } from "./storage-file";
import { defaultBucketName } from "./storage-routes";
import {
  bucketScopedKey,
  lastBucketAtom,
  storageBucketsAtom,
  storageExpandedFoldersByBucketAtom,
  storageFirstPagesAtom,
  storageLoadingAtom,
} from "./storage-state";

const NO_FILES: StorageFile[] = [];
const NO_BUCKETS: string[] = [];
export const BUCKET_LIST_REFRESH_MS = 5000;
export const BUCKET_PROBE_DEDUPE_MS = 30000;

/** The current connection and its Storage configuration (null when it has none). */
export function useStorageConnection() {
  const connection = useAtomValue(currentConnectionAtom);
  const emulators = useAtomValue(currentEmulatorConfigAtom);
  const config = useMemo(() => storageConfigFrom(connection, emulators), [connection, emulators]);
  return { connection, config };
}

const addressOf = (config: StorageConnectionConfig) => `${config.storageHost}:${config.storagePort}`;

export function useStorageBuckets() {
  const { connection, config } = useStorageConnection();
  const key = connection && config ? `buckets/${connection.connectionId}/${addressOf(config)}` : null;
  const { data, isLoading, mutate } = useSWR(
    key,
    () =>
      listBuckets(connection).catch((error: unknown) => {
        appLog.error("Failed to fetch buckets:", error);
        return NO_BUCKETS;
      }),
    { revalidateOnFocus: true, revalidateOnReconnect: true, refreshInterval: BUCKET_LIST_REFRESH_MS },
  );
  const buckets = key ? (data ?? NO_BUCKETS) : NO_BUCKETS;
  const setBuckets = useSetAtom(storageBucketsAtom);
  useEffect(() => {
    setBuckets(buckets);
  }, [buckets, setBuckets]);
  return { buckets, isBucketsLoading: key !== null && isLoading, mutateBuckets: mutate, bucketsResolved: key !== null && data !== undefined };
}

export function useBucketObjectStatus(enabled: boolean) {
  const { connection, config } = useStorageConnection();
  const { buckets } = useStorageBuckets();
  const names = [...buckets].sort().join("|");
  const key = enabled && connection && config && buckets.length > 0 ? `bucket-objects/${connection.connectionId}/${addressOf(config)}/${names}` : null;
  const { data, mutate } = useSWR(key, () => probeBuckets(connection, names.split("|")), {
    revalidateOnFocus: false,
    revalidateOnReconnect: false,
    // Revalidated by the effect below, once each time it becomes enabled or the buckets change.
    revalidateOnMount: false,
    revalidateIfStale: false,
    dedupingInterval: BUCKET_PROBE_DEDUPE_MS,
  });
  useEffect(() => {
    if (key) void mutate();
  }, [key, mutate]);
  return { bucketObjectStatus: data ?? {}, mutateBucketObjectStatus: mutate };
}

export interface StorageLocation {
  bucket?: string | null;
  path: string;
}

export function useStorageFiles({ bucket, path }: StorageLocation) {
  const { connection, config } = useStorageConnection();
  const { projectId } = useFirebaseClients();
  const defaultBucket = defaultBucketName(projectId);
  const bucketInUse = bucket || defaultBucket;
  const { buckets, isBucketsLoading, mutateBuckets, bucketsResolved } = useStorageBuckets();
  const canAccessBucket = bucketsResolved && buckets.includes(bucketInUse);

  const setLastBucket = useSetAtom(lastBucketAtom);
  useEffect(() => {
    if (canAccessBucket) setLastBucket(bucketInUse);
  }, [canAccessBucket, bucketInUse, setLastBucket]);

  const key = config && projectId && bucketInUse && canAccessBucket ? `storage/${projectId}/${bucketInUse}/${path}` : null;
  const filesRef = useRef<StorageFile[]>(NO_FILES);
  const mutateRef = useRef<(files?: StorageFile[]) => Promise<unknown>>(async () => undefined);

  const operations = useMemo(
    () =>
      bucketOperations({
        connection,
        config,
        bucket: bucketInUse,
        path,
        accessible: canAccessBucket,
        listing: {
          get: () => filesRef.current,
          set: (files) => void mutateRef.current(files),
          refresh: () => mutateRef.current(),
        },
        refreshBuckets: () => mutateBuckets(),
        track: trackEvent,
      }),
    [connection, config, bucketInUse, path, canAccessBucket, mutateBuckets],
  );

  const { data, isLoading, mutate } = useSWR(key, async (listingKey: string) => {
    // A large folder shows its first page while the rest is read.
    const showFirstPage = (files: StorageFile[]) => appStore.set(storageFirstPagesAtom, (all) => ({ ...all, [listingKey]: files }));
    try {
      return await operations.fetchFilesFromPath(path, showFirstPage);
    } finally {
      appStore.set(storageFirstPagesAtom, (all) => {
        if (!(listingKey in all)) return all;
        const { [listingKey]: _done, ...rest } = all;
        return rest;
      });
    }
  });
  const firstPage = useAtomValue(storageFirstPagesAtom)[key ?? ""];
  const files = key ? (data ?? firstPage ?? NO_FILES) : NO_FILES;
  filesRef.current = files;
  mutateRef.current = (next) => (next === undefined ? mutate() : mutate(next, { revalidate: false }));

  const setLoading = useSetAtom(storageLoadingAtom);
  const loading = isBucketsLoading || (canAccessBucket && isLoading) || (!bucketsResolved && Boolean(projectId));
  useEffect(() => {
    setLoading(loading);
  }, [loading, setLoading]);

  const fetchFiles = useCallback(() => mutate(), [mutate]);
  return {
    ...operations,
    files,
    loading: isLoading,
    bucket: bucketInUse,
    defaultBucket,
    isBucketsLoading,
    bucketsResolved,
    canAccessBucket,
    path,
    /** The key of the cached listing, null while nothing is listed. */
    listingKey: key,
    fetchFiles,
    mutate,
  };
}

/**
 * The page filter text as a search over the whole bucket. The bucket is listed
 * once (again when the folder's listing changes or the window regains focus)
 * and every keystroke filters that list; an older listing never replaces a newer one.
 */
export function useStorageFilesWithSearch(location: StorageLocation) {
  const storage = useStorageFiles(location);
  const text = searchTextOf(usePageFilterText());
  const { bucket, canAccessBucket, listingKey, files, listFilesRecursively } = storage;
  const { config } = useStorageConnection();
  const { projectId } = useFirebaseClients();
  const corpusKey = text !== "" && config && projectId && bucket && canAccessBucket ? `storage-search/${projectId}/${bucket}` : null;
  const { data: corpus, mutate: relist } = useSWR(
    corpusKey,
    () =>
      listFilesRecursively("").catch((error: unknown) => {
        appLog.error("Failed to fetch files recursively:", error);
        return NO_FILES;
      }),
    { revalidateOnFocus: true, revalidateOnReconnect: true },
  );

  // A changed listing of the same folder may mean changed objects: list the bucket again.
  const seen = useRef<{ key: string | null; files: StorageFile[] }>({ key: listingKey, files });
  useEffect(() => {
    const before = seen.current;
    seen.current = { key: listingKey, files };
    if (corpusKey && before.key === listingKey && before.files !== files) void relist();
  }, [listingKey, files, corpusKey, relist]);

  const shown = useMemo(() => filterStorageFiles(files, corpus ?? NO_FILES, text), [files, corpus, text]);
  return { ...storage, files: shown, searchText: text, isSearching: text !== "" && corpusKey !== null && corpus === undefined };
}

export function useExpandedFolders(bucket: string): string[] {
  const connection = useAtomValue(currentConnectionAtom);
  const all = useAtomValue(storageExpandedFoldersByBucketAtom);
  return connection ? (all[bucketScopedKey(connection.connectionId, bucket)] ?? NO_BUCKETS) : NO_BUCKETS;
}

export function useSetExpandedFolders(): (bucket: string, folders: string[]) => void {
  const connection = useAtomValue(currentConnectionAtom);
  const set = useSetAtom(storageExpandedFoldersByBucketAtom);
  return useCallback(
    (bucket, folders) => {
      if (connection) set((all) => ({ ...all, [bucketScopedKey(connection.connectionId, bucket)]: folders }));
    },
    [connection, set],
  );
}
