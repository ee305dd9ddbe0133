import { describe, expect, it } from "vitest";
import { withoutMissingLeadingFamilies } from "./fonts";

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
