import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { selectRange, useSelectAll, useShiftClickSelection } from "./selection";
import { formatShortcutFor, isMacUserAgent } from "./shortcuts";

describe("formatShortcut", () => {
  it.each([
    ["mod+shift+F", false, "Ctrl+Shift+F"],
    ["mod+shift+F", true, "⌘⇧F"],
    ["mod+K", false, "Ctrl+K"],
    ["mod+K", true, "⌘K"],
    ["alt+mod+x", true, "⌥⌘x"],
    ["Escape", false, "Escape"],
  ])("%s (mac %s)", (shortcut, mac, shown) => expect(formatShortcutFor(shortcut, mac)).toBe(shown));

  it.each([
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", true],
    ["Mozilla/5.0 (iPad; CPU OS 17_0)", true],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", false],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", false],
  ])("mac user agent %s", (ua, expected) => expect(isMacUserAgent(ua)).toBe(expected));
});

describe("selection", () => {
  const ids = ["r1", "r2", "r3", "r4", "r5", "r6"];
  it.each([
    ["from 5 to 2 keeps others", ["r6"], "r5", "r2", ["r6", "r2", "r3", "r4", "r5"]],
    ["forward", [], "r1", "r3", ["r1", "r2", "r3"]],
    ["unknown anchor", ["r6"], "zz", "r2", ["r6"]],
  ])("selectRange %s", (_n, selected, anchor, target, expected) => {
    expect([...selectRange(new Set(selected), ids, anchor, target)].sort()).toEqual([...expected].sort());
  });

  function useHarness(list: string[]) {
    const [selected, setSelected] = useState<Set<string>>(new Set());
    return { selected, setSelected, all: useSelectAll(list, selected, setSelected), click: useShiftClickSelection(list, setSelected) };
  }
  const click = (shiftKey: boolean) => {
    const e = { shiftKey, prevented: false, preventDefault() { this.prevented = true; }, stopPropagation() {} };
    return e;
  };

  it("useSelectAll reports and changes the selection", () => {
    const empty = renderHook(() => useHarness([]));
    expect(empty.result.current.all).toMatchObject({ allSelected: false, someSelected: false });

    const { result } = renderHook(() => useHarness(ids));
    act(() => result.current.all.onItemSelectedChange("r2", true));
    expect(result.current.all).toMatchObject({ allSelected: false, someSelected: true });
    act(() => result.current.all.onSelectAllChange(true));
    expect(result.current.all).toMatchObject({ allSelected: true, someSelected: false });
    act(() => result.current.all.onItemSelectedChange("r2", false));
    expect(result.current.selected.has("r2")).toBe(false);
    act(() => result.current.all.onSelectAllChange(false));
    expect(result.current.selected.size).toBe(0);
  });

  it("shift-click without an anchor lets the click through and becomes the anchor", () => {
    const { result } = renderHook(() => useHarness(ids));
    const first = click(true);
    act(() => result.current.click("r5", first));
    expect(first.prevented).toBe(false);
    expect(result.current.selected.size).toBe(0);
    const second = click(true);
    act(() => result.current.click("r2", second));
    expect(second.prevented).toBe(true);
    expect([...result.current.selected].sort()).toEqual(["r2", "r3", "r4", "r5"]);
    const plain = click(false);
    act(() => result.current.click("r6", plain));
    expect(plain.prevented).toBe(false);
  });
});
