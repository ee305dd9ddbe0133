// Bundled into a test page: the Firestore browser's write services, edit atoms and loaders on their
// own, against the emulator through the web SDK and REST. Two seams only: the journal's file
// writer keeps entries in the page (the plain browser has no journal files), and the clients of
// the current connection are set by the test (so a live connection can point at the emulator).
import { createStore } from "jotai";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection, makeLiveConnection } from "../../web/connections/connections";
import { firebaseClientsAtom } from "../../web/connections/firebase-clients";
import { createEmulatorFirestore, disposeFirestoreClients } from "../../web/connections/firestore-clients";
import { firestoreDataAtom, livePaginationAtom, missingDocumentsAtom } from "../../web/firestore/cache/cache-atoms";
import { getDocumentData, getCollectionNode } from "../../web/firestore/cache/tree-logic";
import { fieldChangeHighlightAtom } from "../../web/firestore/loading/change-flash";
import {
  firestoreLoadErrorAtom,
  firestoreLoadedAtom,
  loadFirestoreAtom,
  loadLivePathAtom,
  loadMoreDocumentsAtom,
  runLiveQueryAtom,
  stopFirestoreListenersAtom,
  watchLiveDocumentAtom,
} from "../../web/firestore/loading/load-atoms";
import { undoRedoDocumentEditAtom, updateDocumentAtom } from "../../web/firestore/writes/edit-atoms";
import { deleteFirestorePath, writeFirestoreDocument } from "../../web/firestore/writes/write-services";
import { FIELD_PATCH_MISSING } from "../../web/firestore/values/wire-logic";
import { loadFirebaseSdk } from "../../web/connections/firebase-sdk";

const store = createStore();
let connection = null;
let client = null;

const outcome = async (run) => {
  try {
    return { value: (await run()) ?? null, error: null };
  } catch (error) {
    return { value: null, error: error.message, name: error.name };
  }
};
// FIELD_PATCH_MISSING cannot cross page.evaluate: the test writes it as {$missing: true}.
const fromTest = (value) => (value && typeof value === "object" && value.$missing ? FIELD_PATCH_MISSING : value);

window.tarnelData = {
  connect({ projectId, host, port, kind = "emu", databaseId = "(default)" }) {
    store.set(stopFirestoreListenersAtom);
    disposeFirestoreClients();
    connection =
      kind === "live" ? makeLiveConnection(projectId, "tester@example.com", "readwrite") : makeEmulatorConnection(projectId, { host, port: 4000 });
    store.set(connectionsAtom, [connection]);
    store.set(currentConnectionIdAtom, connection.connectionId);
    client = createEmulatorFirestore({ connectionId: connection.connectionId, projectId, host, port, databaseId });
    store.set(firebaseClientsAtom, { projectId, firestore: client, getAdminFirestore: () => client });
    return connection.connectionId;
  },
  setReadOnly() {
    connection = { ...connection, accessMode: "readonly" };
    store.set(connectionsAtom, [connection]);
  },
  update: (request) =>
    outcome(() =>
      store.set(updateDocumentAtom, {
        ...request,
        value: fromTest(request.value),
        patches: request.patches?.map((op) => ({ ...op, before: fromTest(op.before), after: fromTest(op.after) })),
      }),
    ),
  undo: (path) => outcome(() => store.set(undoRedoDocumentEditAtom, { path, direction: "undo" })),
  redo: (path) => outcome(() => store.set(undoRedoDocumentEditAtom, { path, direction: "redo" })),
  create: (path, data) => outcome(() => writeFirestoreDocument(connection, client, { databaseId: "(default)", path, data, op: "create" })),
  deletePath: (path, isCollection) => outcome(() => deleteFirestorePath(connection, client, { databaseId: "(default)", path, isCollection })),
  journal: () => window.tarnelJournal,
  clearJournal() {
    window.tarnelJournal.length = 0;
  },
  cached: (path) => getDocumentData(store.get(firestoreDataAtom), path),
  cachedIds: (path) => Object.keys(getCollectionNode(store.get(firestoreDataAtom), path) ?? {}).sort(),
  tree: () => store.get(firestoreDataAtom),
  setTree: (tree) => store.set(firestoreDataAtom, tree),
  load: () => outcome(() => store.set(loadFirestoreAtom)),
  loadState: () => ({ loaded: store.get(firestoreLoadedAtom), error: store.get(firestoreLoadErrorAtom) }),
  loadPath: (segments) => outcome(() => store.set(loadLivePathAtom, segments)),
  loadMore: (path) => outcome(() => store.set(loadMoreDocumentsAtom, path)),
  runQuery: (collectionPath, queryState) => outcome(() => store.set(runLiveQueryAtom, { collectionPath, queryState })),
  pagination(path) {
    const key = `${connection.connectionId}:(default)`;
    return store.get(livePaginationAtom)[key]?.[path.join("/")] ?? null;
  },
  missing(path) {
    const key = `${connection.connectionId}:(default)`;
    return store.get(missingDocumentsAtom)[key]?.[path.join("/")] === true;
  },
  watch: (path) => store.set(watchLiveDocumentAtom, path),
  highlight: () => store.get(fieldChangeHighlightAtom),
  stop: () => store.set(stopFirestoreListenersAtom),
};
// The application loads the SDK once a connection is current; these calls need it from the start.
await loadFirebaseSdk();
document.getElementById("status").textContent = "ready";
