import { bootstrap, installFocusScrollPatch, STARTUP_MARKS } from "./foundation/startup";
import { runNativeStoreMigrations, runStorageMigrations } from "./foundation/storage/migrations";
import "./index.css";
import { appLog } from "./foundation/logging";

performance.mark(STARTUP_MARKS.entry);

// Stored state is brought to the current layout before any module that
// declares a persisted atom is evaluated; those come in through the loaders.
let migrated = false;
try {
  migrated = runStorageMigrations();
} catch (error) {
  appLog.error("Failed to migrate stored state:", error);
}

installFocusScrollPatch();

const loadFirstScreen = () => import("./first-screen");

void bootstrap({
  migrated,
  // A failed store.json migration must not keep the window from rendering.
  runNativeStoreMigrations: () =>
    runNativeStoreMigrations().catch((error: unknown) => appLog.error("Failed to migrate store.json:", error)),
  loadErrorBoundary: async () => (await loadFirstScreen()).AppErrorBoundary,
  loadApp: async () => {
    const firstScreen = await loadFirstScreen();
    await firstScreen.wireSubsystems();
    return firstScreen.App;
  },
  loadProviders: async () => (await loadFirstScreen()).Providers,
  loadDictionary: async () => (await loadFirstScreen()).loadChosenDictionary(),
});
