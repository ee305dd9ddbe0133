// The widget kit's component styles are taken one by one, the first screen's in
// the entry sheet and the rest in a sheet that loads with the files using them;
// a kit component the interface uses without its stylesheet renders unstyled.
// @vitest-environment node
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { describe, expect, it } from "vitest";
import { WEB_ROOT, webPath, webSourceFiles } from "./foundation/testing/source-files";

const KIT_STYLES = join(WEB_ROOT, "..", "node_modules", "@heroui", "styles", "dist", "components");
// Components whose stylesheet is named otherwise than their kebab-cased name.
const SHEET_NAMES: Record<string, string> = { TextArea: "textarea", TextField: "textfield" };

const kebab = (name: string) => SHEET_NAMES[name] ?? name.replace(/([a-z0-9])([A-Z])/g, "$1-$2").toLowerCase();

/** The kit stylesheets a source file needs: its imported components and the parts it uses of them. */
export function kitSheetsOf(source: string): string[] {
  const sheets = new Set<string>();
  for (const [, names] of source.matchAll(/import\s*\{([^}]*)\}\s*from\s*"@heroui\/react"/g)) {
    for (const raw of names.split(",")) {
      const name = raw.trim().replace(/^type\s+/, "").split(/\s+as\s+/)[0];
      if (!/^[A-Z]/.test(name) || raw.trim().startsWith("type ")) continue;
      sheets.add(kebab(name));
      for (const [, part] of source.matchAll(new RegExp(`\\b${name}\\.([A-Z]\\w*)`, "g"))) sheets.add(`${kebab(name)}-${kebab(part)}`);
    }
  }
  return [...sheets].filter((sheet) => existsSync(join(KIT_STYLES, `${sheet}.css`)));
}

const ENTRY_SHEET = join(WEB_ROOT, "index.css");
// The components the first screen does not show have their styles in a sheet of their own,
// which loads with the files that use them.
const LATER_SHEET = join(WEB_ROOT, "ui", "kit-styles.css");

const sheetImports = (sheet: string) =>
  new Set([...readFileSync(sheet, "utf8").matchAll(/@import "@heroui\/styles\/components\/([a-z-]+)\.css"/g)].map((match) => match[1]));

/** What is wrong with how `file` (whose source is `source`) gets the styles of the kit components it uses. */
export function kitStyleFaults(file: string, source: string, entry: Set<string>, later: Set<string>): string[] {
  const importsLater = [...source.matchAll(/^import\s+"([^"]+\.css)";/gm)].some(([, path]) => join(dirname(file), path) === LATER_SHEET);
  return kitSheetsOf(source).flatMap((name) => {
    if (entry.has(name)) return [];
    if (!later.has(name)) return [`${webPath(file)} uses ${name}: add @import "@heroui/styles/components/${name}.css" to web/ui/kit-styles.css`];
    return importsLater ? [] : [`${webPath(file)} uses ${name}, whose styles are in web/ui/kit-styles.css: import that sheet`];
  });
}

describe("the kit's component styles", () => {
  it("finds a component's sheet and its parts' sheets", () => {
    const source = 'import { Button, cn, ListBox, type Key, TextArea as Area } from "@heroui/react";\n<ListBox.Item /> <ListBox.Root />';
    expect(kitSheetsOf(source).sort()).toEqual(["button", "list-box", "list-box-item", "textarea"]);
  });

  it("asks a file for the later sheet when it uses a component of it, and for a sheet neither has", () => {
    const file = join(WEB_ROOT, "ui", "widgets", "probe.tsx");
    const entry = new Set(["button"]);
    const later = new Set(["modal"]);
    const uses = 'import { Button, Modal, Slider } from "@heroui/react";\n';
    expect(kitStyleFaults(file, uses, entry, later)).toEqual([
      "ui/widgets/probe.tsx uses modal, whose styles are in web/ui/kit-styles.css: import that sheet",
      'ui/widgets/probe.tsx uses slider: add @import "@heroui/styles/components/slider.css" to web/ui/kit-styles.css',
    ]);
    expect(kitStyleFaults(file, `${uses}import "../kit-styles.css";\n`, entry, new Set(["modal", "slider"]))).toEqual([]);
    expect(kitStyleFaults(file, `${uses}import "../other.css";\n`, entry, new Set(["modal", "slider"]))).toHaveLength(2);
  });

  it("gives every kit component the interface uses its styles, each component in one sheet", () => {
    const entry = sheetImports(ENTRY_SHEET);
    const later = sheetImports(LATER_SHEET);
    expect([...entry].filter((name) => later.has(name))).toEqual([]);
    const faults = webSourceFiles()
      .filter((file) => !/\.test\.tsx?$/.test(file))
      .flatMap((file) => kitStyleFaults(file, readFileSync(file, "utf8"), entry, later));
    expect(faults).toEqual([]);
  });
});
