import { useAtomValue, useSetAtom } from "jotai";
import { useMemo } from "react";
import { currentConnectionAtom } from "../connections/connections";
import { firebaseClientsAtom } from "../connections/firebase-clients";
import { useTranslator } from "../foundation/i18n";
import type { CommandSourceContext, CommandSourceResult } from "../shell/command-menu/environment";
import {
  commandActions,
  currentDatabaseOf,
  firestoreCollectionItems,
  firestoreDocumentItem,
  firestoreDocumentPaths,
  firestorePathJumpItem,
} from "../shell/command-menu/items";
import { addDocumentRequestAtom, firestoreDataCacheAtom, selectedDatabaseIdAtom } from "./cache/cache-atoms";
import { EMPTY_TREE } from "./cache/tree-logic";

// The collections and documents of the database the active tab shows (else the
// selected one), a jump to a typed path, and the add-document action.
export function useFirestoreCommandSource({ isOpen, query, environment }: CommandSourceContext): CommandSourceResult {
  const t = useTranslator();
  const selected = useAtomValue(selectedDatabaseIdAtom);
  const cache = useAtomValue(firestoreDataCacheAtom);
  const connection = useAtomValue(currentConnectionAtom);
  const clients = useAtomValue(firebaseClientsAtom);
  const requestAddDocument = useSetAtom(addDocumentRequestAtom);
  const databaseId = currentDatabaseOf(environment.activeTabPath, selected);
  const tree = cache[`${environment.connectionId}:${databaseId}`] ?? EMPTY_TREE;
  const searching = isOpen && query.trim() !== "";

  const collections = useMemo(() => firestoreCollectionItems(Object.keys(tree), databaseId), [tree, databaseId]);
  // Every cached document is offered only while the user searches.
  const documents = useMemo(
    () => (searching ? firestoreDocumentPaths(tree).map((segments) => firestoreDocumentItem(segments, databaseId)) : []),
    [searching, tree, databaseId],
  );
  const hasFirestore = Boolean(clients.firestore);
  const isReadWrite = connection?.accessMode === "readwrite";
  const actions = useMemo(
    () =>
      commandActions({
        labels: { addUser: "", addDocument: t("commandMenu.actions.addDocument"), uploadFile: "", newFolder: "" },
        canAdministerAuth: false,
        isReadWrite,
        hasFirestore,
        hasStorage: false,
        activeTabPath: environment.activeTabPath,
        databaseId,
        storageBucket: "",
        storageFolder: [],
        requestAddDocument: ({ path }) => requestAddDocument({ path }),
      }),
    [t, isReadWrite, hasFirestore, environment.activeTabPath, databaseId, requestAddDocument],
  );
  return {
    firestoreCollections: hasFirestore ? collections : [],
    firestoreDocuments: hasFirestore ? documents : [],
    firestorePathJump: hasFirestore ? firestorePathJumpItem(query, databaseId) : null,
    actions,
  };
}
