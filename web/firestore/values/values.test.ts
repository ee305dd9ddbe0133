import { initializeApp } from "firebase/app";
import { Bytes, type DocumentReference, GeoPoint, Timestamp, deleteField, doc, getFirestore } from "firebase/firestore";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { loadFirebaseSdk } from "../../connections/firebase-sdk";
import {
  DEFAULT_FIRESTORE_DISPLAY_PREFS as PREFS,
  commitEditText,
  convertValueToType,
  formatValuePreview,
  parseEditText,
  valueToEditText,
} from "./display-logic";
import {
  FIELD_PATCH_MISSING,
  changedFieldPaths,
  decodeWireMarker,
  detectValueType,
  formatFieldPath,
  fromWireValue,
  lostNonFiniteRefusal,
  parseFieldPath,
  removeAtPath,
  toWireValue,
  wireValuesEqual,
} from "./wire-logic";

// The SDK's own values are recognised once it has loaded, as in the application.
beforeAll(() => loadFirebaseSdk());

const db = getFirestore(initializeApp({ projectId: "demo-values", apiKey: "x" }, "values-test"));
const marker = (type: string, rest: object) => ({ type, ...rest });
const ts = (seconds: number, nanoseconds: number) => marker("firestore/timestamp/1.0", { seconds, nanoseconds });

describe("every accepted form has its kind and wire form", () => {
  const date = new Date(Date.UTC(2024, 2, 1, 9, 30, 0, 123));
  const sdkLikeTimestamp = { seconds: 5, nanoseconds: 6, toDate: () => new Date(5000) };
  it.each<[string, unknown, string, unknown]>([
    ["null", null, "null", null],
    ["absent", undefined, "null", undefined],
    ["date", date, "timestamp", ts(1709285400, 123_000_000)],
    ["SDK Timestamp keeps microseconds", new Timestamp(1709285400, 123_456_000), "timestamp", ts(1709285400, 123_456_000)],
    ["timestamp marker of another version stays", { type: "firestore/timestamp/2.0", seconds: 1, nanoseconds: 2 }, "timestamp", { type: "firestore/timestamp/2.0", seconds: 1, nanoseconds: 2 }],
    ["legacy __timestamp is rewritten", { __timestamp: "2024-03-01T09:30:00.123Z" }, "timestamp", ts(1709285400, 123_000_000)],
    ["object with seconds, nanoseconds and toDate", sdkLikeTimestamp, "timestamp", ts(5, 0)],
    ["array (deep)", [new Timestamp(1, 0), { g: new GeoPoint(1, 2) }], "array", [ts(1, 0), { g: marker("firestore/geoPoint/1.0", { latitude: 1, longitude: 2 }) }]],
    ["reference marker", { type: "firestore/documentReference/1.0", referencePath: "a/b" }, "reference", marker("firestore/documentReference/1.0", { referencePath: "a/b" })],
    ["SDK DocumentReference", doc(db, "users/a>b"), "reference", marker("firestore/documentReference/1.0", { referencePath: "users/a>b" })],
    ["object with path and firestore", { path: "users/alice", firestore: {} }, "reference", marker("firestore/documentReference/1.0", { referencePath: "users/alice" })],
    ["geopoint marker", marker("firestore/geoPoint/1.0", { latitude: 1, longitude: 2 }), "geopoint", marker("firestore/geoPoint/1.0", { latitude: 1, longitude: 2 })],
    ["SDK GeoPoint", new GeoPoint(-33.5, 151), "geopoint", marker("firestore/geoPoint/1.0", { latitude: -33.5, longitude: 151 })],
    ["latitude and longitude alone are a map", { latitude: 1, longitude: 2 }, "map", { latitude: 1, longitude: 2 }],
    ["SDK Bytes", Bytes.fromUint8Array(new Uint8Array([0, 1, 255])), "bytes", marker("firestore/bytes/1.0", { bytes: "AAH/" })],
    ["raw byte array", new Uint8Array([104, 105]), "bytes", marker("firestore/bytes/1.0", { bytes: "aGk=" })],
    ["bytes marker", marker("firestore/bytes/1.0", { bytes: "aGk=" }), "bytes", marker("firestore/bytes/1.0", { bytes: "aGk=" })],
    ["toBase64 and toUint8Array", { toBase64: () => "aGk=", toUint8Array: () => new Uint8Array() }, "bytes", marker("firestore/bytes/1.0", { bytes: "aGk=" })],
    ["map", { b: 1, a: [2] }, "map", { b: 1, a: [2] }],
    ["boolean", true, "boolean", true],
    ["number", 4.5, "number", 4.5],
    ["text", "hi", "string", "hi"],
  ])("%s", (_name, value, kind, wire) => {
    expect(detectValueType(value)).toBe(kind);
    expect(toWireValue(value)).toEqual(wire);
  });

  it("puts type first and keeps key order", () => {
    expect(JSON.stringify(toWireValue({ z: new GeoPoint(1, 2), a: new Timestamp(3, 4) }))).toBe(
      '{"z":{"type":"firestore/geoPoint/1.0","latitude":1,"longitude":2},"a":{"type":"firestore/timestamp/1.0","seconds":3,"nanoseconds":4}}',
    );
  });

  it("hands back wire data as the same objects", () => {
    const data = { a: [1, { b: ts(1, 2) }], c: "x" };
    expect(toWireValue(data)).toBe(data);
  });
});

