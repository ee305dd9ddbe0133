// @vitest-environment node
// The built page names the first screen's module, so the window fetches it beside the entry.
import type { IndexHtmlTransformContext, IndexHtmlTransformHook } from "vite";
import { describe, expect, it } from "vitest";
import { FIRST_SCREEN_MODULE, preloadFirstScreen } from "../vite.config";

function tagsFor(bundle: Record<string, unknown> | undefined) {
  const hook = preloadFirstScreen().transformIndexHtml as { handler: IndexHtmlTransformHook };
  return hook.handler.call({} as never, "<html></html>", { path: "/index.html", filename: "index.html", bundle } as IndexHtmlTransformContext);
}

const chunk = (fileName: string, facadeModuleId: string | null) => ({ type: "chunk", fileName, facadeModuleId });

describe("the first screen's module in the built page", () => {
  it("is preloaded from the page's head, whatever else the build made", () => {
    const bundle = {
      "assets/index-a1.js": chunk("assets/index-a1.js", "/repo/web/index.html"),
      "assets/index-a1.css": { type: "asset", fileName: "assets/index-a1.css" },
      "assets/first-screen-b2.js": chunk("assets/first-screen-b2.js", FIRST_SCREEN_MODULE),
      "assets/SettingsPage-c3.js": chunk("assets/SettingsPage-c3.js", "/repo/web/shell/routes/SettingsPage.tsx"),
    };
    expect(tagsFor(bundle)).toEqual([
      { tag: "link", attrs: { rel: "modulepreload", crossorigin: true, href: "/assets/first-screen-b2.js" }, injectTo: "head" },
    ]);
  });

  it("fails the build when the module has no chunk of its own, and adds nothing in the development server", () => {
    expect(() => tagsFor({ "assets/index-a1.js": chunk("assets/index-a1.js", "/repo/web/index.html") })).toThrow(/no chunk for/);
    expect(tagsFor(undefined)).toEqual([]);
  });
});
