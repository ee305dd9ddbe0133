// What the Storage screens keep: persisted per connection and bucket, and in memory per window.
import { atom, useAtom, useAtomValue, useSetAtom } from "jotai";
import { currentConnectionAtom } from "../connections/connections";
import { atomWithLocalStorage } from "../foundation/storage/localStorageAtom";
import type { LocalStorageValue } from "../foundation/storage/schemas";
import type { StorageFile } from "./storage-file";

export const storageLastBucketByProjectAtom = atomWithLocalStorage("storageLastBucketByProject", {});
export const storageCurrentPathByBucketAtom = atomWithLocalStorage("storageCurrentPathByBucket", {});
export const storageExpandedFoldersByBucketAtom = atomWithLocalStorage("storageExpandedFoldersByBucket", {});
export const storageSortDescriptorAtom = atomWithLocalStorage("storageSortDescriptor", { column: "name", direction: "ascending" });

export type StorageSortDescriptor = LocalStorageValue<"storageSortDescriptor">;

/** The key of a per-bucket entry: the scope (the connection id), a colon and the bucket. */
export const bucketScopedKey = (scope: string, bucket: string) => `${scope}:${bucket}`;

/** The bucket list of the current connection as last fetched. */
export const storageBucketsAtom = atom<string[]>([]);

/** The current connection's last accessible bucket. */
export const lastBucketAtom = atom(
  (get) => {
    const connection = get(currentConnectionAtom);
    return connection ? (get(storageLastBucketByProjectAtom)[connection.connectionId] ?? null) : null;
  },
  (get, set, bucket: string | null) => {
    const connection = get(currentConnectionAtom);
    if (!connection) return;
    if (get(storageLastBucketByProjectAtom)[connection.connectionId] === bucket) return;
    set(storageLastBucketByProjectAtom, (all) => ({ ...all, [connection.connectionId]: bucket }));
  },
);

export const storageLoadingAtom = atom(false);

export interface StoragePageRequest {
  requestId: number;
}
/** Set by the command menu; the page opens its upload picker and clears it. */
export const storageUploadRequestAtom = atom<StoragePageRequest | null>(null);
/** Set by the command menu; the page opens its new-folder dialog and clears it. */
export const storageCreateFolderRequestAtom = atom<StoragePageRequest | null>(null);

/** The first page of a folder listing that is still being read, by listing key. */
export const storageFirstPagesAtom = atom<Record<string, StorageFile[]>>({});

export const useStorageBucketsValue = () => useAtomValue(storageBucketsAtom);
export const useSetStorageBuckets = () => useSetAtom(storageBucketsAtom);
export const useLastBucket = () => useAtomValue(lastBucketAtom);
export const useSetLastBucket = () => useSetAtom(lastBucketAtom);
export const useStorageLoading = () => useAtomValue(storageLoadingAtom);
export const useSetStorageLoading = () => useSetAtom(storageLoadingAtom);
export const useStorageUploadRequest = () => useAtom(storageUploadRequestAtom);
export const useSetStorageUploadRequest = () => useSetAtom(storageUploadRequestAtom);
export const useStorageCreateFolderRequest = () => useAtom(storageCreateFolderRequestAtom);
export const useSetStorageCreateFolderRequest = () => useSetAtom(storageCreateFolderRequestAtom);
export const useStorageCurrentPathByBucket = () => useAtomValue(storageCurrentPathByBucketAtom);
export const useSetStorageCurrentPathByBucket = () => useSetAtom(storageCurrentPathByBucketAtom);
export const useStorageSortDescriptor = () => useAtomValue(storageSortDescriptorAtom);
export const useSetStorageSortDescriptor = () => useSetAtom(storageSortDescriptorAtom);
