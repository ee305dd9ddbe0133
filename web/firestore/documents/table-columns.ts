// The columns a collection's table offers, and the drag preview of their order.
import { type CollectionNode, collectionMembers } from "../cache/tree-logic";
import { collectFieldPaths, DOCUMENT_ID_FIELD } from "../query/query-logic";

export const MAX_FIELD_COLUMNS = 40;
export const COLUMN_DEPTH = 4;

// One list per collection object: the cached tree shares unchanged
// collections, so the walk runs again only when the documents change.
const candidatesByCollection = new WeakMap<object, string[]>();

/** "$id", then the field paths found in the documents (maps descended to depth 4), at most 40. */
export function tableColumnCandidates(collection: CollectionNode): string[] {
  let candidates = candidatesByCollection.get(collection);
  if (!candidates) {
    const documents = collectionMembers(collection).values.map((node) => node.data ?? {});
    const fields = collectFieldPaths(documents, { maxDepth: COLUMN_DEPTH, includeDocumentId: false }).filter((path) => path !== DOCUMENT_ID_FIELD);
    candidates = [DOCUMENT_ID_FIELD, ...fields.slice(0, MAX_FIELD_COLUMNS)];
    candidatesByCollection.set(collection, candidates);
  }
  return candidates;
}

/** The order while `dragged` is held over `over`: taken out of its place and put at the other's index. */
export function previewOrder(order: readonly string[], dragged: string, over: string): string[] {
  const from = order.indexOf(dragged);
  const to = order.indexOf(over);
  if (from < 0 || to < 0 || from === to) return [...order];
  const next = [...order];
  next.splice(from, 1);
  next.splice(to, 0, dragged);
  return next;
}
