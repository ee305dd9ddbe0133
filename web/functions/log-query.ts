// The log viewer's filter language: "key=value" words (the value read as JSON
// when it parses) and free text, which becomes the search. Pure; no DOM.
import { parseSearchTerm } from "../ui/helpers/search-term";

export const LOG_FILTER_KEYS = [
  "level",
  "search",
  "metadata.emulator",
  "metadata.emulator.name",
  "metadata.extension.instanceId",
  "metadata.function",
  "metadata.function.name",
] as const;

export type LogFilters = Record<string, unknown>;

export interface LogQuery {
  filters: LogFilters;
}

export interface LogEntry {
  level?: string;
  timestamp?: number;
  message?: string;
  data?: unknown;
  [other: string]: unknown;
}

/** One line a filter, "key=<compact JSON>", sorted. */
export function serializeLogQuery(filters: LogFilters): string {
  return Object.keys(filters)
    .map((key) => `${key}=${JSON.stringify(filters[key])}`)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .join("\n");
}

function isAcceptedKey(key: string): boolean {
  return (LOG_FILTER_KEYS as readonly string[]).includes(key) || key.startsWith("user.") || key.startsWith("user[");
}

// Stands in for an escaped character or a quoted blank while the words are found.
const PLACEHOLDER = "\u0001";
const FILTER_PIECE = /\S+\s?=\s?\S+/g;

function maskedCopy(text: string): string {
  let out = "";
  let quotes = 0;
  for (let i = 0; i < text.length; i++) {
    const char = text[i];
    if (i > 0 && text[i - 1] === "\\" && out[i - 1] !== PLACEHOLDER) {
      out += PLACEHOLDER;
      continue;
    }
    if (char === '"') quotes++;
    out += char === " " && quotes % 2 === 1 ? PLACEHOLDER : char;
  }
  return out;
}

