// @vitest-environment node
// Ids, keys, values and error texts of the Firestore browser come from
// anybody's data: they reach the page as text only, never as markup.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { WEB_ROOT, webPath, webSourceFiles } from "../foundation/testing/source-files";

const MARKUP_SINKS = /\b(?:dangerouslySetInnerHTML|innerHTML|outerHTML|insertAdjacentHTML|createContextualFragment)\b|document\.write\s*\(/;

describe("the Firestore browser's sources", () => {
  it("write no markup into the page", () => {
    const offenders = webSourceFiles(join(WEB_ROOT, "firestore"))
      .filter((file) => !file.endsWith("no-markup.test.ts"))
      .filter((file) => MARKUP_SINKS.test(readFileSync(file, "utf8")))
      .map(webPath);
    expect(offenders).toEqual([]);
  });
});
