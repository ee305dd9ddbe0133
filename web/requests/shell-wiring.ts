import { useAtomValue, useStore } from "jotai";
import { useCallback } from "react";
import { fillShellSlots, type FirestoreBadgeCounts } from "../shell/slots";
import { currentRequestsAtom, FirestoreRequestStream, markRequestsSeenAtom, unseenFailedRequestCountAtom } from "./stream/request-atoms";

function useFirestoreBadgeCounts(): FirestoreBadgeCounts {
  return { unseenFailedRequests: useAtomValue(unseenFailedRequestCountAtom), pendingIndexes: 0 };
}

function useWindowBadgeCount(): number {
  const counts = useFirestoreBadgeCounts();
  return counts.unseenFailedRequests + counts.pendingIndexes;
}

// Turning the badge off counts the denials so far as seen; errors stay unseen.
function useMarkDeniedRequestsSeen(): () => void {
  const store = useStore();
  return useCallback(() => {
    const denied = store.get(currentRequestsAtom).filter((record) => record.outcome === "deny");
    store.set(markRequestsSeenAtom, denied.map((record) => record.requestId));
  }, [store]);
}

export function wireRequestsIntoShell(): void {
  fillShellSlots({
    windowEffects: [FirestoreRequestStream],
    useFirestoreBadgeCounts,
    useWindowBadgeCount,
    useMarkDeniedRequestsSeen,
  });
}
