// What the logs page shows, without React: the effective query, the shown
// entries, the menus' counts, the chips, and the text of a row.
import { urlHost } from "../ui/helpers/host-url";
import { parseSearchTerm } from "../ui/helpers/search-term";
import { compileLogQuery, LogFieldGetterCache, logLevelOf, parseLogQuery, type LogEntry, type LogFilters, type LogQuery } from "./log-query";

export const LOG_PAGE_SIZE = 50;
export const FUNCTION_NAME_KEY = "metadata.function.name";

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

// Each entry's lower-cased JSON text, made once and kept on the entry under a
// symbol, which its JSON text (copied, shown raw) leaves out.
const SEARCH_TEXT = Symbol("searchText");
export function entrySearchText(entry: LogEntry): string {
  const kept = entry as LogEntry & { [SEARCH_TEXT]?: string };
  return (kept[SEARCH_TEXT] ??= JSON.stringify(entry).toLowerCase());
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

/**
 * The rows of the drawn entries, as React keys: rows are recycled, each shows one
 * entry at a time. `previous` holds the last drawn keys in their order, with their rows.
 * When most entries that stay moved by one step (new entries at the bottom, older
 * ones revealed at the top) they keep their rows and only the ends change. Otherwise
 * (another filter) the rows stay where they stand and show the new entries in order,
 * so that nothing is moved in the page.
 */
export function logRowSlots(previous: ReadonlyMap<string, number>, keys: readonly string[]): { slots: number[]; next: Map<string, number> } {
  const before = [...previous.values()];
  const positionOf = new Map<string, number>();
  [...previous.keys()].forEach((key, i) => positionOf.set(key, i));
  const steps = new Map<number, number>();
  keys.forEach((key, i) => {
    const at = positionOf.get(key);
    if (at !== undefined) steps.set(at - i, (steps.get(at - i) ?? 0) + 1);
  });
  let step: number | null = null;
  let most = 0;
  for (const [shift, count] of steps) {
    if (count > most) [step, most] = [shift, count];
  }
  const slots = new Array<number>(keys.length).fill(-1);
  const taken = new Set<number>();
  if (step !== null && most * 2 >= Math.min(before.length, keys.length)) {
    keys.forEach((key, i) => {
      const at = positionOf.get(key);
      if (at !== undefined && at - i === step) {
        slots[i] = before[at];
        taken.add(slots[i]);
      }
    });
  }
  const freed = before.filter((slot) => !taken.has(slot));
  let f = 0;
  let unused = 0;
  for (let i = 0; i < keys.length; i++) {
    if (slots[i] !== -1) continue;
    if (f < freed.length) slots[i] = freed[f++];
    else {
      // Every row of before is taken by now: a new row takes the first number no row has.
      while (taken.has(unused)) unused++;
      slots[i] = unused;
    }
    taken.add(slots[i]);
  }
  return { slots, next: new Map(keys.map((key, i) => [key, slots[i]])) };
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

/** The query as a test of one entry, searching the entry's kept text. */
export function entryTest(query: LogQuery, cache: LogFieldGetterCache): (entry: LogEntry) => boolean {
  const test = compileLogQuery(query, cache);
  return (entry) => test(entry, entrySearchText(entry));
}

const byTime = (a: LogEntry, b: LogEntry) => (a.timestamp ?? 0) - (b.timestamp ?? 0);

function isInTimeOrder(entries: readonly LogEntry[], from = 1): boolean {
  for (let i = Math.max(1, from); i < entries.length; i++) if ((entries[i - 1].timestamp ?? 0) > (entries[i].timestamp ?? 0)) return false;
  return true;
}

/** The matching entries in ascending time, equal times in arrival order. */
export function shownLogEntries(entries: readonly LogEntry[], query: LogQuery, cache: LogFieldGetterCache): LogEntry[] {
  const shown = entries.filter(entryTest(query, cache));
  // Array.prototype.sort is stable, so equal times keep their arrival order.
  return isInTimeOrder(shown) ? shown : shown.sort(byTime);
}

// Whether `next` is `previous` with entries appended (the stream only appends; Clear starts a new list).
function hasGrownFrom(next: readonly LogEntry[], previous: readonly LogEntry[]): boolean {
  if (next.length < previous.length) return false;
  const n = previous.length;
  return n === 0 || (next[0] === previous[0] && next[n - 1] === previous[n - 1]);
}

/**
 * One pass of a query over a growing entry list: while the query stays the
 * same and the list only grows, only the new entries are looked at. A pass
 * may also start from what an earlier complete pass kept (`narrowedFrom`),
 * in place of every entry that pass had looked at.
 */
abstract class IncrementalPass<T> {
  private entries: readonly LogEntry[] = [];
  private query: LogQuery | null = null;
  /** Taken in first, standing for `entries[0..done)` as it was at the start. */
  private head: readonly LogEntry[] = [];
  private headDone = 0;
  /** How many of `entries` have been taken in (or stood for by `head`). */
  private done = 0;
  /** Whether entries were taken in since the value was last made. */
  private taken = false;
  protected value: T;

  constructor(protected readonly cache: LogFieldGetterCache) {
    this.value = this.empty();
  }

  protected abstract empty(): T;
  protected abstract start(query: LogQuery): void;
  /** Takes in `entries[from..end)`. */
  protected abstract add(entries: readonly LogEntry[], from: number, end: number): void;
  /** The value with what was taken in since it was last made. */
  protected abstract finish(): T;
  /**
   * For a pass of `next` after a complete pass of `previous` over the same
   * entries: the entries of the earlier pass that `next` can keep or count,
   * in their order, or null to look at every entry again. Called before `start`.
   */
  protected narrowedFrom(_next: LogQuery, _previous: LogQuery): readonly LogEntry[] | null {
    return null;
  }

  update(entries: readonly LogEntry[], query: LogQuery): T {
    return this.updateSome(entries, query, Infinity)!;
  }

  /**
   * `update` in steps: takes in at most `budget` entries not yet looked at, and
   * answers the value once every entry is in, else null (call again to go on).
   */
  updateSome(entries: readonly LogEntry[], query: LogQuery, budget: number): T | null {
    const grown = hasGrownFrom(entries, this.entries);
    if (query !== this.query || !grown) {
      const complete = this.query !== null && this.headDone === this.head.length && this.done === this.entries.length;
      const head = grown && complete ? this.narrowedFrom(query, this.query!) : null;
      this.query = query;
      this.value = this.empty();
      this.start(query);
      this.head = head ?? [];
      this.headDone = 0;
      this.done = head ? this.entries.length : 0;
      this.taken = false;
    }
    this.entries = entries;
    let left = budget;
    if (this.headDone < this.head.length) {
      const end = Math.min(this.head.length, this.headDone + left);
      this.add(this.head, this.headDone, end);
      left -= end - this.headDone;
      this.headDone = end;
      this.taken = true;
      if (end < this.head.length) return null;
    }
    const end = Math.min(entries.length, this.done + left);
    if (end > this.done) {
      this.add(entries, this.done, end);
      this.taken = true;
    }
    this.done = end;
    if (end < entries.length) return null;
    if (this.taken) this.value = this.finish();
    this.taken = false;
    return this.value;
  }
}

/** The shown entries of the list, kept up to date as entries arrive. */
export class ShownLogEntries extends IncrementalPass<LogEntry[]> {
  private test: (entry: LogEntry) => boolean = () => true;

  protected empty(): LogEntry[] {
    return [];
  }

  protected start(query: LogQuery): void {
    this.test = entryTest(query, this.cache);
    this.added = [];
  }

  private added: LogEntry[] = [];

  protected add(entries: readonly LogEntry[], from: number, end: number): void {
    for (let i = from; i < end; i++) if (this.test(entries[i])) this.added.push(entries[i]);
  }

  protected finish(): LogEntry[] {
    const shown = appendShown(this.value, this.added);
    this.added = [];
    return shown;
  }
}

function appendShown(shown: LogEntry[], added: LogEntry[]): LogEntry[] {
  if (added.length === 0) return shown;
  const next = shown.length === 0 ? added : shown.concat(added);
  return isInTimeOrder(next, shown.length) ? next : next.sort(byTime);
}

/** Whether a growing entry list is in time order, looking only at what was added. */
export class TimeOrderWatch {
  private entries: readonly LogEntry[] = [];
  private ordered = true;

  isInTimeOrder(entries: readonly LogEntry[]): boolean {
    if (!hasGrownFrom(entries, this.entries)) this.ordered = isInTimeOrder(entries);
    else if (this.ordered && entries.length > this.entries.length) this.ordered = isInTimeOrder(entries, this.entries.length);
    this.entries = entries;
    return this.ordered;
  }
}

/** A complete result: the entries of `over` that `query` keeps, in order. */
export interface KnownLogMatches {
  readonly query: LogQuery;
  readonly over: readonly LogEntry[];
  readonly shown: readonly LogEntry[];
}

const searchOf = (query: LogQuery) => (typeof query.filters.search === "string" ? parseSearchTerm(query.filters.search) : { term: "", isNegative: false });

/**
 * Whether every entry `narrower` keeps is one `wider` keeps: the same filters
 * but for the search, where `wider` has none, or a term that the narrower one
 * holds (a negated term, one that the narrower one's is part of).
 */
export function narrowsLogQuery(narrower: LogQuery, wider: LogQuery): boolean {
  const keys = new Set([...Object.keys(narrower.filters), ...Object.keys(wider.filters)]);
  keys.delete("search");
  for (const key of keys) {
    if (key in narrower.filters !== key in wider.filters || JSON.stringify(narrower.filters[key]) !== JSON.stringify(wider.filters[key])) return false;
  }
  const outer = searchOf(wider);
  if (outer.term === "") return true;
  const inner = searchOf(narrower);
  if (inner.term === "" || inner.isNegative !== outer.isNegative) return false;
  return outer.isNegative ? outer.term.includes(inner.term) : inner.term.includes(outer.term);
}

/**
 * The newest `count` entries that match, oldest first, found by looking back
 * from the newest entry only as far as needed. For entries in time order this
 * is the end of the shown list. With the known result of a query that keeps
 * at least what this one keeps, over entries this list has grown from, only
 * the entries that came since and that result are looked at.
 */
export function newestMatching(entries: readonly LogEntry[], query: LogQuery, cache: LogFieldGetterCache, count: number, known?: KnownLogMatches | null): LogEntry[] {
  const test = entryTest(query, cache);
  const found: LogEntry[] = [];
  const within = known && hasGrownFrom(entries, known.over) && narrowsLogQuery(query, known.query) ? known.shown : null;
  const stop = within ? (known as KnownLogMatches).over.length : 0;
  for (let i = entries.length - 1; i >= stop && found.length < count; i--) if (test(entries[i])) found.push(entries[i]);
  if (within) for (let i = within.length - 1; i >= 0 && found.length < count; i--) if (test(within[i])) found.push(within[i]);
  return found.reverse();
}

const localeOrder = (ids: Iterable<string>) => [...ids].sort((a, b) => a.localeCompare(b));
const levelOfShown = (entry: LogEntry) => String(entry.level ?? "info");

/** What the page shows of the entries: the shown list, and the function and level menus with their counts. */
export interface LogView {
  shown: LogEntry[];
  functions: MenuCounts;
  levels: MenuCounts;
}

function pick(query: LogQuery, key: string): LogQuery {
  return { filters: key in query.filters ? { [key]: query.filters[key] } : {} };
}

/**
 * The shown entries and both menus' counts in one pass: each filter is tested
 * once an entry. An entry is shown when it passes all; it counts for a function
 * when it passes all but the function filter, for a level all but the level filter.
 */
export class LogViewPass extends IncrementalPass<LogView> {
  private passesRest: (entry: LogEntry) => boolean = () => true;
  private passesFunction: (entry: LogEntry) => boolean = () => true;
  private passesLevel: (entry: LogEntry) => boolean = () => true;
  private functionCounts = new Map<string, number>();
  private levelCounts = new Map<string, number>();
  /** The entries taken in that pass the filters other than the function and level ones, in order. */
  private passingRest: LogEntry[] = [];
  /** Every function name and level seen: the menus list them also with no entry to count. */
  private seen: { functions: string[]; levels: string[] } | null = null;

  protected empty(): LogView {
    return { shown: [], functions: { items: [] }, levels: { items: [] } };
  }

  // Only the entries that passed the rest of a query can pass the rest of one
  // that narrows it (a longer search), and only those count in either menu.
  protected narrowedFrom(next: LogQuery, previous: LogQuery): readonly LogEntry[] | null {
    if (!narrowsLogQuery(restOf(next), restOf(previous))) return null;
    this.seen = { functions: [...this.functionCounts.keys()], levels: [...this.levelCounts.keys()] };
    return this.passingRest;
  }

  protected start(query: LogQuery): void {
    this.passesRest = entryTest(restOf(query), this.cache);
    this.passesFunction = entryTest(pick(query, FUNCTION_NAME_KEY), this.cache);
    this.passesLevel = entryTest(pick(query, "level"), this.cache);
    this.functionCounts = new Map((this.seen?.functions ?? []).map((name) => [name, 0]));
    this.levelCounts = new Map((this.seen?.levels ?? []).map((level) => [level, 0]));
    this.seen = null;
    this.passingRest = [];
    this.added = [];
  }

  private added: LogEntry[] = [];

  protected add(entries: readonly LogEntry[], from: number, end: number): void {
    const added = this.added;
    for (let i = from; i < end; i++) {
      const entry = entries[i];
      const name = functionNameOf(entry);
      const level = levelOfShown(entry);
      const rest = this.passesRest(entry);
      if (rest) this.passingRest.push(entry);
      const fn = rest && this.passesFunction(entry);
      const lvl = rest && this.passesLevel(entry);
      if (name !== null) this.functionCounts.set(name, (this.functionCounts.get(name) ?? 0) + (lvl ? 1 : 0));
      this.levelCounts.set(level, (this.levelCounts.get(level) ?? 0) + (fn ? 1 : 0));
      if (fn && lvl) added.push(entry);
    }
  }

  protected finish(): LogView {
    const shown = appendShown(this.value.shown, this.added);
    this.added = [];
    return { shown, functions: countsItems(this.functionCounts, localeOrder), levels: countsItems(this.levelCounts, orderLevels) };
  }
}

const restOf = (query: LogQuery) => withoutFilter(withoutFilter(query, FUNCTION_NAME_KEY), "level");

function countsItems(counts: Map<string, number>, order: (ids: Iterable<string>) => string[]): MenuCounts {
  return { items: order(counts.keys()).map((id) => ({ id, count: counts.get(id) ?? 0 })) };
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

export function logView(entries: readonly LogEntry[], query: LogQuery, cache: LogFieldGetterCache): LogView {
  return new LogViewPass(cache).update(entries, query);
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
  // Made once, with the level as shown, for every later search.
  entrySearchText(entry);
  return entry;
}
