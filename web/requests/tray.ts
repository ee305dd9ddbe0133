import { useEffect } from "react";
import { isDesktopShell } from "../foundation/desktop";
import { invoke, listen } from "../foundation/native";
import { useShowMenuBarIcon } from "../foundation/settings";
import { firestoreIndexesRoute, firestoreRequestsRoute } from "../shell/routes/route-paths";
import { TRAY_OPEN_FIRESTORE_INDEXES, TRAY_OPEN_FIRESTORE_REQUESTS } from "../shell/sidebar/nav-events";
import { shellSlots } from "../shell/slots";
import { navigateActiveTab } from "../shell/tabs/tab-store";
import { useFirestoreBadgeCounts } from "./counts";

/** Puts the two counts on the tray's menu and tooltip; a count of 0 is sent as none. */
export async function updateTrayFirestoreCounts(pendingIndexes: number, unseenFailedRequests: number): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await invoke("update_tray_firestore_counts", {
      indexCount: pendingIndexes === 0 ? null : pendingIndexes,
      requestCount: unseenFailedRequests === 0 ? null : unseenFailedRequests,
    });
  } catch (error) {
    console.debug("Failed to update tray Firestore counts:", error);
  }
}

/** Sends the counts at mount and on every change; a tray icon just switched on gets them too. */
export function TrayCountsEffect(): null {
  const { pendingIndexes, unseenFailedRequests } = useFirestoreBadgeCounts();
  const showMenuBarIcon = useShowMenuBarIcon();
  useEffect(() => {
    void updateTrayFirestoreCounts(pendingIndexes, unseenFailedRequests);
  }, [pendingIndexes, unseenFailedRequests, showMenuBarIcon]);
  return null;
}

// The tray's Firestore items move this window's active tab to a section of the
// selected database, when the connection has Firestore.
function useFirestoreTrayItem(event: string, route: (databaseId: string | null) => string): void {
  const { hasFirestore } = shellSlots.useConnectionState();
  const databaseId = shellSlots.useSelectedDatabaseId();
  useEffect(() => {
    if (!isDesktopShell() || !hasFirestore) return;
    return listen(event, () => navigateActiveTab(route(databaseId)));
  }, [event, route, hasFirestore, databaseId]);
}

export function RequestsTrayListener(): null {
  useFirestoreTrayItem(TRAY_OPEN_FIRESTORE_REQUESTS, firestoreRequestsRoute);
  return null;
}

export function IndexesTrayListener(): null {
  useFirestoreTrayItem(TRAY_OPEN_FIRESTORE_INDEXES, firestoreIndexesRoute);
  return null;
}
