// What the logs page shows, without React: the effective query, the shown
// entries, the menus' counts, the chips, and the text of a row.
import { urlHost } from "../ui/helpers/host-url";
import { LogFieldGetterCache, logLevelOf, matchesLogQuery, parseLogQuery, type LogEntry, type LogFilters, type LogQuery } from "./log-query";

export const LOG_PAGE_SIZE = 50;
export const FUNCTION_NAME_KEY = "metadata.function.name";

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

// Each entry's lower-cased JSON text, made once and dropped with the entry.
const searchTexts = new WeakMap<object, string>();
export function entrySearchText(entry: LogEntry): string {
  let text = searchTexts.get(entry);
  if (text === undefined) {
    text = JSON.stringify(entry).toLowerCase();
    searchTexts.set(entry, text);
  }
  return text;
}

const entryKeys = new WeakMap<object, string>();
let nextEntryKey = 0;
/** A stable key per entry object, "log-<n>". */
export function logEntryKey(entry: LogEntry): string {
  let key = entryKeys.get(entry);
  if (key === undefined) {
    key = `log-${nextEntryKey++}`;
    entryKeys.set(entry, key);
  }
  return key;
}

/** The query text with the page filter as its search and the selected levels as its level. */
export function effectiveLogQuery(queryText: string, filterText: string, levels: readonly string[]): LogQuery {
  const { filters } = parseLogQuery(queryText);
  const next: LogFilters = { ...filters };
  if (filterText.trim()) next.search = filterText.trim();
  else delete next.search;
  if (levels.length > 0) next.level = [...levels];
  else delete next.level;
  return { filters: next };
}

export function withoutFilter(query: LogQuery, key: string): LogQuery {
  const filters = { ...query.filters };
  delete filters[key];
  return { filters };
}

export function matchesEntry(query: LogQuery, entry: LogEntry, cache: LogFieldGetterCache): boolean {
  return matchesLogQuery(query, entry, cache, entrySearchText(entry));
}

/** The matching entries in ascending time, equal times in arrival order. */
export function shownLogEntries(entries: readonly LogEntry[], query: LogQuery, cache: LogFieldGetterCache): LogEntry[] {
  const shown = entries.filter((entry) => matchesEntry(query, entry, cache));
  let sorted = true;
  for (let i = 1; i < shown.length && sorted; i++) sorted = (shown[i - 1].timestamp ?? 0) <= (shown[i].timestamp ?? 0);
  // Array.prototype.sort is stable, so equal times keep their arrival order.
  return sorted ? shown : shown.sort((a, b) => (a.timestamp ?? 0) - (b.timestamp ?? 0));
}

export function functionNameOf(entry: LogEntry): string | null {
  const metadata = isObject(entry.data) && isObject(entry.data.metadata) ? entry.data.metadata : null;
  const fn = metadata && isObject(metadata.function) ? metadata.function.name : undefined;
  return typeof fn === "string" && fn !== "" ? fn : null;
}

export function emulatorNameOf(entry: LogEntry): string | null {
  const metadata = isObject(entry.data) && isObject(entry.data.metadata) ? entry.data.metadata : null;
  const name = metadata && isObject(metadata.emulator) ? metadata.emulator.name : undefined;
  return typeof name === "string" && name !== "" ? name : null;
}

export function selectedFunctionNames(filters: LogFilters): string[] {
  const value = filters[FUNCTION_NAME_KEY];
  if (Array.isArray(value)) return value.map(String);
  return typeof value === "string" && value.trim() ? [value] : [];
}

const LEVEL_ORDER = ["error", "warn", "warning", "info", "debug", "verbose"];

function orderLevels(levels: Iterable<string>): string[] {
  return [...levels].sort((a, b) => {
    const ia = LEVEL_ORDER.indexOf(a);
    const ib = LEVEL_ORDER.indexOf(b);
    if (ia >= 0 || ib >= 0) return (ia < 0 ? LEVEL_ORDER.length : ia) - (ib < 0 ? LEVEL_ORDER.length : ib);
    return a < b ? -1 : a > b ? 1 : 0;
  });
}

export interface MenuCounts {
  /** Present names (or levels) in menu order, each with the count of entries matching the query without that menu's filter. */
  items: { id: string; count: number }[];
}

export function functionMenu(entries: readonly LogEntry[], query: LogQuery, cache: LogFieldGetterCache): MenuCounts {
  const others = withoutFilter(query, FUNCTION_NAME_KEY);
  const counts = new Map<string, number>();
  for (const entry of entries) {
    const name = functionNameOf(entry);
    if (name === null) continue;
    if (!counts.has(name)) counts.set(name, 0);
    if (matchesEntry(others, entry, cache)) counts.set(name, (counts.get(name) ?? 0) + 1);
  }
  return { items: [...counts.keys()].sort((a, b) => a.localeCompare(b)).map((id) => ({ id, count: counts.get(id) ?? 0 })) };
}

