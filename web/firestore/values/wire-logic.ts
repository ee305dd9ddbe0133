// Firestore field values: their kinds, the JSON wire form used by the cache,
// the journal, the JSON views and editors and the clipboard, and the deep
// conversions between that form and the SDK's value types. No DOM.
import type { Bytes as SdkBytes, Firestore, GeoPoint as SdkGeoPoint, Timestamp as SdkTimestamp } from "firebase/firestore";
import { isFirestoreSdkValue as isSdk, requireFirebaseSdk } from "../../connections/firebase-sdk";
import { TIMESTAMP_WIRE_TYPE, timestampMarker } from "../../ui/helpers/firestore-timestamp";

export { TIMESTAMP_WIRE_TYPE, timestampMarker };

export type FirestoreValueType = "null" | "timestamp" | "array" | "reference" | "geopoint" | "bytes" | "map" | "boolean" | "number" | "string";

export const GEOPOINT_WIRE_TYPE = "firestore/geoPoint/1.0";
export const REFERENCE_WIRE_TYPE = "firestore/documentReference/1.0";
export const BYTES_WIRE_TYPE = "firestore/bytes/1.0";
export const DELETED_WIRE_TYPE = "firestore/deleted/1.0";

export type FirestoreWireMarker =
  | { type: string; seconds: number; nanoseconds: number }
  | { type: typeof GEOPOINT_WIRE_TYPE; latitude: number; longitude: number }
  | { type: typeof REFERENCE_WIRE_TYPE; referencePath: string }
  | { type: typeof BYTES_WIRE_TYPE; bytes: string };

/** Journal payloads only: the field is absent on that side of an update. */
export const DELETED_FIELD_MARKER = Object.freeze({ type: DELETED_WIRE_TYPE });

/** Marks an absent field in field edits; never converted. */
export const FIELD_PATCH_MISSING: unique symbol = Symbol("FIELD_PATCH_MISSING");
export type FieldPatchMissing = typeof FIELD_PATCH_MISSING;

export const geoPointMarker = (latitude: number, longitude: number) => ({ type: GEOPOINT_WIRE_TYPE, latitude, longitude }) as const;
export const referenceMarker = (referencePath: string) => ({ type: REFERENCE_WIRE_TYPE, referencePath }) as const;
export const bytesMarker = (bytes: string) => ({ type: BYTES_WIRE_TYPE, bytes }) as const;

type Obj = Record<string, unknown>;
const isObject = (value: unknown): value is Obj => value !== null && typeof value === "object";
const isNumber = (value: unknown): value is number => typeof value === "number";
const isFunction = (value: unknown) => typeof value === "function";

// ---- forms ---------------------------------------------------------------

export function isTimestampValue(value: unknown): boolean {
  if (value instanceof Date || isSdk(value, "Timestamp")) return true;
  if (!isObject(value)) return false;
  if (typeof value.type === "string" && value.type.startsWith("firestore/timestamp")) return true;
  if (typeof value.__timestamp === "string") return true;
  return isNumber(value.seconds) && isNumber(value.nanoseconds) && isFunction(value.toDate);
}

export function isGeoPointValue(value: unknown): boolean {
  if (isSdk(value, "GeoPoint")) return true;
  if (!isObject(value) || !isNumber(value.latitude) || !isNumber(value.longitude)) return false;
  return value.type === GEOPOINT_WIRE_TYPE || isFunction(value.isEqual);
}

export function isReferenceValue(value: unknown): boolean {
  if (isSdk(value, "DocumentReference")) return true;
  if (!isObject(value)) return false;
  if (value.type === REFERENCE_WIRE_TYPE && typeof value.referencePath === "string") return true;
  return typeof value.path === "string" && "firestore" in value;
}

export function isBytesValue(value: unknown): boolean {
  if (isSdk(value, "Bytes") || value instanceof Uint8Array) return true;
  if (!isObject(value)) return false;
  if (value.type === BYTES_WIRE_TYPE && typeof value.bytes === "string") return true;
  return isFunction(value.toBase64) && isFunction(value.toUint8Array);
}

