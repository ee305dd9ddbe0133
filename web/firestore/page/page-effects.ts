// What the data page keeps in step with its route: the selected database, the
// loads and listeners, the remembered path and its one-time restore, the
// path's reads, the shown document and the refresh when the window regains focus.
import { useAtomValue, useSetAtom, useStore } from "jotai";
import { useEffect, useRef } from "react";
import { useNavigate } from "react-router";
import { currentConnectionAtom, isEmulatorConnection, isLiveConnection } from "../../connections/connections";
import { firebaseClientsAtom } from "../../connections/firebase-clients";
import { firestoreDataRoute } from "../../shell/routes/route-paths";
import {
  addConnectedDatabaseAtom,
  connectedDatabasesAtom,
  currentPathByDatabaseAtom,
  selectedDatabaseIdAtom,
} from "../cache/cache-atoms";
import {
  firestoreLoadedAtom,
  loadFirestoreAtom,
  loadLivePathAtom,
  refreshRootCollectionsAtom,
  refreshSubcollectionsAtom,
  selfHealCollectionAtom,
  selfHealDocumentAtom,
  stopFirestoreListenersAtom,
  watchLiveDocumentAtom,
} from "../loading/load-atoms";
import { documentPathsAlong } from "./pane-list";

type StoredPaths = Record<string, string>;
const splitStored = (text: string | undefined) => (text ?? "").split("/").filter((part) => part !== "");

/** The route's database joins the connected ones and becomes the selected one. */
export function useRouteDatabase(databaseId: string): void {
  const connection = useAtomValue(currentConnectionAtom);
  const connected = useAtomValue(connectedDatabasesAtom);
  const selected = useAtomValue(selectedDatabaseIdAtom);
  const addConnected = useSetAtom(addConnectedDatabaseAtom);
  const select = useSetAtom(selectedDatabaseIdAtom);
  useEffect(() => {
    if (!connection) return;
    if (!connected.includes(databaseId)) addConnected(databaseId);
    if (selected !== databaseId) select(databaseId);
  }, [connection?.connectionId, databaseId, connected, selected, addConnected, select]);
}

/** Loads the selected database once the client exists; stops every listener when the page goes. */
export function useDatabaseLoad(databaseId: string): void {
  const connection = useAtomValue(currentConnectionAtom);
  const clients = useAtomValue(firebaseClientsAtom);
  const selected = useAtomValue(selectedDatabaseIdAtom);
  const load = useSetAtom(loadFirestoreAtom);
  const stop = useSetAtom(stopFirestoreListenersAtom);
  const client = clients.firestore ?? null;
  useEffect(() => {
    if (!client || !connection) return;
    if (isEmulatorConnection(connection)) stop();
    void load();
  }, [client, connection?.connectionId, databaseId, selected, load, stop]);
  useEffect(() => () => stop(), [stop]);
}

/**
 * Remembers the route's path per database; restores the remembered one the
 * first time a database shows with no path; follows a connection change to
 * that connection's remembered path.
 */
export function useRememberedPath(databaseId: string, path: readonly string[]): void {
  const navigate = useNavigate();
  const connection = useAtomValue(currentConnectionAtom);
  const stored = useAtomValue(currentPathByDatabaseAtom) as StoredPaths;
  const setStored = useSetAtom(currentPathByDatabaseAtom);
  const connectionId = connection?.connectionId ?? null;
  const joined = path.join("/");
  const restored = useRef(new Set<string>());
  const previousConnection = useRef(connectionId);

  useEffect(() => {
    if (connectionId === null || joined === "") return;
    const key = `${connectionId}:${databaseId}`;
    if (stored[key] !== joined) setStored((previous: StoredPaths) => ({ ...previous, [key]: joined }));
  }, [connectionId, databaseId, joined]);

  useEffect(() => {
    const before = previousConnection.current;
    previousConnection.current = connectionId;
    if (connectionId === null) return;
    const key = `${connectionId}:${databaseId}`;
    if (before !== null && before !== connectionId) {
      restored.current.add(databaseId);
      navigate(firestoreDataRoute(databaseId, splitStored(stored[key])), { replace: true });
      return;
    }
    if (restored.current.has(databaseId)) return;
    restored.current.add(databaseId);
    const remembered = splitStored(stored[key]);
    if (joined === "" && remembered.length > 0) navigate(firestoreDataRoute(databaseId, remembered), { replace: true });
    // Runs when the database or the connection changes, not on every path.
  }, [connectionId, databaseId]);
}

/** Whether a path is remembered for the database of the current connection. */
export function useHasRememberedPath(databaseId: string): boolean {
  const connection = useAtomValue(currentConnectionAtom);
  const stored = useAtomValue(currentPathByDatabaseAtom) as StoredPaths;
  return connection !== null && splitStored(stored[`${connection.connectionId}:${databaseId}`]).length > 0;
}

/** Reads what the path needs, step by step, abandoning the run when the path changes. */
export function usePathLoading(path: readonly string[]): void {
  const loaded = useAtomValue(firestoreLoadedAtom);
  const live = isLiveConnection(useAtomValue(currentConnectionAtom));
  const loadLivePath = useSetAtom(loadLivePathAtom);
  const healCollection = useSetAtom(selfHealCollectionAtom);
  const healDocument = useSetAtom(selfHealDocumentAtom);
  const refreshSubcollections = useSetAtom(refreshSubcollectionsAtom);
  const watchDocument = useSetAtom(watchLiveDocumentAtom);
  const joined = path.join("/");
  const connectionId = useAtomValue(currentConnectionAtom)?.connectionId ?? null;

  useEffect(() => {
    if (!loaded || joined === "") return;
    const segments = joined.split("/");
    let cancelled = false;
    void (async () => {
      if (live) await loadLivePath(segments);
      if (cancelled) return;
      // On an emulator the mirror holds every collection and its scans keep it in step; reading a
      // whole collection again on each visit would cost the emulator a scan of the database per page.
      if (segments.length % 2 === 1) {
        if (live) await healCollection(segments);
      } else await healDocument(segments);
      for (const documentPath of documentPathsAlong(segments)) {
        if (cancelled) return;
        await refreshSubcollections(documentPath);
      }
    })();
    return () => {
      cancelled = true;
    };
  }, [loaded, joined, live]);

  useEffect(() => {
    const segments = joined === "" ? [] : joined.split("/");
    watchDocument(loaded && segments.length >= 2 && segments.length % 2 === 0 ? segments : null);
  }, [joined, connectionId, loaded, watchDocument]);
}

/** When the window regains focus or becomes visible: the root collections and those along the path read again, one run at a time. */
export function useFocusRefresh(path: readonly string[]): void {
  const loaded = useAtomValue(firestoreLoadedAtom);
  const store = useStore();
  const latestPath = useRef(path);
  latestPath.current = path;
  useEffect(() => {
    if (!loaded) return;
    let running = false;
    let gone = false;
    const refresh = async () => {
      if (running || document.visibilityState !== "visible" || !document.hasFocus()) return;
      running = true;
      try {
        await store.set(refreshRootCollectionsAtom);
        for (const documentPath of documentPathsAlong(latestPath.current)) {
          if (gone) return;
          await store.set(refreshSubcollectionsAtom, documentPath);
        }
      } finally {
        running = false;
      }
    };
    const onEvent = () => void refresh();
    window.addEventListener("focus", onEvent);
    document.addEventListener("visibilitychange", onEvent);
    return () => {
      gone = true;
      window.removeEventListener("focus", onEvent);
      document.removeEventListener("visibilitychange", onEvent);
    };
  }, [loaded, store]);
}
