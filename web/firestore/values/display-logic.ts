// Previews, colours, edit texts and kind conversions of Firestore values, and
// their display by the user's preferences. No DOM.
import { formatTimestampInput, parseTimestampInput } from "../../ui/helpers/firestore-timestamp";
import {
  bytesMarker,
  bytesToBase64,
  type FirestoreValueType,
  geoPointMarker,
  isBytesValue,
  isGeoPointValue,
  isPlainMap,
  isReferenceValue,
  isTimestampValue,
  referenceMarker,
  referencePathOf,
  timestampToDate,
  toWireValue,
} from "./wire-logic";

export { formatTimestampInput, parseTimestampInput };

export interface FirestoreDisplayPrefs {
  timestampFormat: "local" | "iso";
  timestampTimeZone: "local" | "utc";
  geopointFormat: "degrees" | "decimal";
  numberFormat: "raw" | "locale";
}

export const DEFAULT_FIRESTORE_DISPLAY_PREFS: FirestoreDisplayPrefs = {
  timestampFormat: "local",
  timestampTimeZone: "local",
  geopointFormat: "degrees",
  numberFormat: "raw",
};

// ---- display -------------------------------------------------------------------

const pad2 = (n: number) => String(n).padStart(2, "0");

// Building a date formatter costs far more than using one: one of each per zone.
const dateFormatters = new Map<string, { text: Intl.DateTimeFormat; zoneName: Intl.DateTimeFormat }>();
function dateFormattersFor(zone: "local" | "utc") {
  let formatters = dateFormatters.get(zone);
  if (!formatters) {
    const timeZone = zone === "utc" ? "UTC" : undefined;
    formatters = {
      text: new Intl.DateTimeFormat(undefined, { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23", timeZone }),
      zoneName: new Intl.DateTimeFormat(undefined, { timeZoneName: "short", timeZone }),
    };
    dateFormatters.set(zone, formatters);
  }
  return formatters;
}

export function formatLocalTimestamp(date: Date, zone: "local" | "utc"): string {
  const formatters = dateFormattersFor(zone);
  const text = formatters.text.format(date);
  const zoneName = formatters.zoneName.formatToParts(date).find((p) => p.type === "timeZoneName")?.value ?? "UTC";
  const offsetMinutes = zone === "utc" ? 0 : -date.getTimezoneOffset();
  const sign = offsetMinutes >= 0 ? "+" : "-";
  const abs = Math.abs(offsetMinutes);
  return `${text} (${zoneName} ${sign}${pad2(Math.floor(abs / 60))}:${pad2(abs % 60)})`;
}

export function formatTimestamp(date: Date, prefs: FirestoreDisplayPrefs): string {
  if (Number.isNaN(date.getTime())) return "Invalid Date";
  return prefs.timestampFormat === "iso" ? date.toISOString() : formatLocalTimestamp(date, prefs.timestampTimeZone);
}

export function formatGeoPoint(point: { latitude: number; longitude: number }, prefs: FirestoreDisplayPrefs): string {
  const { latitude, longitude } = point;
  if (prefs.geopointFormat === "decimal") return `${latitude}, ${longitude}`;
  return `${Math.abs(latitude)}°${latitude >= 0 ? "N" : "S"}, ${Math.abs(longitude)}°${longitude >= 0 ? "E" : "W"}`;
}

export function formatNumber(value: number, prefs: FirestoreDisplayPrefs): string {
  return prefs.numberFormat === "locale" ? value.toLocaleString() : String(value);
}

// ---- previews ------------------------------------------------------------------

const cut = (text: string, max: number) => (text.length > max ? `${text.slice(0, max - 3)}...` : text);

const compactJson = (value: unknown): string | null => {
  try {
    return JSON.stringify(toWireValue(value)) ?? null;
  } catch {
    return null;
  }
};

export function formatValuePreview(value: unknown, prefs: FirestoreDisplayPrefs): { text: string; full: string } {
  const same = (text: string) => ({ text, full: text });
  if (value === undefined) return same("—");
  if (value === null) return same("null");
  if (typeof value === "string") return { text: cut(value, 80), full: value };
  if (typeof value === "number") return same(formatNumber(value, prefs));
  if (typeof value === "boolean") return same(value ? "true" : "false");
  if (isTimestampValue(value)) return same(formatTimestamp(timestampToDate(value), prefs));
  if (isGeoPointValue(value)) return same(formatGeoPoint(value as { latitude: number; longitude: number }, prefs));
  if (isReferenceValue(value)) {
    const path = referencePathOf(value) ?? "reference";
    return { text: cut(path, 80), full: path };
  }
  if (isBytesValue(value)) {
    const text = bytesToBase64(value) || "bytes";
    return { text: cut(text, 80), full: text };
  }
  if (Array.isArray(value)) {
    const json = compactJson(value);
    if (json === null) return same(`[${value.length}]`);
    return { text: `[${value.length}] ${cut(json, 70)}`, full: json };
  }
  if (typeof value === "object") {
    const json = compactJson(value);
    if (json === null) return same("[object]");
    return { text: cut(json, 80), full: json };
  }
  const text = String(value);
  return { text: cut(text, 80), full: text };
}

const COLOR_CLASSES: Record<string, string> = {
  string: "text-foreground",
  number: "text-violet-300",
  boolean: "text-amber-400",
  timestamp: "text-sky-400",
  reference: "text-orange-300",
  geopoint: "text-rose-400",
  bytes: "text-emerald-400",
  null: "text-muted italic",
  array: "text-muted",
  map: "text-muted",
};

export const valueTypeColorClass = (kind: string) => COLOR_CLASSES[kind] ?? "text-foreground";

// ---- edit texts ----------------------------------------------------------------

export function valueToEditText(value: unknown, kind: FirestoreValueType): string {
  if (kind === "null") return "";
  if (kind === "timestamp" && isTimestampValue(value)) return formatTimestampInput(timestampToDate(value));
  if (kind === "geopoint" && value !== null && typeof value === "object") {
    const { latitude, longitude } = value as { latitude: unknown; longitude: unknown };
    return JSON.stringify({ latitude, longitude });
  }
  if (kind === "bytes") return bytesToBase64(value);
  if ((kind === "array" && Array.isArray(value)) || (kind === "map" && value !== null && typeof value === "object")) {
    return JSON.stringify(toWireValue(value), null, 2);
  }
  if (kind === "reference" && value !== null && typeof value === "object") return referencePathOf(value) ?? "";
  return value === null || value === undefined ? "" : String(value);
}

/** A path typed by hand: ">" read as "/", segments trimmed, empty ones dropped. */
export function normalizeTypedPath(text: string): string {
  return text
    .replace(/>/g, "/")
    .split("/")
    .map((segment) => segment.trim())
    .filter((segment) => segment !== "")
    .join("/");
}

const isGeoObject = (value: unknown): value is { latitude: number; longitude: number } =>
  value !== null && typeof value === "object" && typeof (value as { latitude?: unknown }).latitude === "number" && typeof (value as { longitude?: unknown }).longitude === "number";

const parseJson = (text: string): { ok: true; value: unknown } | { ok: false } => {
  try {
    return { ok: true, value: JSON.parse(text) };
  } catch {
    return { ok: false };
  }
};

export function parseEditText(text: string | boolean, kind: FirestoreValueType): unknown {
  if (kind === "boolean" && typeof text === "boolean") return text;
  const input = String(text);
  switch (kind) {
    case "null":
      return null;
    case "string":
      return input;
    case "number": {
      // The longest numeric prefix, leading blanks ignored.
      const number = parseFloat(input);
      return Number.isNaN(number) ? 0 : number;
    }
    case "boolean":
      return ["true", "1", "yes"].includes(input.trim().toLowerCase());
    case "timestamp":
      return parseTimestampInput(input) ?? undefined;
    case "geopoint": {
      const parsed = parseJson(input);
      return parsed.ok && isGeoObject(parsed.value) ? geoPointMarker(parsed.value.latitude, parsed.value.longitude) : geoPointMarker(0, 0);
    }
    case "bytes":
      return bytesMarker(input.trim());
    case "array":
    case "map": {
      const parsed = parseJson(input);
      return parsed.ok ? parsed.value : kind === "array" ? [] : {};
    }
    case "reference":
      return referenceMarker(normalizeTypedPath(input));
    default:
      return input;
  }
}

export function isValidEditValue(value: unknown, kind: FirestoreValueType): boolean {
  if (kind !== "timestamp") return true;
  return value instanceof Date && !Number.isNaN(value.getTime());
}

export function commitEditText(
  text: string,
  kind: FirestoreValueType,
  previousValue: unknown,
  previousKind: FirestoreValueType,
  commit: (value: unknown) => void,
  cancel: () => void,
): void {
  if (kind === previousKind && text === valueToEditText(previousValue, previousKind)) {
    cancel();
    return;
  }
  const parsed = parseEditText(text, kind);
  if (isValidEditValue(parsed, kind)) commit(parsed);
}

// ---- defaults and conversions ------------------------------------------------------

export function defaultValueForType(kind: FirestoreValueType | string): unknown {
  switch (kind) {
    case "timestamp":
      return new Date();
    case "string":
      return "";
    case "number":
      return 0;
    case "boolean":
      return false;
    case "array":
      return [];
    case "map":
      return {};
    case "geopoint":
      return geoPointMarker(0, 0);
    case "reference":
      return referenceMarker("");
    case "null":
      return null;
    case "bytes":
      return bytesMarker("");
    default:
      return "";
  }
}

export type ConvertResult = { ok: true; value: unknown } | { ok: false };

const NO: ConvertResult = { ok: false };
const yes = (value: unknown): ConvertResult => ({ ok: true, value });

// Decimal, exponent, hexadecimal and Infinity forms, as the platform's Number reads them.
const WHOLE_NUMBER = /^[+-]?(?:Infinity|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?|0[xX][0-9a-fA-F]+|0[oO][0-7]+|0[bB][01]+)$/;

export function convertValueToType(value: unknown, kind: FirestoreValueType): ConvertResult {
  switch (kind) {
    case "null":
      return yes(null);
    case "string":
      if (value === null || value === undefined) return yes("");
      if (typeof value === "string" || typeof value === "number" || typeof value === "boolean") return yes(String(value));
      if (isReferenceValue(value)) return yes(referencePathOf(value) ?? "");
      if (value instanceof Date) return Number.isNaN(value.getTime()) ? NO : yes(value.toISOString());
      if (isTimestampValue(value)) {
        const date = timestampToDate(value);
        return Number.isNaN(date.getTime()) ? NO : yes(date.toISOString());
      }
      return NO;
    case "number":
      if (typeof value === "number") return Number.isNaN(value) ? NO : yes(value);
      if (typeof value === "boolean") return yes(value ? 1 : 0);
      if (typeof value === "string" && WHOLE_NUMBER.test(value.trim())) return yes(Number(value.trim()));
      return NO;
    case "boolean":
      if (typeof value === "boolean") return yes(value);
      if (typeof value === "string") {
        const text = value.trim().toLowerCase();
        if (["true", "1", "yes"].includes(text)) return yes(true);
        if (["false", "0", "no", ""].includes(text)) return yes(false);
        return NO;
      }
      if (value === 0) return yes(false);
      if (value === 1) return yes(true);
      return NO;
    case "timestamp": {
      if (value instanceof Date) return Number.isNaN(value.getTime()) ? NO : yes(value);
      if (isTimestampValue(value)) return yes(timestampToDate(value));
      if (typeof value === "number" && !Number.isNaN(value)) {
        const date = new Date(value);
        return Number.isNaN(date.getTime()) ? NO : yes(date);
      }
      if (typeof value === "string") {
        const date = parseTimestampInput(value);
        return date ? yes(date) : NO;
      }
      return NO;
    }
    case "array":
      if (Array.isArray(value)) return yes(value);
      if (value === null || value === undefined) return yes([]);
      if (typeof value === "string") {
        const parsed = parseJson(value);
        return parsed.ok && Array.isArray(parsed.value) ? yes(parsed.value) : NO;
      }
      return NO;
    case "map":
      if (isPlainMap(value) && !(value instanceof Date)) return yes(value);
      if (value === null || value === undefined) return yes({});
      if (typeof value === "string") {
        const parsed = parseJson(value);
        return parsed.ok && parsed.value !== null && typeof parsed.value === "object" && !Array.isArray(parsed.value) ? yes(parsed.value) : NO;
      }
      return NO;
    case "reference":
      if (typeof value === "string") return yes(referenceMarker(normalizeTypedPath(value)));
      if (isReferenceValue(value)) return yes(referenceMarker(referencePathOf(value) ?? ""));
      return NO;
    case "geopoint":
      if (isGeoPointValue(value) || isGeoObject(value)) {
        const { latitude, longitude } = value as { latitude: number; longitude: number };
        return yes(geoPointMarker(latitude, longitude));
      }
      if (typeof value === "string") {
        const parsed = parseJson(value);
        return parsed.ok && isGeoObject(parsed.value) ? yes(geoPointMarker(parsed.value.latitude, parsed.value.longitude)) : NO;
      }
      return NO;
    case "bytes":
      if (isBytesValue(value)) return yes(bytesMarker(bytesToBase64(value)));
      if (typeof value === "string") return yes(bytesMarker(value));
      return NO;
    default:
      return NO;
  }
}
