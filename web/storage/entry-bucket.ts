import { useAtomValue } from "jotai";
import { useFirebaseClients } from "../connections/firebase-clients";
import { chooseBucket, defaultBucketName } from "./storage-routes";
import { lastBucketAtom, storageBucketsAtom } from "./storage-state";

/** The bucket the sidebar's Storage entry opens: the tab's own, else the last one used, else the default. */
export function useStorageEntryBucket(preferred: string | null): string {
  const buckets = useAtomValue(storageBucketsAtom);
  const lastBucket = useAtomValue(lastBucketAtom);
  const { projectId } = useFirebaseClients();
  const fallback = defaultBucketName(projectId);
  if (preferred) return preferred;
  return chooseBucket(buckets, lastBucket, fallback) || lastBucket || fallback;
}