function parseValue(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

export function parseLogQuery(text: string): LogQuery {
  const masked = maskedCopy(text);
  const pieces: { text: string; lineBreak: boolean }[] = [];
  let offset = 0;
  for (const line of masked.split("\n")) {
    let at = 0;
    for (const match of line.matchAll(FILTER_PIECE)) {
      const start = match.index ?? 0;
      if (start > at) pieces.push({ text: text.slice(offset + at, offset + start), lineBreak: false });
      pieces.push({ text: text.slice(offset + start, offset + start + match[0].length), lineBreak: false });
      at = start + match[0].length;
    }
    if (at < line.length) pieces.push({ text: text.slice(offset + at, offset + line.length), lineBreak: false });
    pieces.push({ text: "\n", lineBreak: true });
    offset += line.length + 1;
  }

  const filters: LogFilters = {};
  const free: string[] = [];
  for (const piece of pieces) {
    if (piece.lineBreak) continue;
    const eq = piece.text.indexOf("=");
    const isFilter = eq >= 0 && piece.text.slice(1, -1).includes("=");
    if (!isFilter) {
      if (piece.text.trim()) free.push(piece.text.trim());
      continue;
    }
    const key = piece.text.slice(0, eq).trim();
    if (!isAcceptedKey(key)) continue;
    const rest = piece.text.slice(eq + 1);
    const second = rest.indexOf("=");
    filters[key] = parseValue(second >= 0 ? rest.slice(0, second) : rest);
  }
  const freeText = free.join(" ").trim();
  const given = typeof filters.search === "string" ? filters.search : filters.search !== undefined && filters.search !== null ? String(filters.search) : "";
  const search = [given, freeText].filter((part) => part !== "").join(" ");
  if (search !== "") filters.search = search;
  else delete filters.search;
  return { filters };
}

type PathSegment = string | number;

const PATH_START = /^[^.[\]]+/;
const PATH_PART = /^(?:\.([^.[\]]+)|\[(\d+)\]|\['([^']*)'\]|\["([^"]*)"\])/;

function compilePath(key: string): PathSegment[] | null {
  const first = PATH_START.exec(key);
  if (!first) return null;
  const segments: PathSegment[] = [first[0]];
  let rest = key.slice(first[0].length);
  while (rest) {
    const part = PATH_PART.exec(rest);
    if (!part) return null;
    segments.push(part[1] ?? (part[2] !== undefined ? Number(part[2]) : (part[3] ?? part[4])));
    rest = rest.slice(part[0].length);
  }
  return segments;
}

/** The value at a filter key's path in an entry, each key's path parsed once. */
function readPath(path: readonly PathSegment[], entry: unknown): unknown {
  let value: unknown = entry;
  for (const segment of path) {
    if (typeof value !== "object" || value === null) return undefined;
    if (Array.isArray(value)) {
      if (typeof segment !== "number") return undefined;
      value = value[segment];
    } else {
      if (!Object.hasOwn(value, segment)) return undefined;
      value = (value as Record<string, unknown>)[segment];
    }
    if (value === undefined) return undefined;
  }
  return value;
}

const NO_VALUE = () => undefined;

/** The value at a filter key's path in an entry, each key's path parsed once. */
export class LogFieldGetterCache {
  private readonly getters = new Map<string, (entry: unknown) => unknown>();

  /** The reader of one key's path; a key that is no path reads nothing. */
  getter(key: string): (entry: unknown) => unknown {
    let getter = this.getters.get(key);
    if (getter === undefined) {
      const path = compilePath(key);
      getter = path === null ? NO_VALUE : (entry) => readPath(path, entry);
      this.getters.set(key, getter);
    }
    return getter;
  }

  getOrCompile(key: string, entry: unknown): unknown {
    return this.getter(key)(entry);
  }
}

function entryPath(key: string): string {
  return /^(user\.|metadata\.|user\[|metadata\[)/.test(key) ? `data.${key}` : key;
}

function textForm(value: unknown): string {
  return typeof value === "string" ? value : JSON.stringify(value);
}

export type LogEntryTest = (entry: LogEntry, entryText?: string) => boolean;

/**
 * The query as one test of an entry: the search term and each key's path are
 * read once, so that testing many entries costs one walk a filter and, for
 * the search, one look into the entry's lower-cased JSON text (`entryText`
 * when the caller keeps it). The field filters go first: they are cheaper.
 */
export function compileLogQuery(query: LogQuery, cache: LogFieldGetterCache): LogEntryTest {
  const fields: ((entry: LogEntry) => boolean)[] = [];
  let search: { term: string; isNegative: boolean } | null = null;
  for (const [key, wanted] of Object.entries(query.filters)) {
    if (key === "search") {
      if (typeof wanted !== "string") continue;
      const parsed = parseSearchTerm(wanted);
      if (parsed.term !== "") search = parsed;
      continue;
    }
    const read = cache.getter(entryPath(key));
    const anyValue = wanted === "*" || wanted === undefined;
    const members = Array.isArray(wanted) ? new Set(wanted.map((member) => textForm(member).toLowerCase())) : null;
    const exact = members || anyValue ? null : textForm(wanted);
    fields.push((entry) => {
      const value = read(entry);
      if (value === undefined || value === null || value === false || value === 0 || value === "") return false;
      if (anyValue) return true;
      const text = textForm(value);
      return members ? members.has(text.toLowerCase()) : text === exact;
    });
  }
  return (entry, entryText) => {
    for (const field of fields) if (!field(entry)) return false;
    if (search === null) return true;
    const found = (entryText ?? JSON.stringify(entry).toLowerCase()).includes(search.term);
    return found !== search.isNegative;
  };
}

export function matchesLogQuery(query: LogQuery, entry: LogEntry, cache: LogFieldGetterCache, entryText?: string): boolean {
  return compileLogQuery(query, cache)(entry, entryText);
}

export function normalizeSeverity(text: unknown): string | null {
  if (typeof text !== "string" || text === "") return null;
  const lower = text.toLowerCase();
  if (lower === "warning") return "warn";
  if (lower === "notice") return "info";
  if (lower === "critical" || lower === "alert" || lower === "emergency") return "error";
  return lower;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

/** Whether an entry is a function's own line. */
export function isFunctionEntry(entry: LogEntry): boolean {
  const metadata = isObject(entry.data) && isObject(entry.data.metadata) ? entry.data.metadata : null;
  if (!metadata) return false;
  const emulator = isObject(metadata.emulator) ? metadata.emulator.name : undefined;
  const fn = isObject(metadata.function) ? metadata.function.name : undefined;
  return emulator === "functions" || (fn !== undefined && fn !== null);
}

const SEVERITY_IN_MESSAGE = /"severity"\s*:\s*"([A-Za-z]+)"/;

export function logLevelOf(entry: LogEntry): string {
  const data = isObject(entry.data) ? entry.data : {};
  const user = isObject(data.user) ? data.user : {};
  const metadata = isObject(data.metadata) ? data.metadata : {};
  const text = (value: unknown) => (typeof value === "string" ? value : undefined);
  const candidates: unknown[] = [];
  if (isFunctionEntry(entry)) candidates.push(text(user.severity), text(user.level));
  candidates.push(entry.level, metadata.level, text(user.severity), text(user.level), text(user["logging.googleapis.com/severity"]));
  candidates.push(typeof entry.message === "string" ? SEVERITY_IN_MESSAGE.exec(entry.message)?.[1] : undefined);
  for (const candidate of candidates) {
    const level = normalizeSeverity(candidate);
    if (level) return level;
  }
  return "info";
}
