// A small page around the document editor (and the query bar of a collection): the real connection layer, cache, write atoms and
// undo against the emulator, with the document kept in the cache by a snapshot listener as the
// data page will keep it. Bundled by the editor test with esbuild.
import { collection, doc, onSnapshot } from "firebase/firestore";
import { createRoot } from "react-dom/client";
import { MemoryRouter, useLocation } from "react-router";
import { makeEmulatorConnection, saveConnection, setCurrentConnectionId } from "../../../web/connections/connections";
import { setEmulatorConfig } from "../../../web/connections/emulator-config-store";
import { firebaseClientsAtom } from "../../../web/connections/firebase-clients";
import { Providers } from "../../../web/foundation/Providers";
import { appStore } from "../../../web/foundation/storage/appStore";
import { GlobalContextMenu } from "../../../web/ui/widgets/context-menu";
import { firestoreDataAtom } from "../../../web/firestore/cache/cache-atoms";
import { getDocumentData, putCollectionNode, setDocumentData } from "../../../web/firestore/cache/tree-logic";
import { DocumentEditor } from "../../../web/firestore/editor/DocumentEditor";
import { CollectionQueryBar } from "../../../web/firestore/query-builder/QueryBuilder";
import { DeleteFirestoreDialog } from "../../../web/firestore/delete/FirestoreDialogs";
import { useLocalCollectionQuery } from "../../../web/firestore/query/local-query-hook";
import { flashChangedFieldsAtom, setShownDocumentAtom } from "../../../web/firestore/loading/change-flash";
import { toWireValue } from "../../../web/firestore/values/wire-logic";
import { undoRedoDocumentEditAtom } from "../../../web/firestore/writes/edit-atoms";
import { loadFirebaseSdk } from "../../../web/connections/firebase-sdk";

// The ids the document list would show under the stored query of a collection.
function QueryResult({ collectionPath }: { collectionPath: string[] }) {
  const result = useLocalCollectionQuery(collectionPath);
  return <output data-testid="query-result">{JSON.stringify(result.idsInRange(0, result.count))}</output>;
}

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

declare global {
  interface Window {
    tarnelEditor: Record<string, (...args: never[]) => unknown>;
  }
}

let documentPath: string[] = [];

window.tarnelEditor = {
  open({ projectId, ui, firestore, path, accessMode = "readwrite", view = "editor", paths = [], isCollection = false }: { projectId: string; ui: { host: string; port: number }; firestore: { host: string; port: number }; path: string; accessMode?: "readwrite" | "readonly"; view?: "editor" | "query" | "delete"; paths?: string[]; isCollection?: boolean }) {
    const connection = makeEmulatorConnection(projectId, ui, accessMode);
    saveConnection(connection);
    setEmulatorConfig(connection.connectionId, { firestore });
    setCurrentConnectionId(connection.connectionId);
    documentPath = path.split("/");
    if (view === "query") return openQueryBar(connection.connectionId, documentPath);
    if (view === "delete") {
      createRoot(document.getElementById("root")!).render(
        <Providers>
          <DeleteFirestoreDialog isOpen onClose={() => (document.getElementById("status")!.textContent = "closed")} paths={paths.map((p) => p.split("/"))} isCollection={isCollection} />
        </Providers>,
      );
      return true;
    }
    const client = appStore.get(firebaseClientsAtom).getAdminFirestore!("(default)");
    appStore.set(setShownDocumentAtom, documentPath);
    let loaded = false;
    onSnapshot(doc(client, path), (snapshot) => {
      const after = snapshot.exists() ? (toWireValue(snapshot.data()) as Record<string, unknown>) : null;
      const before = getDocumentData(appStore.get(firestoreDataAtom), documentPath);
      appStore.set(firestoreDataAtom, (tree) => setDocumentData(tree, documentPath, after));
      if (loaded) appStore.set(flashChangedFieldsAtom, { path: documentPath, before, after });
      loaded = true;
    });
    createRoot(document.getElementById("root")!).render(
      <Providers>
        <MemoryRouter initialEntries={[`/firestore/(default)/data/${path}`]}>
          <GlobalContextMenu />
          <DocumentEditor path={documentPath} />
          <Where />
        </MemoryRouter>
      </Providers>,
    );
    return true;
  },
  storedFilters() {
    return JSON.parse(localStorage.getItem("tarnel:firestoreCollectionFilters") ?? "null");
  },
  cached() {
    return getDocumentData(appStore.get(firestoreDataAtom), documentPath);
  },
  async undo() {
    return appStore.set(undoRedoDocumentEditAtom, { path: documentPath, direction: "undo" });
  },
};
// The query bar over a collection read once into the cache, as the emulator's mirror holds it.
function openQueryBar(_connectionId: string, collectionPath: string[]) {
  const client = appStore.get(firebaseClientsAtom).getAdminFirestore!("(default)");
  onSnapshot(collection(client, collectionPath.join("/")), (snapshot) => {
    const documents = Object.fromEntries(snapshot.docs.map((d) => [d.id, { data: toWireValue(d.data()) as Record<string, unknown>, subCollections: {} }]));
    appStore.set(firestoreDataAtom, (tree) => putCollectionNode(tree, collectionPath, documents));
  });
  createRoot(document.getElementById("root")!).render(
    <Providers>
      <CollectionQueryBar collectionPath={collectionPath} />
      <QueryResult collectionPath={collectionPath} />
    </Providers>,
  );
  return true;
}

// The application loads the SDK once a connection is current; these calls need it from the start.
await loadFirebaseSdk();
document.getElementById("status")!.textContent = "ready";
