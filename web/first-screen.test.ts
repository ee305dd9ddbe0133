// @vitest-environment node
// What the window loads before its first frame: the entry's static imports and
// what the start-up files load while the shell renders, each followed through
// its own static imports. The packages and files below are large and the
// first screen shows nothing of theirs; they load with the pages, menus and
// connections that use them. A failure names the chain of files that reaches one.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { parseSync } from "vite";
import { describe, expect, it } from "vitest";
import { WEB_ROOT, webPath } from "./foundation/testing/source-files";

// The schema library's chained form carries every schema kind and its JSON Schema output; stored
// state is read with its tree-shakable form.
const KEPT_OUT = /^(firebase|@firebase\/|@codemirror\/|codemirror|@lezer\/|motion|cmdk|@radix-ui\/|zod$)/;
// The features' caches, queries and clients, the command menu's items and the data table.
const KEPT_OUT_FILES = new Set([
  "firestore/cache/cache-atoms.ts",
  "firestore/loading/load-atoms.ts",
  "firestore/query/query-logic.ts",
  "auth/users-state.ts",
  "storage/storage-client.ts",
  "shell/command-menu/items.ts",
  "shell/bug-report/BugReportDialog.tsx",
  "ui/widgets/data-table/DataTable.tsx",
  // Its field kit brings the combo box and list box along.
  "ui/widgets/inputs.tsx",
  // The styles of the kit's components the first screen does not show.
  "ui/kit-styles.css",
  // The toast region's kit: it loads once the first frame is painted.
  "foundation/toast-region.tsx",
]);
// The widget kit's menus, popovers and lists bring most of the accessibility
// library's collection and overlay code; the first screen draws their triggers
// plainly and loads them when the user first reaches for one.
const KEPT_OUT_KIT_PARTS = new Set(["Dropdown", "Menu", "Popover", "ListBox", "Select", "ComboBox"]);
// The entry, and the files whose dynamic imports run before the first render.
const ENTRY = "main.tsx";
const START_UP = ["main.tsx", "foundation/startup.tsx"];

function parsed(file: string) {
  const code = readFileSync(file, "utf8");
  const { module } = parseSync(file, code, { lang: file.endsWith(".tsx") ? "tsx" : "ts" });
  return { code, module };
}

/** Static imports that bring code (not those of types alone), the widget kit's parts among them, and the plain dynamic ones. */
function importsOf(file: string): { values: string[]; kitParts: string[]; dynamic: string[] } {
  const { code, module } = parsed(file);
  const values = module.staticImports
    .filter((entry) => entry.entries.length === 0 || entry.entries.some((name) => !name.isType))
    .map((entry) => entry.moduleRequest.value);
  const kitParts = module.staticImports
    .filter((entry) => entry.moduleRequest.value === "@heroui/react")
    .flatMap((entry) => entry.entries.filter((name) => !name.isType).map((name) => name.importName.name ?? ""));
  for (const exported of module.staticExports.flatMap((entry) => entry.entries)) {
    if (exported.moduleRequest && !exported.isType) values.push(exported.moduleRequest.value);
  }
  const dynamic = module.dynamicImports
    .map((entry) => code.slice(entry.moduleRequest.start, entry.moduleRequest.end))
    .filter((text) => /^(["'])[^"']*\1$/.test(text))
    .map((text) => text.slice(1, -1));
  return { values, kitParts, dynamic };
}

function sourceFile(from: string, specifier: string): string | null {
  const base = resolve(dirname(from), specifier);
  return [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts")].find((path) => /\.tsx?$/.test(path) && existsSync(path)) ?? null;
}

/** Each package of KEPT_OUT, kit part of KEPT_OUT_KIT_PARTS and file of KEPT_OUT_FILES that the first screen reaches, with the chain of files that reaches it. */
function keptOutReached(): string[] {
  const startUp = START_UP.map((name) => join(WEB_ROOT, name));
  const roots = [join(WEB_ROOT, ENTRY), ...startUp.flatMap((file) => importsOf(file).dynamic.map((spec) => sourceFile(file, spec)))];
  const via = new Map<string, string | null>();
  const queue: string[] = [];
  for (const root of roots) {
    if (root && !via.has(root)) {
      via.set(root, null);
      queue.push(root);
    }
  }
  const chain = (file: string) => {
    const files = [];
    for (let at: string | null | undefined = file; at; at = via.get(at)) files.unshift(webPath(at));
    return files.join(" -> ");
  };
  const found: string[] = [];
  while (queue.length > 0) {
    const file = queue.shift()!;
    const { values, kitParts } = importsOf(file);
    for (const part of kitParts.filter((name) => KEPT_OUT_KIT_PARTS.has(name))) found.push(`${chain(file)} -> @heroui/react ${part}`);
    for (const specifier of values) {
      if (KEPT_OUT.test(specifier)) found.push(`${chain(file)} -> ${specifier}`);
      if (!specifier.startsWith(".")) continue;
      const next = sourceFile(file, specifier);
      const target = next ?? resolve(dirname(file), specifier);
      if (KEPT_OUT_FILES.has(webPath(target))) found.push(`${chain(file)} -> ${webPath(target)}`);
      if (next && !via.has(next)) {
        via.set(next, file);
        queue.push(next);
      }
    }
  }
  return found;
}

describe("the first screen", () => {
  it("reaches none of the large packages it does not show", () => {
    expect(keptOutReached()).toEqual([]);
  });
});
