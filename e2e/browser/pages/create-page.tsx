// A small page around the Firestore actions that start from the data page: the create drawer
// (opened by an add-document request, as the command menu sends one, or with a duplicate source or
// a new collection's name), the delete dialog and the query bar of a collection. The real
// connection layer, cache, write services and usage events run against the emulator; the
// journal's file writer is the test's seam. Bundled by the create test with esbuild.
import { collection, onSnapshot } from "firebase/firestore";
import { useState } from "react";
import { createRoot } from "react-dom/client";
import { MemoryRouter, useLocation } from "react-router";
import { makeEmulatorConnection, saveConnection, setCurrentConnectionId } from "../../../web/connections/connections";
import { setEmulatorConfig } from "../../../web/connections/emulator-config-store";
import { firebaseClientsAtom } from "../../../web/connections/firebase-clients";
import { loadFirebaseSdk } from "../../../web/connections/firebase-sdk";
import { Providers } from "../../../web/foundation/Providers";
import { appStore } from "../../../web/foundation/storage/appStore";
import { overrideEndpoints } from "../../../web/shell/endpoints";
import { GlobalContextMenu } from "../../../web/ui/widgets/context-menu";
import { addDocumentRequestAtom, firestoreDataAtom } from "../../../web/firestore/cache/cache-atoms";
import { putCollectionNode } from "../../../web/firestore/cache/tree-logic";
import { AddDocumentRequestHost } from "../../../web/firestore/create/AddDocumentRequestHost";
import { CreateDocumentDrawer } from "../../../web/firestore/create/CreateDocumentDrawer";
import { DeleteFirestoreDialog } from "../../../web/firestore/delete/FirestoreDialogs";
import { CollectionQueryBar } from "../../../web/firestore/query-builder/QueryBuilder";
import { useLocalCollectionQuery } from "../../../web/firestore/query/local-query-hook";
import { toWireValue } from "../../../web/firestore/values/wire-logic";

const status = (text: string) => (document.getElementById("status")!.textContent = text);

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function QueryResult({ collectionPath }: { collectionPath: string[] }) {
  const result = useLocalCollectionQuery(collectionPath);
  return <output data-testid="query-result">{JSON.stringify(result.idsInRange(0, result.count))}</output>;
}

// The drawer with given inputs, closed once for good.
function OwnDrawer(props: { collectionPath: string[]; newCollectionName?: string; duplicateFromPath?: string[] }) {
  const [isOpen, setIsOpen] = useState(true);
  return (
    <CreateDocumentDrawer
      {...props}
      isOpen={isOpen}
      onClose={() => {
        setIsOpen(false);
        status("closed");
      }}
    />
  );
}

// Keeps a collection in the cache as the emulator's mirror would; settles once it is first read.
function mirror(collectionPath: string[]): Promise<void> {
  const client = appStore.get(firebaseClientsAtom).getAdminFirestore!("(default)");
  return new Promise((resolve) => {
    onSnapshot(collection(client, collectionPath.join("/")), (snapshot) => {
      const documents = Object.fromEntries(snapshot.docs.map((d) => [d.id, { data: toWireValue(d.data()) as Record<string, unknown>, subCollections: {} }]));
      appStore.set(firestoreDataAtom, (tree) => putCollectionNode(tree, collectionPath, documents));
      resolve();
    });
  });
}

declare global {
  interface Window {
    tarnelCreate: Record<string, (...args: never[]) => unknown>;
  }
}

interface OpenOptions {
  projectId: string;
  ui: { host: string; port: number };
  firestore: { host: string; port: number };
  accessMode?: "readwrite" | "readonly";
  view: "request" | "drawer" | "delete" | "query";
  route?: string;
  collectionPath?: string[];
  newCollectionName?: string;
  duplicateFromPath?: string[];
  mirrored?: string[];
  paths?: string[];
  isCollection?: boolean;
}

window.tarnelCreate = {
  async open(options: OpenOptions) {
    const { projectId, ui, firestore, accessMode = "readwrite", view, route = "/firestore/(default)/data" } = options;
    const connection = makeEmulatorConnection(projectId, ui, accessMode);
    saveConnection(connection);
    setEmulatorConfig(connection.connectionId, { firestore });
    setCurrentConnectionId(connection.connectionId);
    // Usage events go to this page's own origin, where the test reads them.
    overrideEndpoints({ analyticsHost: window.location.origin, analyticsProjectKey: "test-key" });
    if (options.mirrored) await mirror(options.mirrored);
    let content;
    if (view === "request") content = <AddDocumentRequestHost />;
    else if (view === "drawer")
      content = <OwnDrawer collectionPath={options.collectionPath ?? []} newCollectionName={options.newCollectionName} duplicateFromPath={options.duplicateFromPath} />;
    else if (view === "delete")
      content = <DeleteFirestoreDialog isOpen onClose={() => status("closed")} paths={(options.paths ?? []).map((p) => p.split("/"))} isCollection={options.isCollection} />;
    else
      content = (
        <>
          <CollectionQueryBar collectionPath={options.mirrored ?? []} />
          <QueryResult collectionPath={options.mirrored ?? []} />
        </>
      );
    createRoot(document.getElementById("root")!).render(
      <Providers>
        <MemoryRouter initialEntries={[route]}>
          <GlobalContextMenu />
          {content}
          <Where />
        </MemoryRouter>
      </Providers>,
    );
    return true;
  },
  requestAddDocument(path: string[]) {
    appStore.set(addDocumentRequestAtom, { path });
  },
  pendingRequest() {
    return appStore.get(addDocumentRequestAtom);
  },
};

// The application loads the SDK once a connection is current; these calls need it from the start.
await loadFirebaseSdk();
status("ready");