/** Any typed value: a timestamp, geopoint, reference or bytes form. */
export const isTypedValue = (value: unknown) => isTimestampValue(value) || isGeoPointValue(value) || isReferenceValue(value) || isBytesValue(value);

/** A map in the data's sense: an object that is no array and no typed value. */
export function isPlainMap(value: unknown): value is Obj {
  if (!isObject(value) || Array.isArray(value)) return false;
  // Most maps are plain objects without any member a typed form needs: answer
  // those without the form tests, which the local query runs per document.
  const proto = Object.getPrototypeOf(value);
  if (
    (proto === Object.prototype || proto === null) &&
    value.type === undefined &&
    value.__timestamp === undefined &&
    value.latitude === undefined &&
    value.path === undefined &&
    value.toBase64 === undefined &&
    value.seconds === undefined
  ) {
    return true;
  }
  return !isTypedValue(value);
}

export function detectValueType(value: unknown): FirestoreValueType {
  if (value === null || value === undefined) return "null";
  if (isTimestampValue(value)) return "timestamp";
  if (Array.isArray(value)) return "array";
  if (isReferenceValue(value)) return "reference";
  if (isGeoPointValue(value)) return "geopoint";
  if (isBytesValue(value)) return "bytes";
  if (typeof value === "object") return "map";
  if (typeof value === "boolean") return "boolean";
  if (typeof value === "number") return "number";
  return "string";
}

export function timestampToDate(value: unknown): Date {
  if (value instanceof Date) return value;
  const object = value as Obj;
  if (isFunction(object.toDate)) return (object.toDate as () => Date)();
  if (typeof object.__timestamp === "string") return new Date(object.__timestamp);
  return new Date((object.seconds as number) * 1000 + (object.nanoseconds as number) / 1_000_000);
}

export function referencePathOf(value: unknown): string | undefined {
  if (!isObject(value)) return undefined;
  if (typeof value.referencePath === "string") return value.referencePath;
  if (typeof value.path === "string") return value.path;
  return undefined;
}

export function bytesToBase64(value: unknown): string {
  if (isSdk(value, "Bytes")) return (value as SdkBytes).toBase64();
  if (value instanceof Uint8Array) {
    let binary = "";
    for (let i = 0; i < value.length; i += 0x8000) binary += String.fromCharCode(...value.subarray(i, i + 0x8000));
    return btoa(binary);
  }
  if (!isObject(value)) return "";
  if (value.type === BYTES_WIRE_TYPE && typeof value.bytes === "string") return value.bytes;
  if (isFunction(value.toBase64)) {
    try {
      const text = (value.toBase64 as () => unknown)();
      return typeof text === "string" ? text : "";
    } catch {
      return "";
    }
  }
  return "";
}

export function wireTypeOf(object: unknown): string | undefined {
  return isObject(object) && typeof object.type === "string" && object.type.startsWith("firestore/") ? object.type : undefined;
}

// ---- wire conversions ------------------------------------------------------

const isPlainPrototype = (value: object) => {
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
};

/**
 * The JSON wire form (deep). Containers whose members are already in wire
 * form come back as the same object, so normalising wire data costs no copy.
 */
