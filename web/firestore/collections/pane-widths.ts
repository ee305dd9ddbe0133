// The widths of the data page's three panes: default shares of the width, the
// user's manual widths of the left and middle panes, and their stored forms.
// Whole pixels; no DOM.

export type PaneId = "left" | "middle" | "right";
export type ResizablePane = "left" | "middle";
export interface PaneWidths {
  left: number;
  middle: number;
  right: number;
}
export type ManualPaneWidths = Partial<Record<ResizablePane, number>>;

export const PANE_IDS: readonly PaneId[] = ["left", "middle", "right"];
export const RESIZABLE_PANES: readonly ResizablePane[] = ["left", "middle"];
export const DEFAULT_PANE_RATIOS: PaneWidths = { left: 0.2, middle: 0.2, right: 0.6 };
export const PANE_WIDTH_EPSILON = 0.0001;

// Halves up, as the widths are specified.
const round = (n: number) => Math.floor(n + 0.5);

export function paneWidthsFromRatios(total: number, ratios: PaneWidths): PaneWidths {
  const n = round(Math.max(total, 0));
  const sum = ratios.left + ratios.middle + ratios.right;
  const shares = sum > 0 ? ratios : DEFAULT_PANE_RATIOS;
  const divisor = sum > 0 ? sum : 1;
  const left = round((n * shares.left) / divisor);
  const middle = round((n * shares.middle) / divisor);
  return { left, middle, right: n - left - middle };
}

function rounded(total: number, widths: PaneWidths): PaneWidths {
  const n = round(Math.max(total, 0));
  const l = round(Math.max(widths.left, 0));
  const m = round(Math.max(widths.middle, 0));
  if (widths.right <= 0) return { left: l, middle: Math.max(n - l, 0), right: 0 };
  return { left: l, middle: m, right: Math.max(n - l - m, 0) };
}

export function layoutPaneWidths(total: number, manual: ManualPaneWidths): PaneWidths {
  const n = Math.max(total, 0);
  const defaults = paneWidthsFromRatios(n, DEFAULT_PANE_RATIOS);
  let left = manual.left ?? defaults.left;
  let middle = manual.middle ?? defaults.middle;
  if (manual.left === undefined || manual.middle === undefined) {
    let overflow = Math.max(left + middle - n, 0);
    if (manual.left === undefined) {
      const taken = Math.min(overflow, left);
      left -= taken;
      overflow -= taken;
    }
    if (manual.middle === undefined) {
      const taken = Math.min(overflow, middle);
      middle -= taken;
      overflow -= taken;
    }
    if (overflow === 0) return rounded(n, { left, middle, right: Math.max(n - left - middle, 0) });
  }
  const sum = left + middle;
  if (sum >= n) {
    const scale = sum === 0 ? 0 : n / sum;
    return rounded(n, { left: left * scale, middle: middle * scale, right: 0 });
  }
  return rounded(n, { left, middle, right: n - sum });
}

export function setPaneWidth(total: number, manual: ManualPaneWidths, pane: PaneId, width: number): ManualPaneWidths {
  if (pane === "right") return manual;
  const other = manual[pane === "left" ? "middle" : "left"] ?? 0;
  return { ...manual, [pane]: Math.max(0, Math.min(Math.max(width, 0), total - other)) };
}

export function resetPaneWidth(manual: ManualPaneWidths, pane: PaneId): ManualPaneWidths {
  if (pane === "right" || !(pane in manual)) return manual;
  const { [pane]: _reset, ...rest } = manual;
  return rest;
}

// A stored width counts when it is a finite number that is 0 or at least 1.
const storedWidth = (value: unknown): number | undefined =>
  typeof value === "number" && Number.isFinite(value) && (value === 0 || value >= 1) ? value : undefined;

function widthsOf(source: Record<string, unknown>): ManualPaneWidths {
  const out: ManualPaneWidths = {};
  const left = storedWidth(source.left);
  const middle = storedWidth(source.middle);
  if (left !== undefined) out.left = left;
  if (middle !== undefined) out.middle = middle;
  return out;
}

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object" && !Array.isArray(value);

export function parseStoredPaneWidths(stored: unknown): ManualPaneWidths {
  if (!isObject(stored)) return {};
  if (stored.mode === "manual") return isObject(stored.widths) ? widthsOf(stored.widths) : {};
  if (stored.mode === "ratio" || "right" in stored) return {};
  return widthsOf(stored);
}

export function storedPaneWidthsEqual(stored: unknown, widths: ManualPaneWidths): boolean {
  const parsed = parseStoredPaneWidths(stored);
  return RESIZABLE_PANES.every((pane) => {
    const a = parsed[pane];
    const b = widths[pane];
    if (a === undefined || b === undefined) return a === b;
    return Math.abs(a - b) < PANE_WIDTH_EPSILON;
  });
}