describe("decoding wire markers", () => {
  it.each<[string, object, string]>([
    ["timestamp without nanoseconds", { type: "firestore/timestamp/1.0", seconds: 1 }, "Invalid timestamp wire marker: missing seconds/nanoseconds"],
    ["geopoint without longitude", { type: "firestore/geoPoint/1.0", latitude: 1 }, "Invalid geopoint wire marker: missing latitude/longitude"],
    ["bytes without payload", { type: "firestore/bytes/1.0" }, "Invalid bytes wire marker: missing bytes payload"],
    ["bytes with bad base64", { type: "firestore/bytes/1.0", bytes: "@@not base64@@" }, "Invalid bytes wire marker: bad base64"],
    ["reference without path", { type: "firestore/documentReference/1.0" }, "Invalid reference wire marker: missing referencePath"],
    ["reference of one segment", { type: "firestore/documentReference/1.0", referencePath: "users" }, "Invalid reference path: users"],
    ["reference to a collection", { type: "firestore/documentReference/1.0", referencePath: "a/b/c" }, "Invalid reference path: a/b/c"],
    ["reference with an empty segment", { type: "firestore/documentReference/1.0", referencePath: "users//alice" }, "Invalid reference path: users//alice"],
    ["a leading slash", { type: "firestore/documentReference/1.0", referencePath: "/users/alice" }, "Invalid reference path: /users/alice"],
    ["the journal's deleted marker", { type: "firestore/deleted/1.0" }, "Unknown Firestore wire type: firestore/deleted/1.0"],
    ["an unknown type", { type: "firestore/vector/1.0" }, "Unknown Firestore wire type: firestore/vector/1.0"],
  ])("%s", (_name, value, message) => {
    expect(() => fromWireValue({ field: [value] }, db)).toThrow(new Error(message));
  });

  it("reads a reference path exactly: '>' and edge blanks are part of the id", () => {
    const ref = decodeWireMarker({ type: "firestore/documentReference/1.0", referencePath: "users/a>b/orders/ o-1 " }, db) as DocumentReference;
    expect(ref.path).toBe("users/a>b/orders/ o-1 ");
    expect(ref.id).toBe(" o-1 ");
  });

  it("converts back to SDK values losslessly and leaves SDK values and sentinels alone", () => {
    const sentinel = deleteField();
    const out = fromWireValue(
      { t: ts(1709285400, 123_456_789), legacy: { __timestamp: "1970-01-01T00:00:01Z" }, g: { latitude: 1, longitude: 2, isEqual: () => false }, s: sentinel, plain: { latitude: 1, longitude: 2 } },
      db,
    ) as Record<string, unknown>;
    expect(out.t).toEqual(new Timestamp(1709285400, 123_456_789));
    expect(out.legacy).toEqual(new Timestamp(1, 0));
    expect(out.g).toBeInstanceOf(GeoPoint);
    expect(out.s).toBe(sentinel);
    expect(out.plain).toEqual({ latitude: 1, longitude: 2 });
    expect(() => fromWireValue({ a: FIELD_PATCH_MISSING }, db)).toThrow("FIELD_PATCH_MISSING must become deleteField() in runFirestoreFieldPatches");
  });
});