export function toWireValue(value: unknown): unknown {
  if (value === null || value === undefined) return value;
  if (value instanceof Date) return timestampMarker(value);
  if (isSdk(value, "Timestamp")) {
    const { seconds, nanoseconds } = value as SdkTimestamp;
    return { type: TIMESTAMP_WIRE_TYPE, seconds, nanoseconds };
  }
  if (isSdk(value, "GeoPoint")) return geoPointMarker((value as SdkGeoPoint).latitude, (value as SdkGeoPoint).longitude);
  if (isSdk(value, "Bytes")) return bytesMarker((value as SdkBytes).toBase64());
  if (!isObject(value)) return value;
  if (typeof value.path === "string" && "firestore" in value) return referenceMarker(value.path);
  if (isReferenceValue(value)) {
    if (value.type === REFERENCE_WIRE_TYPE && Object.keys(value).length === 2 && Object.keys(value)[0] === "type") return value;
    return referenceMarker(referencePathOf(value) ?? "");
  }
  if (isGeoPointValue(value)) {
    const { latitude, longitude } = value as { latitude: number; longitude: number };
    const keys = Object.keys(value);
    if (value.type === GEOPOINT_WIRE_TYPE && keys.length === 3 && keys[0] === "type") return value;
    return geoPointMarker(latitude, longitude);
  }
  if (isTimestampValue(value)) {
    if (typeof value.type === "string" && value.type.startsWith("firestore/timestamp")) return value;
    return timestampMarker(timestampToDate(value));
  }
  if (isBytesValue(value)) {
    if (value.type === BYTES_WIRE_TYPE && typeof value.bytes === "string") return value;
    return bytesMarker(bytesToBase64(value));
  }
  if (Array.isArray(value)) {
    let out: unknown[] | null = null;
    for (let i = 0; i < value.length; i++) {
      const converted = toWireValue(value[i]);
      if (out === null && converted !== value[i]) out = value.slice(0, i);
      if (out !== null) out.push(converted);
    }
    return out ?? value;
  }
  const plain = isPlainPrototype(value);
  let out: Obj | null = plain ? null : {};
  const keys = Object.keys(value);
  for (let i = 0; i < keys.length; i++) {
    const key = keys[i];
    const converted = toWireValue(value[key]);
    if (out === null && converted !== value[key]) {
      out = {};
      for (let j = 0; j < i; j++) out[keys[j]] = value[keys[j]];
    }
    if (out !== null) out[key] = converted;
  }
  return out ?? value;
}

const STANDARD_BASE64 = /^(?:[A-Za-z0-9+/]{4})*(?:[A-Za-z0-9+/]{2}==|[A-Za-z0-9+/]{3}=)?$/;

/** The SDK value of a wire marker, or one of the fixed decoding errors. */
export function decodeWireMarker(marker: Obj, firestore: Firestore): unknown {
  const { Bytes, GeoPoint, Timestamp, doc } = requireFirebaseSdk().firestore;
  const type = String(marker.type);
  if (type.startsWith("firestore/timestamp")) {
    if (!isNumber(marker.seconds) || !isNumber(marker.nanoseconds)) throw new Error("Invalid timestamp wire marker: missing seconds/nanoseconds");
    return new Timestamp(marker.seconds, marker.nanoseconds);
  }
  if (type === GEOPOINT_WIRE_TYPE) {
    if (!isNumber(marker.latitude) || !isNumber(marker.longitude)) throw new Error("Invalid geopoint wire marker: missing latitude/longitude");
    return new GeoPoint(marker.latitude, marker.longitude);
  }
  if (type === BYTES_WIRE_TYPE) {
    if (typeof marker.bytes !== "string") throw new Error("Invalid bytes wire marker: missing bytes payload");
    if (!STANDARD_BASE64.test(marker.bytes)) throw new Error("Invalid bytes wire marker: bad base64");
    try {
      return Bytes.fromBase64String(marker.bytes);
    } catch {
      throw new Error("Invalid bytes wire marker: bad base64");
    }
  }
  if (type === REFERENCE_WIRE_TYPE) {
    const path = marker.referencePath;
    if (typeof path !== "string") throw new Error("Invalid reference wire marker: missing referencePath");
    // A stored path is exact: split at "/" only, so ids holding ">" or blanks keep their target.
    const segments = path.split("/");
    if (segments.length < 2 || segments.length % 2 !== 0 || segments.some((s) => s === "")) throw new Error(`Invalid reference path: ${path}`);
    try {
      return doc(firestore, segments[0], ...segments.slice(1));
    } catch {
      throw new Error(`Invalid reference path: ${path}`);
    }
  }
  throw new Error(`Unknown Firestore wire type: ${type}`);
}

