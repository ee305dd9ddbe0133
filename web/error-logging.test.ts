// @vitest-environment node
// The page's warnings and errors go through the application log (appLog), so
// that they reach tarnel.log and a bug report's excerpt, not the webview's
// console alone.
import { readFileSync } from "node:fs";
import { expect, it } from "vitest";
import { webPath, webSourceFiles } from "./foundation/testing/source-files";

// The log itself writes the console; an error boundary's catch reaches the log
// through the window root's error callbacks.
const ALLOWED = new Set(["foundation/logging.ts", "shell/bug-report/AppErrorBoundary.tsx"]);
const CONSOLE_FAILURE = /\bconsole\.(?:error|warn)\s*\(/;
const isTestCode = (path: string) => /\.test\.tsx?$/.test(path) || path.startsWith("foundation/testing/") || path === "test-setup.ts";

it("no source file writes a warning or an error to the console alone", () => {
  const offenders = webSourceFiles()
    .filter((file) => {
      const path = webPath(file);
      return !isTestCode(path) && !ALLOWED.has(path) && CONSOLE_FAILURE.test(readFileSync(file, "utf8"));
    })
    .map((file) => `web/${webPath(file)} calls console.error or console.warn; use appLog from web/foundation/logging.ts`);
  expect(offenders).toEqual([]);
});
