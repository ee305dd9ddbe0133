// What the Firestore browser lends other features on purpose: the value model
// and its wire form (the request monitor and the journal read values in it).
export {
  DELETED_FIELD_MARKER,
  FIELD_PATCH_MISSING,
  bytesMarker,
  detectValueType,
  formatFieldPath,
  formatWireJson,
  fromWireValue,
  geoPointMarker,
  parseFieldPath,
  referenceMarker,
  timestampMarker,
  toWireValue,
  wireValuesEqual,
  type FirestoreValueType,
} from "./values/wire-logic";
// Writes and undo: the editors change documents only through these.
export {
  applyFieldOpsAtom,
  recordDocumentEditAtom,
  saveDocumentAtom,
  undoRedoDocumentEditAtom,
  updateDocumentAtom,
  useDocumentUndo,
  type UpdateDocumentRequest,
} from "./writes/edit-atoms";
export {
  ARRAY_INDEX_EDIT_REFUSAL,
  EDIT_HISTORY_LIMIT,
  applyFieldValue,
  isUndoConflict,
  makeFieldEditOp,
  readField,
  setAtFieldPath,
  type DocumentEditEntry,
  type FieldEditOp,
  type UndoResult,
} from "./writes/edit-logic";
export {
  RECURSIVE_DELETE_PAGE_SIZE,
  deleteFirestorePath,
  deleteFirestorePathRecursive,
  runFirestoreFieldPatches,
  writeFirestoreDocument,
} from "./writes/write-services";
export { markLocalWrite, useFieldChangeHighlight } from "./loading/change-flash";
// Loading and live updates: the data page drives these.
export {
  firestoreLoadErrorAtom,
  firestoreLoadedAtom,
  firestoreLoadingAtom,
  loadFirestoreAtom,
  loadLivePathAtom,
  loadMoreDocumentsAtom,
  refreshRootCollectionsAtom,
  refreshSubcollectionsAtom,
  runLiveQueryAtom,
  selfHealCollectionAtom,
  selfHealDocumentAtom,
  stopFirestoreListenersAtom,
  useCollectionHasMore,
  useFirestoreLoadError,
  useFirestoreLoaded,
  useFirestoreLoading,
  useIsLiveQueryRunning,
  useIsLoadingMore,
  useLiveQueryError,
  watchLiveDocumentAtom,
  watchNewCollectionAtom,
} from "./loading/load-atoms";
export { collectionRefFromSegments, documentRefFromSegments, fetchCollectionPage } from "./loading/refs";
export { clearCollectionIdsCache, listCollectionIds } from "./rest/firestore-rest";
