import { fillShellSlots, lazyPage } from "../shell/slots";
import { useFirestoreBadgeCounts, useMarkDeniedRequestsSeen, useWindowBadgeCount } from "./counts";
import { IndexUsageWatcher } from "./indexes/IndexUsageWatcher";
import { MissingIndexNotifier } from "./notifier";
import { FirestoreRequestStream } from "./stream/request-atoms";
import { IndexesTrayListener, RequestsTrayListener, TrayCountsEffect } from "./tray";

export function wireRequestsIntoShell(): void {
  fillShellSlots({
    pages: {
      firestoreRequests: lazyPage(async () => (await import("./panel/FirestoreRequestsPage")).FirestoreRequestsPage),
      firestoreIndexes: lazyPage(async () => (await import("./indexes/FirestoreIndexesPanel")).FirestoreIndexesPanel),
    },
    windowEffects: [FirestoreRequestStream, TrayCountsEffect, MissingIndexNotifier],
    connectedEffects: [IndexUsageWatcher, IndexesTrayListener, RequestsTrayListener],
    useFirestoreBadgeCounts,
    useWindowBadgeCount,
    useMarkDeniedRequestsSeen,
  });
}
