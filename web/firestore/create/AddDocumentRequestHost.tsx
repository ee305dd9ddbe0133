import { useAtomValue, useSetAtom, useStore } from "jotai";
import { useEffect, useState } from "react";
import { useIsActiveTab } from "../../ui/widgets/tab-scope";
import { addDocumentRequestAtom } from "../cache/cache-atoms";
import { CreateDocumentDrawer } from "./CreateDocumentDrawer";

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
  useEffect(() => {
    const pending = store.get(addDocumentRequestAtom);
    if (!pending || !isActive) return;
    setCollectionPath([...pending.path]);
    setIsOpen(true);
    setRequest(null);
  }, [store, request, isActive, setRequest]);
  return <CreateDocumentDrawer isOpen={isOpen} onClose={() => setIsOpen(false)} collectionPath={collectionPath} />;
}