describe("equality and changes", () => {
  it.each<[string, unknown, unknown, boolean]>([
    ["key order counts", { a: 1, b: 2 }, { b: 2, a: 1 }, false],
    ["a date equals its marker", new Date(1500), ts(1, 500_000_000), true],
    ["nanoseconds count", new Timestamp(1, 1), new Timestamp(1, 2), false],
    ["NaN is not null", NaN, null, false],
    ["Infinity is not -Infinity", Infinity, -Infinity, false],
    ["NaN equals NaN", { x: NaN }, { x: NaN }, true],
  ])("%s", (_name, a, b, equal) => expect(wireValuesEqual(a, b)).toBe(equal));

  it("reports changed fields by their own paths", () => {
    expect(changedFieldPaths({ a: 1, b: { c: 2 } }, { a: 1, b: { c: 3 }, d: 4 })).toEqual([["b", "c"], ["d"]]);
    expect(changedFieldPaths({ f: marker("firestore/bytes/1.0", { bytes: "AA==" }) }, { f: marker("firestore/bytes/1.0", { bytes: "AQ==" }) })).toEqual([["f"]]);
    expect(changedFieldPaths({ l: [1, 2] }, { l: [1, 3, 4] })).toEqual([["l", 1], ["l", 2]]);
    expect(changedFieldPaths({ n: NaN }, { n: null })).toEqual([["n"]]);
    expect(changedFieldPaths(1, "x")).toEqual([]);
  });

  it("removes at a path and ignores steps that do not fit", () => {
    expect(removeAtPath(["a", "b", "c"], [1])).toEqual(["a", "c"]);
    const map = { a: 1 };
    expect(removeAtPath(map, [0])).toBe(map);
    expect(removeAtPath({ a: { b: 1, c: 2 } }, ["a", "b"])).toEqual({ a: { c: 2 } });
  });
});

describe("NaN and Infinity through JSON", () => {
  it("refuses a JSON save that would write null over them, and allows a deliberate change", () => {
    const original = { score: NaN, nested: { top: Infinity }, name: "x" };
    const throughJson = JSON.parse(JSON.stringify(original));
    expect(lostNonFiniteRefusal(original, throughJson)).toBe(
      "NaN and Infinity cannot pass through JSON: saving this text would write null into score, nested.top. Edit those fields on their own.",
    );
    expect(lostNonFiniteRefusal(original, { ...throughJson, score: 1, nested: { top: 2 } })).toBeNull();
    expect(lostNonFiniteRefusal({ a: 1 }, { a: null })).toBeNull();
  });
});

describe("field paths as text", () => {
  it.each<[(string | number)[], string]>([
    [["address", "city"], "address.city"],
    [["dotted.key"], "`dotted.key`"],
    [["a[0]", "b"], "`a[0]`.b"],
    [["tick`s", "back\\slash"], "`tick\\`s`.`back\\\\slash`"],
    [["$id"], "`$id`"],
    [["tags", 2, "name"], "tags[2].name"],
  ])("%j <-> %s", (path, text) => {
    expect(formatFieldPath(path)).toBe(text);
    expect(parseFieldPath(text)).toEqual(path);
  });

  it("drops empty parts of a typed path", () => expect(parseFieldPath("a..b.")).toEqual(["a", "b"]));
});

describe("previews", () => {
  it.each<[string, unknown, string, string]>([
    ["80 characters whole", "x".repeat(80), "x".repeat(80), "x".repeat(80)],
    ["81 characters cut", "y".repeat(81), `${"y".repeat(77)}...`, "y".repeat(81)],
    ["array", [1, 2, 3], "[3] [1,2,3]", "[1,2,3]"],
    ["long array cut at 70", ["z".repeat(100)], `[1] ${`["${"z".repeat(100)}"]`.slice(0, 67)}...`, `["${"z".repeat(100)}"]`],
    ["absent", undefined, "—", "—"],
    ["null", null, "null", "null"],
    ["geopoint degrees", marker("firestore/geoPoint/1.0", { latitude: 1, longitude: 2 }), "1°N, 2°E", "1°N, 2°E"],
    ["southern latitude", marker("firestore/geoPoint/1.0", { latitude: -33.5, longitude: -2 }), "33.5°S, 2°W", "33.5°S, 2°W"],
    ["reference without path", { type: "firestore/documentReference/1.0", referencePath: "" }, "", ""],
    ["map", { a: new Timestamp(1, 0) }, '{"a":{"type":"firestore/timestamp/1.0","seconds":1,"nanoseconds":0}}', '{"a":{"type":"firestore/timestamp/1.0","seconds":1,"nanoseconds":0}}'],
  ])("%s", (_name, value, text, full) => expect(formatValuePreview(value, PREFS)).toEqual({ text, full }));

  it("follows the preferences", () => {
    const geo = marker("firestore/geoPoint/1.0", { latitude: 1, longitude: 2 });
    expect(formatValuePreview(geo, { ...PREFS, geopointFormat: "decimal" }).text).toBe("1, 2");
    const legacy = { __timestamp: "2024-03-01T09:30:00.123Z" };
    expect(formatValuePreview(legacy, { ...PREFS, timestampFormat: "iso", timestampTimeZone: "local" }).text).toBe("2024-03-01T09:30:00.123Z");
    expect(formatValuePreview(legacy, { ...PREFS, timestampTimeZone: "utc" }).text).toMatch(/\(UTC \+00:00\)$/);
  });
});

