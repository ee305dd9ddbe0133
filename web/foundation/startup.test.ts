import { afterEach, describe, expect, it, vi } from "vitest";
import { installFocusScrollPatch } from "./startup";

describe("installFocusScrollPatch", () => {
  const originals = [HTMLElement.prototype.focus, SVGElement.prototype.focus];
  afterEach(() => {
    [HTMLElement.prototype.focus, SVGElement.prototype.focus] = originals;
  });

  it.each([
    ["no options", undefined, { preventScroll: true }],
    ["other options", { focusVisible: true }, { focusVisible: true, preventScroll: true }],
    ["preventScroll true", { preventScroll: true }, { preventScroll: true }],
    ["preventScroll false", { preventScroll: false }, { preventScroll: false }],
  ])("with %s", (_name, options, expected) => {
    const htmlFocus = vi.fn();
    const svgFocus = vi.fn();
    HTMLElement.prototype.focus = htmlFocus;
    SVGElement.prototype.focus = svgFocus;
    installFocusScrollPatch();
    document.createElement("input").focus(options as FocusOptions | undefined);
    document.createElementNS("http://www.w3.org/2000/svg", "svg").focus(options as FocusOptions | undefined);
    expect(htmlFocus).toHaveBeenCalledWith(expected);
    expect(svgFocus).toHaveBeenCalledWith(expected);
  });
});
