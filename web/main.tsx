import { bootstrap, installFocusScrollPatch, STARTUP_MARKS } from "./foundation/startup";
import { runNativeStoreMigrations, runStorageMigrations } from "./foundation/storage/migrations";
import "./index.css";
import { appLog } from "./foundation/logging";

performance.mark(STARTUP_MARKS.entry);

// The first screen's modules are asked for first, so that they are fetched and
// parsed while this script migrates stored state and starts the window. A
// module is evaluated only after the script that imports it has finished, so
// every module that declares a persisted atom still sees the migrated layout.
const firstScreen = import("./first-screen");

// Stored state is brought to the current layout before any module that
// declares a persisted atom is evaluated; those come in through the loaders.
let migrated = false;
try {
  migrated = runStorageMigrations();
} catch (error) {
  appLog.error("Failed to migrate stored state:", error);
}

installFocusScrollPatch();

const loadFirstScreen = () => firstScreen;

void bootstrap({
  migrated,
  // A failed store.json migration must not keep the window from rendering.
  runNativeStoreMigrations: () =>
    runNativeStoreMigrations().catch((error: unknown) => appLog.error("Failed to migrate store.json:", error)),
  loadErrorBoundary: async () => (await loadFirstScreen()).AppErrorBoundary,
  loadApp: async () => {
    const modules = await loadFirstScreen();
    await modules.wireSubsystems();
    return modules.App;
  },
  loadProviders: async () => (await loadFirstScreen()).Providers,
  loadDictionary: async () => (await loadFirstScreen()).loadChosenDictionary(),
});
