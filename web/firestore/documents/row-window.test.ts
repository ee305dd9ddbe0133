import { describe, expect, it } from "vitest";
import { rowWindow } from "./row-window";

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
    expect(rowWindow(view, rowHeight, count, overscan)).toEqual(expected);
  });

  it("holds every row the view shows, and at most the overscan beyond it on each side", () => {
    for (const rowHeight of [32, 52]) {
      for (const count of [1, 2, 13, 14, 1000]) {
        for (const height of [31, 400, 10_000]) {
          for (let top = 0; top <= count * rowHeight + 100; top += 7) {
            const { first, end } = rowWindow({ top, height }, rowHeight, count, 10);
            // Where the browser keeps the view: never past the list's end.
            const shownTop = Math.max(0, Math.min(top, count * rowHeight - height));
            const inView = Array.from({ length: count }, (_, row) => row).filter((row) => row * rowHeight < shownTop + height && (row + 1) * rowHeight > shownTop);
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
