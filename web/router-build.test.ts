// @vitest-environment node
// The router's package exports only its development build; the interface's build
// takes the production one beside it, which must exist, be the production form and
// offer everything the development one does.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { parseSync } from "vite";
import type { ConfigEnv, UserConfig } from "vite";
import { describe, expect, it } from "vitest";
import viteConfig, { ROUTER_PRODUCTION_BUILD } from "../vite.config";

const configFor = (command: ConfigEnv["command"]) =>
  (viteConfig as (env: ConfigEnv) => UserConfig)({ command, mode: command === "build" ? "production" : "development" });

function exportedNames(file: string): string[] {
  const { module } = parseSync(file, readFileSync(file, "utf8"), { lang: "js" });
  return module.staticExports.flatMap((entry) => entry.entries.map((name) => name.exportName.name ?? "")).sort();
}

describe("the router in the build", () => {
  it("is the production build in a build and the package's own in the development server", () => {
    expect(configFor("build").resolve?.alias).toEqual([{ find: /^react-router$/, replacement: ROUTER_PRODUCTION_BUILD }]);
    expect(configFor("serve").resolve?.alias).toBeUndefined();
  });

  it("has its development warnings off and exports what the package's entry does", () => {
    const source = readFileSync(ROUTER_PRODUCTION_BUILD, "utf8");
    const chunks = [...source.matchAll(/from "(\.\/chunk-[^"]+)"/g)].map((m) => new URL(m[1], `file://${ROUTER_PRODUCTION_BUILD}`).pathname);
    expect(chunks.map((chunk) => readFileSync(chunk, "utf8")).join("\n")).toMatch(/ENABLE_DEV_WARNINGS = false;/);
    const packageEntry = createRequire(import.meta.url).resolve("react-router").replace(/index\.js$/, "index.mjs");
    expect(exportedNames(ROUTER_PRODUCTION_BUILD)).toEqual(exportedNames(packageEntry));
  });
});
