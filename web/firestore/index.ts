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