export function levelMenu(entries: readonly LogEntry[], query: LogQuery, cache: LogFieldGetterCache): MenuCounts {
  const others = withoutFilter(query, "level");
  const counts = new Map<string, number>();
  for (const entry of entries) {
    const level = String(entry.level ?? "info");
    if (!counts.has(level)) counts.set(level, 0);
    if (matchesEntry(others, entry, cache)) counts.set(level, (counts.get(level) ?? 0) + 1);
  }
  return { items: orderLevels(counts.keys()).map((id) => ({ id, count: counts.get(id) ?? 0 })) };
}

function hasValue(value: unknown): boolean {
  if (Array.isArray(value)) return value.length > 0;
  if (typeof value === "string") return value.trim() !== "";
  return value !== undefined && value !== null;
}

export function hasActiveLogFilters(query: LogQuery): boolean {
  return Object.values(query.filters).some(hasValue);
}

export interface LogFilterChip {
  key: string;
  member?: string;
  label: string;
}

export function logFilterChips(query: LogQuery): LogFilterChip[] {
  const chips: LogFilterChip[] = [];
  for (const [key, value] of Object.entries(query.filters)) {
    if (Array.isArray(value)) {
      for (const member of value) {
        const text = String(member);
        if (text.trim()) chips.push({ key, member: text, label: `${key}: ${text}` });
      }
    } else if (typeof value === "string" && value.trim()) {
      chips.push({ key, label: `${key}: ${value}` });
    }
  }
  return chips;
}

/** The effective filters without one chip's filter. */
export function filtersWithoutChip(query: LogQuery, chip: LogFilterChip): LogFilters {
  const filters = { ...query.filters };
  const value = filters[chip.key];
  if (chip.member !== undefined && Array.isArray(value)) {
    const rest = value.filter((member) => String(member) !== chip.member);
    if (rest.length > 0) filters[chip.key] = rest;
    else delete filters[chip.key];
  } else {
    delete filters[chip.key];
  }
  return filters;
}

const blank = (value: unknown): boolean => typeof value !== "string" || value.trim() === "";

export function userMessageOf(entry: LogEntry): string | null {
  const user = isObject(entry.data) ? entry.data.user : undefined;
  const message = isObject(user) ? user.message : undefined;
  return typeof message === "string" && !blank(message) ? message : null;
}

/** The entry's primary text. */
export function logEntryText(entry: LogEntry): string {
  if (!blank(entry.message)) return entry.message as string;
  const metadata = isObject(entry.data) && isObject(entry.data.metadata) ? entry.data.metadata : null;
  if (metadata && !blank(metadata.message)) return metadata.message as string;
  return userMessageOf(entry) ?? "";
}

// eslint-disable-next-line no-control-regex
const COLOUR_SEQUENCE = /\u001b\[[0-9;]*m/g;

/** A function's line without terminal colours and without its leading ">". */
export function cleanFunctionLogText(text: string): string {
  return text.replace(COLOUR_SEQUENCE, "").replace(/^\s*>\s*/, "");
}

export function isFunctionLogEntry(entry: LogEntry): boolean {
  return emulatorNameOf(entry) === "functions" || functionNameOf(entry) !== null;
}

export function shownLogText(entry: LogEntry): string {
  const text = userMessageOf(entry) ?? (logEntryText(entry) || (typeof entry.message === "string" ? entry.message : "[structured log entry]"));
  return isFunctionLogEntry(entry) ? cleanFunctionLogText(text) : text;
}

export function payloadOf(entry: LogEntry): Record<string, unknown> | null {
  const user = isObject(entry.data) ? entry.data.user : undefined;
  return isObject(user) && Object.keys(user).length > 0 ? user : null;
}

function looksLikeJson(text: string): boolean {
  const trimmed = text.trim();
  if (!((trimmed.startsWith("{") && trimmed.endsWith("}")) || (trimmed.startsWith("[") && trimmed.endsWith("]")))) return false;
  try {
    JSON.parse(trimmed);
    return true;
  } catch {
    return false;
  }
}

export function isLongLogText(text: string): boolean {
  const normal = text.replace(/\r\n/g, "\n").trimEnd();
  return (normal.includes("\n") || normal.length > 160) && !looksLikeJson(text);
}

/** "ws:" to the logging host; "wss:" only for a page served over https outside the desktop shell. */
export function loggingSocketUrl(host: string, port: number, pageProtocol: string, isDesktop: boolean): string {
  const scheme = pageProtocol === "https:" && !isDesktop ? "wss:" : "ws:";
  return `${scheme}//${urlHost(host)}:${port}`;
}

export function createLogFieldCache(): LogFieldGetterCache {
  return new LogFieldGetterCache();
}

/**
 * A stream message as an entry with its normalised level, or null: a message
 * that is not an object, or an entry from before the last Clear (the stream
 * replays its history on every connection).
 */
export function acceptLogMessage(message: unknown, clearedAt: number): LogEntry | null {
  if (!isObject(message)) return null;
  const entry = message as LogEntry;
  const time = typeof entry.timestamp === "number" ? entry.timestamp : null;
  if (clearedAt > 0 && (time === null || time <= clearedAt)) return null;
  entry.level = logLevelOf(entry);
  return entry;
}
