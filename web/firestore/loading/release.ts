// The emulator keeps serving a client's listeners after the page that made
// them stopped caring, and every one of them slows each write. So: on a
// switch of connection the previous connection's clients are closed, and when
// the window goes, every client is. The listeners' module loads with the
// first page that listens and hands its stop in here; until then there is
// nothing to stop.
import type { WritableAtom } from "jotai";
import { currentConnectionAtom } from "../../connections/connections";
import { disposeFirestoreClients } from "../../connections/firestore-clients";
import type { appStore } from "../../foundation/storage/appStore";

type Store = typeof appStore;

let stopListenersAtom: WritableAtom<null, [], void> | null = null;

/** Called once by the listeners' module as it loads. */
export function setFirestoreListenersStop(stop: WritableAtom<null, [], void>): void {
  stopListenersAtom = stop;
}

function stopListeners(store: Store): void {
  if (stopListenersAtom) store.set(stopListenersAtom);
}

/** Installs the release; answers a function that removes it. */
export function releaseFirestoreClientsOnLeave(store: Store, target: Pick<Window, "addEventListener" | "removeEventListener"> = window): () => void {
  let previous = store.get(currentConnectionAtom)?.connectionId ?? null;
  const unsubscribe = store.sub(currentConnectionAtom, () => {
    const current = store.get(currentConnectionAtom)?.connectionId ?? null;
    if (current === previous) return;
    stopListeners(store);
    if (previous !== null) disposeFirestoreClients(previous);
    previous = current;
  });
  const onPageHide = () => {
    stopListeners(store);
    disposeFirestoreClients();
  };
  target.addEventListener("pagehide", onPageHide);
  return () => {
    unsubscribe();
    target.removeEventListener("pagehide", onPageHide);
  };
}