describe("edit texts and conversions", () => {
  it.each<[string, string, Parameters<typeof parseEditText>[1], unknown]>([
    ["abc as a number", "abc", "number", 0],
    ["12abc as a number", " 12abc", "number", 12],
    ["yes as a boolean", "yes", "boolean", true],
    ["bad JSON as a map", "{nope", "map", {}],
    ["bad JSON as an array", "nope", "array", []],
    ["a typed reference path", " users > alice / orders >o-1 ", "reference", { type: "firestore/documentReference/1.0", referencePath: "users/alice/orders/o-1" }],
    ["a geopoint", '{"latitude":3,"longitude":4,"x":1}', "geopoint", { type: "firestore/geoPoint/1.0", latitude: 3, longitude: 4 }],
    ["a bad geopoint", "[]", "geopoint", { type: "firestore/geoPoint/1.0", latitude: 0, longitude: 0 }],
    ["30 February rolls over", "2024-02-30, 10:00:00", "timestamp", new Date(2024, 2, 1, 10, 0, 0)],
    ["no timestamp", "soon", "timestamp", undefined],
  ])("%s", (_name, text, kind, value) => expect(parseEditText(text, kind)).toEqual(value));

  it("shows the text it parses", () => {
    const geo = marker("firestore/geoPoint/1.0", { latitude: 1, longitude: 2 });
    expect(valueToEditText(geo, "geopoint")).toBe('{"latitude":1,"longitude":2}');
    expect(valueToEditText({ a: new Timestamp(1, 0) }, "map")).toBe('{\n  "a": {\n    "type": "firestore/timestamp/1.0",\n    "seconds": 1,\n    "nanoseconds": 0\n  }\n}');
    expect(valueToEditText(null, "null")).toBe("");
  });

  it("cancels an unchanged edit and keeps an invalid timestamp open", () => {
    const commit = vi.fn();
    const cancel = vi.fn();
    commitEditText("7", "number", 7, "number", commit, cancel);
    expect(cancel).toHaveBeenCalledOnce();
    commitEditText("not a date", "timestamp", new Date(0), "timestamp", commit, cancel);
    expect(commit).not.toHaveBeenCalled();
    expect(cancel).toHaveBeenCalledOnce();
    commitEditText("7", "string", 7, "number", commit, cancel);
    expect(commit).toHaveBeenCalledWith("7");
  });

  it.each<[string, unknown, Parameters<typeof convertValueToType>[1], unknown]>([
    ["empty text to number", "", "number", null],
    ["hexadecimal text to number", " 0x1F ", "number", 31],
    ["Infinity text to number", "Infinity", "number", Infinity],
    ["NaN to number", NaN, "number", null],
    ["empty text to boolean", "", "boolean", false],
    ["2 to boolean", 2, "boolean", null],
    ["0 to timestamp is the epoch", 0, "timestamp", new Date("1970-01-01T00:00:00Z")],
    ["timestamp to text", new Timestamp(1, 0), "string", "1970-01-01T00:00:01.000Z"],
    ["reference to text", { type: "firestore/documentReference/1.0", referencePath: "a/b" }, "string", "a/b"],
    ["JSON array text", "[1]", "array", [1]],
    ["JSON array text to map", "[1]", "map", null],
    ["a timestamp is no map", ts(1, 0), "map", null],
    ["lat/lng object to geopoint", { latitude: 1, longitude: 2 }, "geopoint", { type: "firestore/geoPoint/1.0", latitude: 1, longitude: 2 }],
    ["text to bytes unchecked", "??", "bytes", { type: "firestore/bytes/1.0", bytes: "??" }],
    ["map to reference", {}, "reference", null],
  ])("convert %s", (_name, value, kind, expected) => {
    const result = convertValueToType(value, kind);
    if (expected === null) expect(result).toEqual({ ok: false });
    else expect(result).toEqual({ ok: true, value: expected });
  });
});
