// The emulator keeps serving a client's listeners after the page that made
// them stopped caring, and every one of them slows each write. So: on a
// switch of connection the previous connection's clients are closed, and when
// the window goes, every client is.
import { currentConnectionAtom } from "../../connections/connections";
import { disposeFirestoreClients } from "../../connections/firestore-clients";
import type { appStore } from "../../foundation/storage/appStore";
import { stopFirestoreListenersAtom } from "./load-atoms";

type Store = typeof appStore;

/** Installs the release; answers a function that removes it. */
export function releaseFirestoreClientsOnLeave(store: Store, target: Pick<Window, "addEventListener" | "removeEventListener"> = window): () => void {
  let previous = store.get(currentConnectionAtom)?.connectionId ?? null;
  const unsubscribe = store.sub(currentConnectionAtom, () => {
    const current = store.get(currentConnectionAtom)?.connectionId ?? null;
    if (current === previous) return;
    store.set(stopFirestoreListenersAtom);
    if (previous !== null) disposeFirestoreClients(previous);
    previous = current;
  });
  const onPageHide = () => {
    store.set(stopFirestoreListenersAtom);
    disposeFirestoreClients();
  };
  target.addEventListener("pagehide", onPageHide);
  return () => {
    unsubscribe();
    target.removeEventListener("pagehide", onPageHide);
  };
}
