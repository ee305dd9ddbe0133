import { prefixedKey } from "../../foundation/storage/keys";
import { type WorkspaceTab, workspaceTabSchema } from "../tabs/tab-state";

// A dragged tab travels as "tarnel-tab:" + JSON {tab, sourceLabel}: in the
// drag data, and mirrored in local storage so that other windows can show a
// placeholder before anything is dropped.
export const TAB_DRAG_MIME = "application/x-tarnel-tab";
export const TAB_DRAG_PREFIX = "tarnel-tab:";
export const TAB_DRAG_STORAGE_KEY = prefixedKey("workspaceTabDrag");
export const DRAG_OUT_MARGIN = 24;

export interface TabDragPayload {
  tab: WorkspaceTab;
  sourceLabel: string;
}

export function encodeTabDragPayload(payload: TabDragPayload): string {
  return TAB_DRAG_PREFIX + JSON.stringify({ tab: { id: payload.tab.id, path: payload.tab.path }, sourceLabel: payload.sourceLabel });
}

export function parseTabDragPayload(text: string | null | undefined): TabDragPayload | null {
  if (!text?.startsWith(TAB_DRAG_PREFIX)) return null;
  let value: unknown;
  try {
    value = JSON.parse(text.slice(TAB_DRAG_PREFIX.length));
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null) return null;
  const { tab, sourceLabel } = value as Record<string, unknown>;
  const parsedTab = workspaceTabSchema.safeParse(tab);
  if (!parsedTab.success || typeof sourceLabel !== "string" || sourceLabel === "") return null;
  return { tab: parsedTab.data, sourceLabel };
}

export interface TabBox {
  left: number;
  width: number;
}

const centre = (box: TabBox) => box.left + box.width / 2;

/** Where a tab dropped at x lands: before the first tab whose centre lies right of x. */
export function positionIndex(boxes: readonly TabBox[], x: number): number {
  const index = boxes.findIndex((box) => centre(box) > x);
  return index === -1 ? boxes.length : index;
}

/** The index the dragged tab (now at r) moves to when the pointer is at x. */
export function reorderTarget(boxes: readonly TabBox[], r: number, x: number): number {
  let target = r;
  boxes.forEach((box, i) => {
    if (i < r && x < centre(box)) target = Math.min(target, i);
    if (i > r && x > centre(box)) target = Math.max(target, i);
  });
  return target;
}

export interface Rect {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/** Whether a point lies farther than the margin outside the rectangle. */
export function isFarOutside(rect: Rect, point: { x: number; y: number }, margin = DRAG_OUT_MARGIN): boolean {
  return (
    point.y < rect.top - margin ||
    point.y > rect.bottom + margin ||
    point.x < rect.left - margin ||
    point.x > rect.right + margin
  );
}
