// The entry sheet takes the widget kit's component styles one by one; a kit
// component the interface uses without its stylesheet renders unstyled.
// @vitest-environment node
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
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

describe("the entry sheet", () => {
  it("finds a component's sheet and its parts' sheets", () => {
    const source = 'import { Button, cn, ListBox, type Key, TextArea as Area } from "@heroui/react";\n<ListBox.Item /> <ListBox.Root />';
    expect(kitSheetsOf(source).sort()).toEqual(["button", "list-box", "list-box-item", "textarea"]);
  });

  it("imports the styles of every kit component the interface uses", () => {
    const sheet = readFileSync(join(WEB_ROOT, "index.css"), "utf8");
    const missing = webSourceFiles()
      .filter((file) => !/\.test\.tsx?$/.test(file))
      .flatMap((file) =>
        kitSheetsOf(readFileSync(file, "utf8"))
          .filter((name) => !sheet.includes(`@import "@heroui/styles/components/${name}.css"`))
          .map((name) => `${webPath(file)} uses ${name}: add @import "@heroui/styles/components/${name}.css" to web/index.css`),
      );
    expect(missing).toEqual([]);
  });
});
