import { describe, expect, it } from "vitest";
import { clickSelection } from "./list-selection";
import { layoutPaneWidths, paneWidthsFromRatios, parseStoredPaneWidths, resetPaneWidth, setPaneWidth, storedPaneWidthsEqual } from "./pane-widths";

describe("pane widths", () => {
  it.each([
    [1000, {}, { left: 200, middle: 200, right: 600 }],
    [1000, { left: 700 }, { left: 700, middle: 200, right: 100 }],
    [1000, { left: 900 }, { left: 900, middle: 100, right: 0 }],
    [1000, { left: 800, middle: 400 }, { left: 667, middle: 333, right: 0 }],
    [1000, { left: 0, middle: 0 }, { left: 0, middle: 0, right: 1000 }],
    [0, {}, { left: 0, middle: 0, right: 0 }],
    [-50, { left: 10 }, { left: 0, middle: 0, right: 0 }],
    [333, {}, { left: 67, middle: 67, right: 199 }],
  ])("lay out %i with %j", (total, manual, widths) => {
    expect(layoutPaneWidths(total, manual)).toEqual(widths);
  });

  it("share by ratios, a zero sum giving the defaults", () => {
    expect(paneWidthsFromRatios(1000, { left: 1, middle: 1, right: 2 })).toEqual({ left: 250, middle: 250, right: 500 });
    expect(paneWidthsFromRatios(1000, { left: 0, middle: 0, right: 0 })).toEqual({ left: 200, middle: 200, right: 600 });
  });

  it.each([
    [{ middle: 300 }, "left", 900, { left: 700, middle: 300 }],
    [{}, "left", -5, { left: 0 }],
    [{ left: 5 }, "right", 10, { left: 5 }],
    [{}, "middle", 400, { middle: 400 }],
  ] as const)("set from %j: %s to %i", (manual, pane, width, expected) => {
    expect(setPaneWidth(1000, manual, pane, width)).toEqual(expected);
  });

  it("reset returns a pane to its share", () => {
    expect(resetPaneWidth({ left: 1, middle: 2 }, "left")).toEqual({ middle: 2 });
    expect(resetPaneWidth({ left: 1 }, "right")).toEqual({ left: 1 });
  });

  it.each([
    [{ left: 0.25, middle: 0.25, right: 0.5 }, {}],
    [{ mode: "ratio", left: 300 }, {}],
    [{ mode: "manual", widths: { left: 250, middle: 0.5 } }, { left: 250 }],
    [{ left: 0, middle: 300 }, { left: 0, middle: 300 }],
    [{ left: -1, middle: Number.NaN }, {}],
    ["300", {}],
    [null, {}],
  ])("read the stored %j", (stored, widths) => {
    expect(parseStoredPaneWidths(stored)).toEqual(widths);
  });

  it("compare stored forms with the widths", () => {
    expect(storedPaneWidthsEqual({ left: 250 }, { left: 250.00001 })).toBe(true);
    expect(storedPaneWidthsEqual({ mode: "manual", widths: { left: 250 } }, { left: 250, middle: 10 })).toBe(false);
    expect(storedPaneWidthsEqual({ left: 0.25, middle: 0.25, right: 0.5 }, {})).toBe(true);
  });
});

describe("list selection", () => {
  const ids = ["a", "b", "c", "d"];
  const none = { shiftKey: false, ctrlKey: false, metaKey: false };
  const start = { selected: new Set<string>(), anchor: null };

  it("Shift adds a range from the anchor without opening; a plain click then empties and opens", () => {
    const first = clickSelection(start, "a", none, ids, null, false);
    expect(first.navigate).toBe(true);
    const range = clickSelection(first.selection, "d", { ...none, shiftKey: true }, ids, "a", false);
    expect([...range.selection.selected]).toEqual(["a", "b", "c", "d"]);
    expect([range.navigate, range.prevent, range.selection.anchor]).toEqual([false, true, "a"]);
    const plain = clickSelection(range.selection, "c", none, ids, "a", false);
    expect([plain.selection.selected.size, plain.navigate]).toEqual([0, true]);
    // With this list's menu open, a click on a selected row only dismisses it.
    const dismiss = clickSelection(range.selection, "c", none, ids, "a", true);
    expect([dismiss.selection.selected.size, dismiss.navigate, dismiss.closeMenu]).toEqual([4, false, true]);
  });

  it("Ctrl toggles, starting from the current id", () => {
    const ctrl = { ...none, ctrlKey: true };
    expect([...clickSelection(start, "y", ctrl, ["x", "y"], "x", false).selection.selected]).toEqual(["x", "y"]);
    expect([...clickSelection(start, "x", ctrl, ["x", "y"], "x", false).selection.selected]).toEqual(["x"]);
    const both = { selected: new Set(["x", "y"]), anchor: "y" };
    expect([...clickSelection(both, "y", { ...none, metaKey: true }, ["x", "y"], "x", false).selection.selected]).toEqual(["x"]);
  });
});
