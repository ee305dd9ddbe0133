// Firestore paths as the user types or pastes them, and the judgement of a
// reference value against the cached tree. No DOM.
import { getDocumentNode, isDocumentPath as isDocumentSegments, type FirestoreDataTree } from "../cache/tree-logic";
import { normalizeTypedPath } from "../values/display-logic";

export const REFERENCE_PATH_PLACEHOLDER = "collection/document";

export type ReferenceStatus = "invalid" | "exists" | "broken";

/** ">" reads as "/"; blanks around segments and empty segments do not count. */
export function splitFirestorePath(text: string): string[] {
  const normalized = normalizeTypedPath(text);
  return normalized === "" ? [] : normalized.split("/");
}

export const normalizeFirestorePath = normalizeTypedPath;

export const isDocumentPath = (text: string) => isDocumentSegments(splitFirestorePath(text));

export const isInvalidReferenceText = (text: string) => text.trim() !== "" && !isDocumentPath(text);

export function documentExistsInTree(tree: FirestoreDataTree, text: string): boolean {
  const segments = splitFirestorePath(text);
  return isDocumentSegments(segments) && getDocumentNode(tree, segments) !== null;
}

export function referencePathStatus(text: string, options?: { allData?: FirestoreDataTree | null }): ReferenceStatus {
  if (!isDocumentPath(text)) return "invalid";
  if (!options?.allData) return "exists";
  return documentExistsInTree(options.allData, text) ? "exists" : "broken";
}
