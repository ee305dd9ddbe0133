import { fillShellSlots, lazyPage } from "../shell/slots";
import { useFirestoreBadgeCounts, useMarkDeniedRequestsSeen, useWindowBadgeCount } from "./counts";
import { FirestoreRequestStream } from "./stream/request-atoms";
import { IndexesTrayListener, RequestsTrayListener, TrayCountsEffect } from "./tray";

export function wireRequestsIntoShell(): void {
  fillShellSlots({
    pages: {
      firestoreRequests: lazyPage(async () => (await import("./panel/FirestoreRequestsPage")).FirestoreRequestsPage),
    },
    windowEffects: [FirestoreRequestStream, TrayCountsEffect],
    connectedEffects: [IndexesTrayListener, RequestsTrayListener],
    useFirestoreBadgeCounts,
    useWindowBadgeCount,
    useMarkDeniedRequestsSeen,
  });
}
