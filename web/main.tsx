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
  loadApp: async () => {
    (await import("./shell/shell-wiring")).wireShellModules();
    (await import("./connections/shell-wiring")).wireConnectionsIntoShell();
    (await import("./journal/shell-wiring")).wireJournalIntoShell();
    (await import("./storage/shell-wiring")).wireStorageIntoShell();
    (await import("./functions/shell-wiring")).wireFunctionsIntoShell();
    (await import("./auth/shell-wiring")).wireAuthIntoShell();
    (await import("./firestore/shell-wiring")).wireFirestoreIntoShell();
    (await import("./requests/shell-wiring")).wireRequestsIntoShell();
    return (await import("./shell/App")).App;
  },
  loadProviders: async () => (await import("./foundation/Providers")).Providers,
});
