import * as auth from "./auth/shell-wiring";
import * as connections from "./connections/shell-wiring";
import * as firestore from "./firestore/shell-wiring";
import * as functions from "./functions/shell-wiring";
import * as journal from "./journal/shell-wiring";
import * as requests from "./requests/shell-wiring";
import * as shell from "./shell/shell-wiring";
import * as storage from "./storage/shell-wiring";

// Each subsystem fills its places in the shell, in the order of the floors.
// The entry runs this before the first render; when a connection is current at
// start-up its clients' SDK and the stored Firestore cache's module load first,
// side by side.
export async function wireSubsystems(): Promise<void> {
  await Promise.all([connections.loadSdkForCurrentConnection(), firestore.loadCacheForCurrentConnection()]);
  shell.wireShellModules();
  connections.wireConnectionsIntoShell();
  journal.wireJournalIntoShell();
  storage.wireStorageIntoShell();
  functions.wireFunctionsIntoShell();
  auth.wireAuthIntoShell();
  firestore.wireFirestoreIntoShell();
  requests.wireRequestsIntoShell();
}
