import { useAtomValue, useSetAtom } from "jotai";
import { useEffect, useState } from "react";
import { useIsActiveTab } from "../../ui/widgets/tab-scope";
import { addDocumentRequestAtom } from "../cache/cache-atoms";
import { CreateDocumentDrawer } from "./CreateDocumentDrawer";

/**
 * Opens the create drawer for a collection that something outside the data
 * page asked for (the command menu's add-document action). Only the active
 * tab takes the request, and clears it.
 */
export function AddDocumentRequestHost() {
  const request = useAtomValue(addDocumentRequestAtom);
  const setRequest = useSetAtom(addDocumentRequestAtom);
  const isActive = useIsActiveTab();
  const [collectionPath, setCollectionPath] = useState<string[]>([]);
  const [isOpen, setIsOpen] = useState(false);
  useEffect(() => {
    if (!request || !isActive) return;
    setCollectionPath([...request.path]);
    setIsOpen(true);
    setRequest(null);
  }, [request, isActive, setRequest]);
  return <CreateDocumentDrawer isOpen={isOpen} onClose={() => setIsOpen(false)} collectionPath={collectionPath} />;
}