/** The value for an SDK write in the given database (deep); throws on a bad marker. */
export function fromWireValue(value: unknown, firestore: Firestore): unknown {
  if (value === FIELD_PATCH_MISSING) throw new Error("FIELD_PATCH_MISSING must become deleteField() in runFirestoreFieldPatches");
  if (value === null || value === undefined) return value;
  const { Bytes, GeoPoint, Timestamp } = requireFirebaseSdk().firestore;
  if (isSdk(value, "Timestamp") || isSdk(value, "GeoPoint") || isSdk(value, "Bytes") || isSdk(value, "DocumentReference") || isSdk(value, "FieldValue")) return value;
  if (value instanceof Date) return Timestamp.fromDate(value);
  if (value instanceof Uint8Array) return Bytes.fromUint8Array(value);
  if (Array.isArray(value)) return value.map((element) => fromWireValue(element, firestore));
  if (isObject(value)) {
    if (wireTypeOf(value) !== undefined) return decodeWireMarker(value, firestore);
    if (isTimestampValue(value)) return Timestamp.fromDate(timestampToDate(value));
    if (isGeoPointValue(value)) return new GeoPoint(value.latitude as number, value.longitude as number);
    const out: Obj = {};
    for (const key of Object.keys(value)) out[key] = fromWireValue(value[key], firestore);
    return out;
  }
  return value;
}

export function formatWireJson(value: unknown): string {
  return JSON.stringify(toWireValue(value), null, 2);
}

// ---- equality and changes ----------------------------------------------------

// JSON has no NaN or Infinity: compare them by a form no JSON value takes, so
// that NaN never equals null.
const NON_FINITE_KEY = "\u0000nonFinite";
const keepNonFinite = (_key: string, value: unknown) => (typeof value === "number" && !Number.isFinite(value) ? { [NON_FINITE_KEY]: String(value) } : value);

export function wireValuesEqual(a: unknown, b: unknown): boolean {
  return JSON.stringify(toWireValue(a), keepNonFinite) === JSON.stringify(toWireValue(b), keepNonFinite);
}

export type ValuePath = (string | number)[];

export function changedFieldPaths(before: unknown, after: unknown, prefix: ValuePath = []): ValuePath[] {
  if (wireValuesEqual(before, after)) return [];
  if (isPlainMap(before) && isPlainMap(after)) {
    const keys = [...Object.keys(before), ...Object.keys(after).filter((k) => !Object.prototype.hasOwnProperty.call(before, k))];
    return keys.flatMap((key) => {
      const inBefore = Object.prototype.hasOwnProperty.call(before, key);
      const inAfter = Object.prototype.hasOwnProperty.call(after, key);
      return inBefore && inAfter ? changedFieldPaths(before[key], after[key], [...prefix, key]) : [[...prefix, key]];
    });
  }
  if (Array.isArray(before) && Array.isArray(after)) {
    const paths: ValuePath[] = [];
    for (let i = 0; i < Math.max(before.length, after.length); i++) {
      if (i >= before.length || i >= after.length) paths.push([...prefix, i]);
      else paths.push(...changedFieldPaths(before[i], after[i], [...prefix, i]));
    }
    return paths;
  }
  return prefix.length > 0 ? [prefix] : [];
}

export function removeAtPath(value: unknown, path: ValuePath): unknown {
  if (path.length === 0) return value;
  const [step, ...rest] = path;
  if (typeof step === "number") {
    if (!Array.isArray(value) || step < 0 || step >= value.length) return value;
    const copy = [...value];
    if (rest.length === 0) copy.splice(step, 1);
    else copy[step] = removeAtPath(copy[step], rest);
    return copy;
  }
  if (!isObject(value) || Array.isArray(value) || !Object.prototype.hasOwnProperty.call(value, step)) return value;
  const copy: Obj = { ...value };
  if (rest.length === 0) delete copy[step];
  else copy[step] = removeAtPath(copy[step], rest);
  return copy;
}

