import { useAtomValue } from "jotai";
import { currentConnectionAtom } from "../connections/connections";
import { registerCommandSource } from "../shell/command-menu/environment";
import { fillShellSlots, lazyPage } from "../shell/slots";
import { selectedDatabaseIdAtom } from "./cache/database-selection";
import { releaseFirestoreClientsOnLeave } from "./loading/release";
import { appStore } from "../foundation/storage/appStore";

function useSelectedDatabaseIdSlot(): string | null {
  return useAtomValue(selectedDatabaseIdAtom);
}

const section = () => import("./routes/FirestoreSection");

export function wireFirestoreIntoShell(): void {
  fillShellSlots({
    useSelectedDatabaseId: useSelectedDatabaseIdSlot,
    pages: {
      firestoreIndexRedirect: lazyPage(async () => (await section()).FirestoreIndexRedirect),
      firestoreLayout: lazyPage(async () => (await section()).FirestoreLayout),
      firestoreDatabaseRedirect: lazyPage(async () => (await section()).FirestoreDatabaseRedirect),
      firestoreData: lazyPage(async () => (await import("./page/FirestoreDataPage")).FirestoreDataPage),
    },
  });
  registerCommandSource(async () => (await import("./command-source")).useFirestoreCommandSource);
  releaseFirestoreClientsOnLeave(appStore);
}

/** A window that starts on a connection has the stored cache's module in before its first render. */
export async function loadCacheForCurrentConnection(): Promise<void> {
  if (appStore.get(currentConnectionAtom)) await import("./cache/cache-atoms");
}
