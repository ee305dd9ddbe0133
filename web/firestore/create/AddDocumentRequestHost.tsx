import { useAtomValue, useSetAtom, useStore } from "jotai";
import { lazy, Suspense, useEffect, useState } from "react";
import { useIsActiveTab } from "../../ui/widgets/tab-scope";
import { addDocumentRequestAtom } from "../cache/cache-atoms";

// The drawer and its editor load with the first request; it stays mounted after.
const CreateDocumentDrawer = lazy(async () => ({ default: (await import("./CreateDocumentDrawer")).CreateDocumentDrawer }));

/**
 * Opens the create drawer for a collection that something outside the data
 * page asked for (the command menu's add-document action) while no page
 * takes the request. The section's page renders before this host, so its
 * effects run first: once it has cleared the request the store says so.
 * Only the active tab takes a request.
 */
export function AddDocumentRequestHost() {
  const store = useStore();
  const request = useAtomValue(addDocumentRequestAtom);
  const setRequest = useSetAtom(addDocumentRequestAtom);
  const isActive = useIsActiveTab();
  const [collectionPath, setCollectionPath] = useState<string[]>([]);
  const [isOpen, setIsOpen] = useState(false);
  const [wasOpened, setWasOpened] = useState(false);
  useEffect(() => {
    const pending = store.get(addDocumentRequestAtom);
    if (!pending || !isActive) return;
    setCollectionPath([...pending.path]);
    setIsOpen(true);
    setWasOpened(true);
    setRequest(null);
  }, [store, request, isActive, setRequest]);
  if (!wasOpened) return null;
  return (
    <Suspense fallback={null}>
      <CreateDocumentDrawer isOpen={isOpen} onClose={() => setIsOpen(false)} collectionPath={collectionPath} />
    </Suspense>
  );
}