// ---- NaN and Infinity --------------------------------------------------------

/** Paths of the NaN and ±Infinity numbers in a value, which JSON writes as null. */
export function nonFiniteNumberPaths(value: unknown, prefix: ValuePath = []): ValuePath[] {
  if (typeof value === "number") return Number.isFinite(value) ? [] : [prefix];
  if (Array.isArray(value)) return value.flatMap((element, i) => nonFiniteNumberPaths(element, [...prefix, i]));
  if (isPlainMap(value)) return Object.keys(value).flatMap((key) => nonFiniteNumberPaths(value[key], [...prefix, key]));
  return [];
}

export function hasNonFiniteNumber(value: unknown): boolean {
  if (typeof value === "number") return !Number.isFinite(value);
  if (Array.isArray(value)) return value.some(hasNonFiniteNumber);
  if (isPlainMap(value)) {
    for (const key in value) if (hasNonFiniteNumber(value[key])) return true;
  }
  return false;
}

const valueAtPath = (value: unknown, path: ValuePath): unknown =>
  path.reduce<unknown>((current, step) => (isObject(current) ? (current as Obj)[step as string] : undefined), value);

export const NON_FINITE_JSON_REFUSAL =
  "NaN and Infinity cannot pass through JSON: saving this text would write null into ";

/**
 * A JSON edit of `original` reads its NaN and ±Infinity numbers back as null.
 * Answers the refusal text when `edited` still holds such a null (the user did
 * not change it), else null: those fields are edited one by one instead.
 */
export function lostNonFiniteRefusal(original: unknown, edited: unknown): string | null {
  const lost = nonFiniteNumberPaths(original).filter((path) => valueAtPath(edited, path) === null);
  if (lost.length === 0) return null;
  return `${NON_FINITE_JSON_REFUSAL}${lost.map(formatFieldPath).join(", ")}. Edit those fields on their own.`;
}

// ---- field paths as text -------------------------------------------------------

// A key is written bare unless it would read back as something else: keys with
// ".", "[", "]", "`" or "\", the empty key and "$id" are quoted in backticks
// with "`" and "\" escaped, as Firestore field paths are.
const needsQuoting = (key: string) => key === "" || key === "$id" || /[.[\]`\\]/.test(key);
const quoteKey = (key: string) => (needsQuoting(key) ? "`" + key.replace(/[`\\]/g, (c) => "\\" + c) + "`" : key);

/** Map keys joined by ".", array elements as "[index]". */
export function formatFieldPath(path: ValuePath): string {
  let text = "";
  for (const step of path) {
    if (typeof step === "number") text += `[${step}]`;
    else text += (text === "" ? "" : ".") + quoteKey(step);
  }
  return text;
}

/** The steps of a dotted text; empty parts are dropped. "$id" alone is the document id. */
export function parseFieldPath(text: string): ValuePath {
  const steps: ValuePath = [];
  let i = 0;
  let bare = "";
  const flush = () => {
    if (bare !== "") steps.push(bare);
    bare = "";
  };
  while (i < text.length) {
    const c = text[i];
    if (c === "`") {
      let key = "";
      i++;
      while (i < text.length && text[i] !== "`") {
        if (text[i] === "\\" && i + 1 < text.length) i++;
        key += text[i++];
      }
      i++;
      bare = "";
      steps.push(key);
    } else if (c === ".") {
      flush();
      i++;
    } else if (c === "[") {
      const end = text.indexOf("]", i);
      const index = end > i ? text.slice(i + 1, end) : "";
      if (/^\d+$/.test(index)) {
        flush();
        steps.push(Number(index));
        i = end + 1;
      } else {
        bare += c;
        i++;
      }
    } else {
      bare += c;
      i++;
    }
  }
  flush();
  return steps;
}
