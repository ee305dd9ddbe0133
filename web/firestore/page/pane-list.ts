// The data page's row of panes: one pane per level of the data path, the
// three slots that show the deepest of them, and which slots the table spans.
import type { PaneId } from "../collections/pane-widths";

export type FirestorePane =
  | { type: "root-collections"; key: "root"; path: string[]; selectedCollectionId: string | null }
  | { type: "collection-documents"; key: string; path: string[]; selectedDocumentId: string | null }
  | { type: "document-detail"; key: string; path: string[]; selectedCollectionId: string | null };

export const VISIBLE_PANE_COUNT = 3;
export const SLOT_NAMES: readonly PaneId[] = ["left", "middle", "right"];

/** The data path of a route: its segments with empty ones dropped. */
export const dataPathOf = (segments: readonly string[]) => segments.filter((segment) => segment !== "");

export function buildPaneList(path: readonly string[]): FirestorePane[] {
  const panes: FirestorePane[] = [{ type: "root-collections", key: "root", path: [], selectedCollectionId: path[0] ?? null }];
  for (let i = 0; i < path.length; i += 2) {
    const collectionPath = path.slice(0, i + 1);
    panes.push({ type: "collection-documents", key: `collection:${collectionPath.join("/")}`, path: collectionPath, selectedDocumentId: path[i + 1] ?? null });
    if (i + 1 >= path.length) break;
    const documentPath = path.slice(0, i + 2);
    panes.push({ type: "document-detail", key: `document:${documentPath.join("/")}`, path: documentPath, selectedCollectionId: path[i + 2] ?? null });
  }
  return panes;
}

export interface SlotContent {
  slot: PaneId;
  pane: FirestorePane | null;
  /** How many slots this one covers: more than one for the table, none for a covered slot. */
  span: number;
}

/** The last three panes in the slots, padded with empty ones; in table mode the first documents pane spans the slots to its right. */
export function visibleSlots(panes: readonly FirestorePane[], tableMode: boolean): { start: number; slots: SlotContent[] } {
  const start = Math.max(panes.length - VISIBLE_PANE_COUNT, 0);
  const shown = panes.slice(start);
  const slots: SlotContent[] = SLOT_NAMES.map((slot, i) => ({ slot, pane: shown[i] ?? null, span: 1 }));
  if (tableMode) {
    const at = slots.findIndex((entry) => entry.pane?.type === "collection-documents");
    if (at >= 0) {
      slots[at].span = VISIBLE_PANE_COUNT - at;
      for (let i = at + 1; i < slots.length; i++) slots[i].span = 0;
    }
  }
  return { start, slots };
}

/** The collection the query bar works on: the path itself when it names one, else its parent. */
export const queryCollectionOf = (path: readonly string[]) => (path.length % 2 === 1 ? [...path] : path.slice(0, -1));

/** The document paths along a path: its first 2, 4, 6, ... segments. */
export function documentPathsAlong(path: readonly string[]): string[][] {
  const out: string[][] = [];
  for (let i = 2; i <= path.length; i += 2) out.push(path.slice(0, i));
  return out;
}
