import { useAtomValue, useStore } from "jotai";
import { useCallback } from "react";
import type { FirestoreBadgeCounts } from "../shell/slots";
import { usePendingIndexCount } from "./indexes/index-history";
import { currentRequestsAtom, markRequestsSeenAtom, unseenFailedRequestCountAtom } from "./stream/request-atoms";

export function useFirestoreBadgeCounts(): FirestoreBadgeCounts {
  return { unseenFailedRequests: useAtomValue(unseenFailedRequestCountAtom), pendingIndexes: usePendingIndexCount() };
}

export function useWindowBadgeCount(): number {
  const counts = useFirestoreBadgeCounts();
  return counts.unseenFailedRequests + counts.pendingIndexes;
}

// Turning the badge off counts the denials so far as seen; errors stay unseen.
export function useMarkDeniedRequestsSeen(): () => void {
  const store = useStore();
  return useCallback(() => {
    const denied = store.get(currentRequestsAtom).filter((record) => record.outcome === "deny");
    store.set(markRequestsSeenAtom, denied.map((record) => record.requestId));
  }, [store]);
}
