// Desktop tests that restart the application on the data it kept: hooks for their suite and launches.
import { rmSync } from "node:fs";
import { after, before } from "node:test";
import { startSuite } from "../../harness/index.mjs";
import { keptFolders, launchApp } from "./app.mjs";

/**
 * An emulator suite and the application on folders of the test's own, kept across launches: the
 * suite and the first launch start before the tests, and all of it ends after them. `app` and
 * `suite` are read from the returned object, since a restart replaces them.
 */
export function suiteAndAppOnKeptFolders(prefix) {
  const kept = { suite: undefined, app: undefined, ...keptFolders(prefix) };
  before(async () => {
    kept.suite = await startSuite();
    kept.app = await launchApp({ env: kept.env });
  });
  after(async () => {
    await kept.app?.close();
    await kept.suite?.stop();
    rmSync(kept.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  });
  /** Quits the application, stops the suite and starts the application again on the same folders. */
  kept.restartWithSuiteStopped = async () => {
    await kept.app.close();
    kept.app = undefined;
    await kept.suite.stop();
    kept.suite = undefined;
    kept.app = await launchApp({ env: kept.env });
  };
  return kept;
}
