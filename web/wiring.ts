// Each subsystem fills its places in the shell, in the order of the floors;
// the modules load side by side. The entry runs this before the first render;
// when a connection is current at start-up its clients' SDK and the stored
// Firestore cache's module load alongside.
export async function wireSubsystems(): Promise<void> {
  const [shell, connections, journal, storage, functions, auth, firestore, requests] = await Promise.all([
    import("./shell/shell-wiring"),
    import("./connections/shell-wiring").then(async (connections) => {
      await connections.loadSdkForCurrentConnection();
      return connections;
    }),
    import("./journal/shell-wiring"),
    import("./storage/shell-wiring"),
    import("./functions/shell-wiring"),
    import("./auth/shell-wiring"),
    import("./firestore/shell-wiring").then(async (firestore) => {
      await firestore.loadCacheForCurrentConnection();
      return firestore;
    }),
    import("./requests/shell-wiring"),
  ]);
  shell.wireShellModules();
  connections.wireConnectionsIntoShell();
  journal.wireJournalIntoShell();
  storage.wireStorageIntoShell();
  functions.wireFunctionsIntoShell();
  auth.wireAuthIntoShell();
  firestore.wireFirestoreIntoShell();
  requests.wireRequestsIntoShell();
}
