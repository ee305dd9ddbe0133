// For unit tests: a write atom standing in for the journaled write. It records
// each request and applies it to the cache, or fails when told to.
import { atom } from "jotai";
import { firestoreDataAtom } from "../cache/cache-atoms";
import { getDocumentData, setDocumentData, type FirestoreDataTree } from "../cache/tree-logic";
import { applyFieldValue } from "./edit-logic";

export type RecordedWrites = { requests: Record<string, unknown>[]; failWith?: string | null };

type UpdateRequest = {
  path: string[];
  data?: Record<string, unknown>;
  fieldPath?: string;
  value?: unknown;
  patches?: { fieldPath: string; after: unknown }[];
};

/** The module to put in place of the write atoms: `vi.mock("…/edit-atoms", () => recordingEditAtoms(writes))`. */
export function recordingEditAtoms(writes: RecordedWrites) {
  return {
    updateDocumentAtom: atom(null, async (get, set, request: UpdateRequest) => {
      writes.requests.push(request);
      if (writes.failWith) throw new Error(writes.failWith);
      const current = getDocumentData(get(firestoreDataAtom), request.path) ?? {};
      let next = current;
      if (request.data) next = request.data;
      else if (request.fieldPath !== undefined) next = applyFieldValue(current, request.fieldPath, request.value);
      else for (const patch of request.patches ?? []) next = applyFieldValue(next, patch.fieldPath, patch.after);
      set(firestoreDataAtom, (tree: FirestoreDataTree) => setDocumentData(tree, request.path, next));
    }),
  };
}
