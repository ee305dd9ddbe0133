// Runs in Chromium against a Firestore emulator: the floor (a plain REST runQuery read of every
// document in pages), the application's mirror of the same data, the mirror kept live while the
// page writes, and the loading approach of collection reads plus collection-group listeners.
import { collection, collectionGroup, doc, getDocs, onSnapshot, setDoc, type Unsubscribe } from "firebase/firestore";
import { createStore } from "jotai";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../../../web/connections/connections";
import { firebaseClientsAtom } from "../../../../web/connections/firebase-clients";
import { createEmulatorFirestore, disposeFirestoreClients, firestoreClientMeta } from "../../../../web/connections/firestore-clients";
import { mirroredDocumentCountAtom, firestoreLoadErrorAtom, loadFirestoreAtom, stopFirestoreListenersAtom, watchLiveDocumentAtom } from "../../../../web/firestore/loading/load-atoms";
import { mirrorDatabase, MIRROR_PAGE_SIZE } from "../../../../web/firestore/loading/mirror";
import { listCollectionIds } from "../../../../web/firestore/rest/firestore-rest";

const store = createStore();
let client: ReturnType<typeof createEmulatorFirestore> | null = null;
let projectId = "";
let base = "";

function connect(target: { projectId: string; host: string; port: number }) {
  projectId = target.projectId;
  base = `http://${target.host}:${target.port}/v1/projects/${projectId}/databases/(default)/documents`;
  const connection = makeEmulatorConnection(projectId, { host: "127.0.0.1", port: 4000 });
  store.set(connectionsAtom, [connection]);
  store.set(currentConnectionIdAtom, connection.connectionId);
  client = createEmulatorFirestore({ connectionId: connection.connectionId, projectId, host: target.host, port: target.port, databaseId: "(default)" });
  store.set(firebaseClientsAtom as never, { projectId, firestore: client, getAdminFirestore: () => client });
}

/** Every document by pages of runQuery over every collection, parsed and nothing more. */
async function floor(pageSize = MIRROR_PAGE_SIZE) {
  const started = performance.now();
  let count = 0;
  let afterName: string | undefined;
  for (;;) {
    const structuredQuery: Record<string, unknown> = { from: [{ allDescendants: true }], orderBy: [{ field: { fieldPath: "__name__" }, direction: "ASCENDING" }], limit: pageSize };
    if (afterName) structuredQuery.startAt = { values: [{ referenceValue: afterName }], before: false };
    const response = await fetch(`${base}:runQuery`, { method: "POST", headers: { Authorization: "Bearer owner", "Content-Type": "application/json" }, body: JSON.stringify({ structuredQuery }) });
    const page = ((await response.json()) as { document?: { name: string } }[]).filter((entry) => entry.document);
    count += page.length;
    if (page.length < pageSize) break;
    afterName = page[page.length - 1].document!.name;
  }
  return { ms: performance.now() - started, documents: count };
}

/** Every document in one runQuery, no pages. */
async function floorOneQuery() {
  const started = performance.now();
  const structuredQuery = { from: [{ allDescendants: true }] };
  const response = await fetch(`${base}:runQuery`, { method: "POST", headers: { Authorization: "Bearer owner", "Content-Type": "application/json" }, body: JSON.stringify({ structuredQuery }) });
  const documents = ((await response.json()) as { document?: unknown }[]).filter((entry) => entry.document).length;
  return { ms: performance.now() - started, documents };
}

async function mirror() {
  const started = performance.now();
  const result = await mirrorDatabase(firestoreClientMeta(client!)!);
  return { ms: performance.now() - started, documents: result.documentCount };
}

/** The data page's load on an emulator, with the shown document followed. */
async function startLive(shown: string[]) {
  const started = performance.now();
  await store.set(loadFirestoreAtom);
  store.set(watchLiveDocumentAtom, shown);
  const count = Object.values(store.get(mirroredDocumentCountAtom))[0] ?? 0;
  return { ms: performance.now() - started, documents: count, error: store.get(firestoreLoadErrorAtom) };
}

async function sdkWrite(path: string, value: number) {
  const started = performance.now();
  await setDoc(doc(client!, path), { value, at: Date.now() });
  return performance.now() - started;
}

function stop() {
  store.set(stopFirestoreListenersAtom);
  for (const unsubscribe of listeners.splice(0)) unsubscribe();
  disposeFirestoreClients();
}

// ---- collection reads and collection-group listeners ------------------------------------

const listeners: Unsubscribe[] = [];

async function readTree(path: string[]): Promise<number> {
  const snapshot = await getDocs(collection(client!, path[0], ...path.slice(1)));
  let count = snapshot.size;
  for (const document of snapshot.docs) {
    const ids = await listCollectionIds(client!, [...path, document.id]);
    for (const id of ids) count += await readTree([...path, document.id, id]);
  }
  return count;
}

async function collectionReads(timeoutMs: number) {
  const started = performance.now();
  let documents = 0;
  let timedOut = false;
  const ids = await listCollectionIds(client!);
  const work = (async () => {
    for (const id of ids) documents += await readTree([id]);
  })();
  await Promise.race([work, new Promise((resolve) => setTimeout(() => resolve((timedOut = true)), timeoutMs))]);
  for (const id of ids) listeners.push(onSnapshot(collectionGroup(client!, id), () => undefined, () => undefined));
  return { ms: performance.now() - started, documents, timedOut };
}

Object.assign(window, { bench: { connect, floor, floorOneQuery, mirror, startLive, sdkWrite, stop, collectionReads } });
document.getElementById("status")!.textContent = "ready";
