import { useAtomValue } from "jotai";
import { Navigate } from "react-router";
import { useFirebaseClients } from "../../connections/firebase-clients";
import { useTranslator } from "../../foundation/i18n";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { useStorageBuckets } from "../hooks";
import { storageRedirectTarget } from "../storage-routes";
import { lastBucketAtom } from "../storage-state";

/** "/storage": on to the last bucket, else the project's default bucket, else the first one listed. */
export function StorageIndexRedirect() {
  const t = useTranslator();
  const { buckets, bucketsResolved, isBucketsLoading } = useStorageBuckets();
  const lastBucket = useAtomValue(lastBucketAtom);
  const { projectId } = useFirebaseClients();
  if (!bucketsResolved || isBucketsLoading) return null;
  if (buckets.length === 0) {
    return (
      <PageContainer className="items-center justify-center p-8 text-sm text-muted" data-testid="storage-no-buckets">
        {t("storage.noBuckets")}
      </PageContainer>
    );
  }
  const target = storageRedirectTarget(buckets, null, { lastBucket, projectId: projectId ?? null });
  return target ? <Navigate to={target} replace /> : null;
}
