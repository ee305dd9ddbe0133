import { bootstrap, installFocusScrollPatch, STARTUP_MARKS } from "./foundation/startup";
import { runNativeStoreMigrations, runStorageMigrations } from "./foundation/storage/migrations";
import "./index.css";
import { appLog } from "./foundation/logging";
import { wireSubsystems } from "./wiring";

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

void bootstrap({
  migrated,
  // A failed store.json migration must not keep the window from rendering.
  runNativeStoreMigrations: () =>
    runNativeStoreMigrations().catch((error: unknown) => appLog.error("Failed to migrate store.json:", error)),
  loadErrorBoundary: async () => (await import("./shell/bug-report/AppErrorBoundary")).AppErrorBoundary,
  // Loaded side by side; the subsystems fill the shell's places in this order.
  loadApp: async () => {
    const [, app] = await Promise.all([wireSubsystems(), import("./shell/App")]);
    return app.App;
  },
  loadProviders: async () => (await import("./foundation/Providers")).Providers,
});
