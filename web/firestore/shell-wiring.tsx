import { useAtomValue } from "jotai";
import { currentConnectionAtom } from "../connections/connections";
import { registerCommandSource } from "../shell/command-menu/environment";
import { fillShellSlots, lazyPage } from "../shell/slots";
import { selectedDatabaseIdAtom } from "./cache/database-selection";
import { releaseFirestoreClientsOnLeave } from "./loading/release";
import { appStore } from "../foundation/storage/appStore";
import { parseFirestoreRoute } from "../shell/routes/route-paths";
import { activeTabOf, pathWithoutQuery } from "../shell/tabs/tab-state";
import { getWorkspaceTabState } from "../shell/tabs/tab-store";

function useSelectedDatabaseIdSlot(): string | null {
  return useAtomValue(selectedDatabaseIdAtom);
}

const section = () => import("./routes/FirestoreSection");
const firestoreLayout = lazyPage(async () => (await section()).FirestoreLayout);
const firestoreData = lazyPage(async () => (await import("./page/FirestoreDataPage")).FirestoreDataPage);

export function wireFirestoreIntoShell(): void {
  fillShellSlots({
    useSelectedDatabaseId: useSelectedDatabaseIdSlot,
    pages: {
      firestoreIndexRedirect: lazyPage(async () => (await section()).FirestoreIndexRedirect),
      firestoreLayout,
      firestoreDatabaseRedirect: lazyPage(async () => (await section()).FirestoreDatabaseRedirect),
      firestoreData,
    },
  });
  registerCommandSource(async () => (await import("./command-source")).useFirestoreCommandSource);
  releaseFirestoreClientsOnLeave(appStore);
}

/**
 * A window that starts on a connection has the stored cache's module in before its first render.
 * One that starts on the data page fetches that page beside it, so the page mounts with the
 * window's first renders and the stored cache, when it arrives, only fills it.
 */
export async function loadCacheForCurrentConnection(): Promise<void> {
  if (!appStore.get(currentConnectionAtom)) return;
  if (parseFirestoreRoute(pathWithoutQuery(activeTabOf(getWorkspaceTabState()).path)).section === "data") {
    firestoreLayout.preload();
    firestoreData.preload();
  }
  await import("./cache/cache-atoms");
}
