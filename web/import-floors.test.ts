// @vitest-environment node
// Every source file's imports, tests included, against the floors of the web
// interface:
//
//   foundation <- ui <- shell <- connections <- journal <- features
//
// A file may import from its own floor and the floors below it, never above.
// The features (firestore, requests, auth, storage, functions) stand side by
// side on the top floor; one feature may import from another only that
// feature's `index.ts`, the file that holds what it exports on purpose (as
// web/journal/index.ts does for the journal).
// The entry files at the top of web/ wire everything and may import anything;
// the locale texts are data on the ground floor. Paths outside web/ (the
// package file) and packages are not floors.
import { readFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { parseSync } from "vite";
import { describe, expect, it } from "vitest";
import { webPath, webSourceFiles } from "./foundation/testing/source-files";

const FLOORS: Record<string, number> = { foundation: 0, locales: 0, ui: 1, shell: 2, connections: 3, journal: 4 };
const FEATURES = new Set(["firestore", "requests", "auth", "storage", "functions"]);
const FEATURE_FLOOR = 5;
const PUBLIC_FILE = "index";
const RULE = "the floors run foundation <- ui <- shell <- connections <- journal <- features";

type Place = { kind: "entry" } | { kind: "outside" } | { kind: "folder"; folder: string; rest: string[] };

// Where a path of web/ (relative to it, "/"-separated) stands.
function placeOf(path: string): Place {
  if (path.startsWith("../")) return { kind: "outside" };
  const [folder, ...rest] = path.split("/");
  return rest.length === 0 ? { kind: "entry" } : { kind: "folder", folder, rest };
}

function floorOf(folder: string): number | undefined {
  return FEATURES.has(folder) ? FEATURE_FLOOR : FLOORS[folder];
}

function withoutExtension(name: string): string {
  return name.replace(/\.(tsx?|jsx?)$/, "");
}

/** Why an import of `to` from `from` (both relative to web/) breaks the layout; null when it does not. */
function importViolation(from: string, to: string): string | null {
  const source = placeOf(from);
  const target = placeOf(to);
  if (source.kind !== "folder" || target.kind !== "folder") {
    if (source.kind === "folder" && target.kind === "entry") return `web/${from} imports the entry file web/${to}; nothing imports the entry`;
    return null;
  }
  const sourceFloor = floorOf(source.folder);
  if (sourceFloor === undefined) return `web/${source.folder}/ stands on no floor; ${RULE}`;
  const targetFloor = floorOf(target.folder);
  if (targetFloor === undefined) return `web/${from} imports web/${to}, and web/${target.folder}/ stands on no floor; ${RULE}`;
  if (source.folder === target.folder) return null;
  if (targetFloor > sourceFloor) {
    return `web/${from} imports web/${to}: ${source.folder} may not import ${target.folder}; ${RULE}`;
  }
  if (FEATURES.has(source.folder) && FEATURES.has(target.folder)) {
    const isPublic = target.rest.length === 1 && withoutExtension(target.rest[0]) === PUBLIC_FILE;
    if (!isPublic) {
      return `web/${from} imports web/${to}: a feature may import from another feature only its ${PUBLIC_FILE}.ts (web/${target.folder}/${PUBLIC_FILE}.ts)`;
    }
  }
  return null;
}

// Module mocks name a module as much as an import does.
const MOCKED_MODULE = /\bvi\.(?:mock|doMock|unmock|importActual|importMock)\(\s*(["'])([^"'\n]+)\1/g;

/** The module specifiers of one file: static and dynamic imports, re-exports and module mocks. */
function importedSpecifiers(fileName: string, code: string): string[] {
  const { module, errors } = parseSync(fileName, code, { lang: fileName.endsWith(".tsx") ? "tsx" : "ts" });
  if (errors.length > 0) throw new Error(`${fileName} does not parse: ${errors[0].message}`);
  const specifiers = module.staticImports.map((entry) => entry.moduleRequest.value);
  for (const entry of module.staticExports.flatMap((exported) => exported.entries)) {
    if (entry.moduleRequest) specifiers.push(entry.moduleRequest.value);
  }
  for (const entry of module.dynamicImports) {
    const text = code.slice(entry.moduleRequest.start, entry.moduleRequest.end);
    // A computed specifier cannot be checked here; only plain strings are.
    if (/^(["'`])[^"'`$]*\1$/.test(text)) specifiers.push(text.slice(1, -1));
  }
  for (const match of code.matchAll(MOCKED_MODULE)) specifiers.push(match[2]);
  return specifiers;
}

describe("imports follow the floors", () => {
  it.each([
    ["ui/widgets/toolbar.tsx", "foundation/i18n.ts", null],
    ["shell/layout/MainLayout.tsx", "ui/widgets/toolbar.tsx", null],
    ["auth/page.tsx", "journal/journal.ts", null],
    ["auth/page.tsx", "storage/index.ts", null],
    ["auth/page.tsx", "auth/users/list.ts", null],
    ["foundation/app.ts", "../package.json", null],
    ["main.tsx", "firestore/shell-wiring.tsx", null],
    ["ui/widgets/toolbar.tsx", "shell/sidebar/CountBadge.tsx", "ui may not import shell"],
    ["foundation/logging.ts", "ui/helpers/console-urls.ts", "foundation may not import ui"],
    ["journal/journal.ts", "firestore/index.ts", "journal may not import firestore"],
    ["connections/connections.ts", "journal/journal.ts", "connections may not import journal"],
    ["auth/page.tsx", "storage/browser/list.ts", "only its index.ts (web/storage/index.ts)"],
    ["shell/App.tsx", "main.tsx", "nothing imports the entry"],
    ["widgets/x.ts", "foundation/i18n.ts", "web/widgets/ stands on no floor"],
  ])("%s -> %s", (from, to, expected) => {
    const violation = importViolation(from, to);
    if (expected === null) expect(violation).toBeNull();
    else expect(violation).toContain(expected);
  });

  it("reads static, dynamic, re-exported and mocked modules, type imports included", () => {
    const code = [
      'import type { A } from "./a";',
      'import "./b.css";',
      'export * from "./c";',
      'export { d } from "./d";',
      "const View = () => <div>import x from \"./not-an-import\"</div>;",
      'const e = await import("./e");',
      "const f = await import(`./computed/${e}`);",
      'vi.mock("./g", () => ({}));',
    ].join("\n");
    expect(importedSpecifiers("probe.tsx", code).sort()).toEqual(["./a", "./b.css", "./c", "./d", "./e", "./g"]);
  });

  it("every source file of web/ keeps to them", () => {
    const files = webSourceFiles();
    expect(files.length).toBeGreaterThan(100);
    const violations: string[] = [];
    for (const file of files) {
      const from = webPath(file);
      for (const specifier of importedSpecifiers(file, readFileSync(file, "utf8"))) {
        if (!specifier.startsWith(".")) continue;
        const violation = importViolation(from, webPath(resolve(dirname(file), specifier)));
        if (violation) violations.push(violation);
      }
    }
    expect(violations).toEqual([]);
  });
});
