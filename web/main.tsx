import { bootstrap, installFocusScrollPatch } from "./foundation/startup";
import { runNativeStoreMigrations, runStorageMigrations } from "./foundation/storage/migrations";
import "./index.css";
import { appLog } from "./foundation/logging";

// Stored state is brought to the current layout before any module that
// declares a persisted atom is evaluated; those come in through the loaders.
let migrated = false;
try {
  migrated = runStorageMigrations();
} catch (error) {
  appLog.error("Failed to migrate stored state:", error);
}

installFocusScrollPatch();

void bootstrap({
  migrated,
  // A failed store.json migration must not keep the window from rendering.
  runNativeStoreMigrations: () =>
    runNativeStoreMigrations().catch((error: unknown) => appLog.error("Failed to migrate store.json:", error)),
  loadErrorBoundary: async () => (await import("./shell/bug-report/AppErrorBoundary")).AppErrorBoundary,
  // Loaded side by side; the subsystems fill the shell's places in this order.
  loadApp: async () => {
    const [shell, connections, journal, storage, functions, auth, firestore, requests, app] = await Promise.all([
      import("./shell/shell-wiring"),
      import("./connections/shell-wiring"),
      import("./journal/shell-wiring"),
      import("./storage/shell-wiring"),
      import("./functions/shell-wiring"),
      import("./auth/shell-wiring"),
      import("./firestore/shell-wiring"),
      import("./requests/shell-wiring"),
      import("./shell/App"),
    ]);
    shell.wireShellModules();
    connections.wireConnectionsIntoShell();
    journal.wireJournalIntoShell();
    storage.wireStorageIntoShell();
    functions.wireFunctionsIntoShell();
    auth.wireAuthIntoShell();
    firestore.wireFirestoreIntoShell();
    requests.wireRequestsIntoShell();
    return app.App;
  },
  loadProviders: async () => (await import("./foundation/Providers")).Providers,
});
