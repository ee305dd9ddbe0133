import { describe, expect, it } from "vitest";
import { rowWindow } from "./virtual-window";

describe("the rows a list of one row height draws", () => {
  it.each([
    ["an empty list", { top: 0, height: 400 }, 32, 0, 10, { first: 0, end: 0 }],
    ["one row", { top: 0, height: 400 }, 32, 1, 10, { first: 0, end: 1 }],
    ["rows that fill less than the view", { top: 0, height: 400 }, 32, 5, 10, { first: 0, end: 5 }],
    // 400 / 32 = 12.5 rows in view: 13 rows, then 10 more.
    ["the top of a long list", { top: 0, height: 400 }, 32, 100_000, 10, { first: 0, end: 23 }],
    // Rows 1000 to 1012 in view (32,000 / 32 = 1000), 10 on each side.
    ["the middle of a long list", { top: 32_000, height: 400 }, 32, 100_000, 10, { first: 990, end: 1023 }],
    // Rows cut at the top and the bottom count as in view: 32,020 to 32,420 shows rows 1000 to 1013.
    ["rows partly in view", { top: 32_020, height: 400 }, 32, 100_000, 10, { first: 990, end: 1024 }],
    // The last offset the browser allows: 3,200,000 − 400.
    ["scrolled to the end", { top: 3_199_600, height: 400 }, 32, 100_000, 10, { first: 99_977, end: 100_000 }],
    // The list shrank to 1,000 rows under an offset of 100,000 px: the browser moves the view to the end.
    ["an offset past the end of a list that shrank", { top: 100_000, height: 400 }, 32, 1_000, 10, { first: 977, end: 1_000 }],
    ["an offset past the end of a list shorter than the view", { top: 100_000, height: 400 }, 32, 3, 10, { first: 0, end: 3 }],
    // The same offset with the sort line's 52 px rows: 32,000 / 52 = 615.4, and 32,400 / 52 = 623.1.
    ["the 52 px rows of a sorted list at the same offset", { top: 32_000, height: 400 }, 52, 100_000, 10, { first: 605, end: 634 }],
    ["the 52 px rows at the end", { top: 5_199_600, height: 400 }, 52, 100_000, 10, { first: 99_982, end: 100_000 }],
    ["no overscan", { top: 32_000, height: 400 }, 32, 100_000, 0, { first: 1000, end: 1013 }],
    ["a view of no height yet", { top: 0, height: 0 }, 32, 100, 10, { first: 0, end: 11 }],
  ])("%s", (_, view, rowHeight, count, overscan, expected) => {
    const window = rowWindow(view, rowHeight, count, overscan);
    expect(window).toMatchObject(expected);
    // The fillers keep the height of the rows not drawn.
    expect(window.before).toBe(window.first * rowHeight);
    expect(window.after).toBe((count - window.end) * rowHeight);
  });

  it("holds every row the view shows, and at most the overscan beyond it on each side", () => {
    for (const rowHeight of [32, 52]) {
      for (const count of [1, 2, 13, 14, 1000]) {
        for (const height of [31, 400, 10_000]) {
          for (let top = 0; top <= count * rowHeight + 100; top += 7) {
            const { first, end, firstInView, endOfView } = rowWindow({ top, height }, rowHeight, count, 10);
            // Where the browser keeps the view: never past the list's end.
            const shownTop = Math.max(0, Math.min(top, count * rowHeight - height));
            const inView = Array.from({ length: count }, (_, row) => row).filter((row) => row * rowHeight < shownTop + height && (row + 1) * rowHeight > shownTop);
            expect([firstInView, endOfView - 1]).toEqual([inView[0], inView[inView.length - 1]]);
            expect(first).toBeLessThanOrEqual(inView[0]);
            expect(end).toBeGreaterThan(inView[inView.length - 1]);
            expect(inView[0] - first).toBeLessThanOrEqual(10);
            expect(end - 1 - inView[inView.length - 1]).toBeLessThanOrEqual(10);
            expect(first === 0 || inView[0] - first === 10).toBe(true);
            expect(end === count || end - 1 - inView[inView.length - 1] === 10).toBe(true);
          }
        }
      }
    }
  });
});

describe("the rows a list draws where one open item adds its details below its row", () => {
  // 100 rows of 32 px, a view of 320 px, no overscan unless given.
  it.each([
    ["at the top, nothing open", -1, 0, 0, 0, { first: 0, end: 10, before: 0, after: 90 * 32 }],
    ["scrolled, nothing open", -1, 0, 640, 0, { first: 20, end: 30, before: 640, after: 70 * 32 }],
    ["an open row above the view pushes it down", 2, 300, 640, 0, { first: 10, end: 21, before: 10 * 32 + 300, after: 79 * 32 }],
    ["the open details fill the view", 5, 1000, 300, 0, { first: 5, end: 6, before: 160, after: 94 * 32 }],
    ["an open row below the view changes nothing", 50, 300, 0, 0, { first: 0, end: 10, before: 0, after: 90 * 32 + 300 }],
    ["overscan on both sides, within the list", -1, 0, 64, 3, { first: 0, end: 15, before: 0, after: 85 * 32 }],
    // The list shrank under the view: it draws the list's end, where the browser puts the view.
    ["past the end", -1, 0, 99 * 32, 0, { first: 90, end: 100, before: 90 * 32, after: 0 }],
    ["past the end, with the last row open and its details filling the view", 99, 300, 200 * 32, 0, { first: 99, end: 100, before: 99 * 32, after: 0 }],
    ["an open item past the end of the list counts as none", 120, 300, 640, 0, { first: 20, end: 30, before: 640, after: 70 * 32 }],
  ])("%s", (_name, openIndex, details, top, overscan, expected) => {
    const window = rowWindow({ top, height: 320 }, 32, 100, overscan, { index: openIndex, detailsHeight: details });
    expect(window).toMatchObject(expected);
    // The rows shown and the fillers always add up to the whole list.
    const open = openIndex < 100 ? openIndex : -1;
    const shown = (window.end - window.first) * 32 + (open >= window.first && open < window.end ? details : 0);
    expect(window.before + shown + window.after).toBe(100 * 32 + (open >= 0 ? details : 0));
  });

  it("with nothing open, draws what a list without open items draws", () => {
    for (let top = 0; top < 100 * 32; top += 13) {
      expect(rowWindow({ top, height: 320 }, 32, 100, 5, { index: -1, detailsHeight: 400 })).toEqual(rowWindow({ top, height: 320 }, 32, 100, 5));
    }
  });
});
