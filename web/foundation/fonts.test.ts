import { describe, expect, it } from "vitest";
import { skipMissingLeadingFonts, withoutMissingLeadingFamilies } from "./fonts";

const THEME = `-apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Noto Sans", Arial, sans-serif, "Noto Color Emoji"`;
const LEADING = ["-apple-system", "BlinkMacSystemFont", "Segoe UI", "Roboto", "Noto Sans", "Arial"];

describe("withoutMissingLeadingFamilies", () => {
  it.each([
    ["drops the missing families ahead of the first installed one", ["Arial", "Noto Color Emoji"], `Arial, sans-serif, "Noto Color Emoji"`, LEADING],
    ["asks for a quoted family by its name", ["Segoe UI"], `"Segoe UI", Roboto, "Noto Sans", Arial, sans-serif, "Noto Color Emoji"`, LEADING.slice(0, 3)],
    ["keeps the whole list when its first family is there", ["-apple-system"], THEME, LEADING.slice(0, 1)],
    ["stops at a generic family", [], `sans-serif, "Noto Color Emoji"`, LEADING],
  ])("%s", async (_, installed, expected, asked) => {
    const looked: string[] = [];
    const kept = await withoutMissingLeadingFamilies(THEME, async (family) => {
      looked.push(family);
      return installed.includes(family);
    });
    expect(kept).toBe(expected);
    expect(looked).toEqual(asked);
  });

  it("answers a list without any installed or generic family unchanged", async () => {
    expect(await withoutMissingLeadingFamilies(`Roboto, "Noto Sans"`, async () => false)).toBe(`Roboto, "Noto Sans"`);
  });
});

describe("skipMissingLeadingFonts", () => {
  it("waits for a theme stylesheet that arrives after the script starts", async () => {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    document.head.append(link);
    const root = document.createElement("div");
    const settled = skipMissingLeadingFonts(root);
    // The sheet comes in after the check began, as the entry's stylesheet can in the window.
    const style = document.createElement("style");
    style.textContent = `:root { --font-sans: Roboto, sans-serif; }`;
    document.head.append(style);
    link.dispatchEvent(new Event("load"));
    await settled;
    // No local font resolves here, so the list starts at its generic family.
    expect(root.style.getPropertyValue("--font-sans")).toBe("sans-serif");
    link.remove();
    style.remove();
  });
});
