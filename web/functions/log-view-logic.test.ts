import { describe, expect, it } from "vitest";
import { LogFieldGetterCache, type LogEntry } from "./log-query";
import {
  cleanFunctionLogText,
  effectiveLogQuery,
  filtersWithoutChip,
  isLongLogText,
  logView,
  LogViewPass,
  narrowsLogQuery,
  newestMatching,
  logFilterChips,
  loggingSocketUrl,
  logRowSlots,
  shownLogEntries,
  shownLogText,
} from "./log-view-logic";

const line = (fn: string | null, level: string, timestamp: number, message = `${fn ?? "system"} ${level}`): LogEntry => ({
  level,
  timestamp,
  message,
  data: fn ? { metadata: { emulator: { name: "functions" }, function: { name: fn } }, user: { severity: level.toUpperCase(), message } } : { metadata: { emulator: { name: "pubsub" } } },
});

const ENTRIES = [line("us-central1-a", "info", 3), line("us-central1-b", "error", 1), line(null, "warn", 2), line("us-central1-a", "error", 3, "a again")];
// A longer stream: three functions serving customers, a fourth and the system lines without any.
const many = Array.from({ length: 400 }, (_, i) =>
  i % 10 === 9 ? line(i % 20 === 9 ? null : "us-central1-cron", "warn", i, `tick ${i}`) : line(`us-central1-f${i % 3}`, i % 4 === 0 ? "error" : "info", i, `handled for customer-${(i * 31) % 97}`),
);

describe("the effective query", () => {
  it("takes its search from the page filter and its levels from the menu", () => {
    const query = effectiveLogQuery('level="debug"\nsearch="ignored"\nmetadata.function.name=["us-central1-a"]', " -noise ", ["error"]);
    expect(query.filters).toEqual({ level: ["error"], search: "-noise", "metadata.function.name": ["us-central1-a"] });
    expect(effectiveLogQuery("search=x level=y", "", []).filters).toEqual({});
  });

  it("shows matching entries in time order, equal times in arrival order", () => {
    const cache = new LogFieldGetterCache();
    const shown = shownLogEntries(ENTRIES, effectiveLogQuery("", "", []), cache);
    expect(shown.map((e) => e.message)).toEqual(["us-central1-b error", "system warn", "us-central1-a info", "a again"]);
    expect(shownLogEntries(ENTRIES, effectiveLogQuery("", "-system", ["error", "warn"]), cache).map((e) => e.message)).toEqual([
      "us-central1-b error",
      "a again",
    ]);
  });

  it("counts each menu's items without that menu's own filter", () => {
    const cache = new LogFieldGetterCache();
    const query = effectiveLogQuery('metadata.function.name=["us-central1-b"]', "", ["error"]);
    const { functions, levels } = logView(ENTRIES, query, cache);
    expect(functions.items).toEqual([
      { id: "us-central1-a", count: 1 },
      { id: "us-central1-b", count: 1 },
    ]);
    expect(levels.items).toEqual([
      { id: "error", count: 1 },
      { id: "warn", count: 0 },
      { id: "info", count: 0 },
    ]);
  });
});

describe("the pass over a growing stream", () => {
  it("looks only at new entries, sorts late arrivals in, and starts over for a new query or a cleared list", () => {
    const cache = new LogFieldGetterCache();
    const pass = new LogViewPass(cache);
    const query = effectiveLogQuery("", "", ["error", "info"]);
    const first = pass.update(ENTRIES.slice(0, 2), query);
    expect(first.shown.map((e) => e.message)).toEqual(["us-central1-b error", "us-central1-a info"]);
    const late = line("us-central1-b", "error", 0, "late");
    const grown = [...ENTRIES, late];
    const view = pass.update(grown, query);
    expect(view).toEqual(logView(grown, query, cache));
    expect(view.shown.map((e) => e.message)).toEqual(["late", "us-central1-b error", "us-central1-a info", "a again"]);
    expect(pass.update(grown, effectiveLogQuery("", "again", [])).shown.map((e) => e.message)).toEqual(["a again"]);
    expect(pass.update([ENTRIES[2]], effectiveLogQuery("", "again", [])).shown).toEqual([]);
  });

  it("taken in steps, answers only once every entry is in, the same view as in one go, also when the list grows or the query changes midway", () => {
    const cache = new LogFieldGetterCache();
    const pass = new LogViewPass(cache);
    const query = effectiveLogQuery("", "", ["error", "info"]);
    expect(pass.updateSome(ENTRIES, query, 3)).toBeNull();
    const grown = [...ENTRIES, line("us-central1-b", "error", 0, "late")];
    expect(pass.updateSome(grown, query, 1)).toBeNull();
    expect(pass.updateSome(grown, query, 1)).toEqual(logView(grown, query, cache));
    const other = effectiveLogQuery("", "again", []);
    expect(pass.updateSome(grown, other, 4)).toBeNull();
    expect(pass.updateSome(grown, other, 4)).toEqual(logView(grown, other, cache));
  });

  it("after a complete pass, looks only at what it kept for a search typed on, with the same view as a pass over every entry", () => {
    const cache = new LogFieldGetterCache();
    const pass = new LogViewPass(cache);
    const steps: [string, string[], number, number][] = [
      ["customer-", ["info"], 300, Infinity],
      ["customer-4", ["info"], 300, 7],
      ["customer-42", ["info"], 350, Infinity],
      ["customer-42", ["error"], 350, 5],
      ["customer-4", [], 400, Infinity],
      ["-customer-4", [], 400, Infinity],
      ["-customer-", [], 400, 9],
    ];
    for (const [text, levels, count, budget] of steps) {
      const entries = many.slice(0, count);
      const query = effectiveLogQuery("", text, levels);
      let view = pass.updateSome(entries, query, budget);
      while (view === null) view = pass.updateSome(entries, query, budget);
      expect(view, `${text} ${levels}`).toEqual(logView(entries, query, cache));
    }
  });

  it("finds the newest matches by looking back from the end", () => {
    const cache = new LogFieldGetterCache();
    expect(newestMatching(ENTRIES, effectiveLogQuery("", "", ["error"]), cache, 1).map((e) => e.message)).toEqual(["a again"]);
    expect(newestMatching(ENTRIES, effectiveLogQuery("", "", ["error"]), cache, 5).map((e) => e.message)).toEqual(["us-central1-b error", "a again"]);
  });

  it.each([
    ["customer-42", "customer-4", [], [], true],
    ["customer-4", "customer-42", [], [], false],
    ["x", "", [], [], true],
    ["", "x", [], [], false],
    ["-ab", "-abc", [], [], true],
    ["-abc", "-ab", [], [], false],
    ["-ab", "ab", [], [], false],
    ["abc", "ab", ["error"], ["error", "info"], false],
  ])("a search for %j narrows one for %j (levels %j within %j): %s", (narrower, wider, narrowerLevels, widerLevels, narrows) => {
    expect(narrowsLogQuery(effectiveLogQuery("", narrower, narrowerLevels), effectiveLogQuery("", wider, widerLevels))).toBe(narrows);
  });

  it("looks for a narrower query's newest matches in a known wider result and in the entries that came after it", () => {
    const cache = new LogFieldGetterCache();
    const wider = effectiveLogQuery("", "customer-4", ["info"]);
    const over = many.slice(0, 300);
    const known = { query: wider, over, shown: shownLogEntries(over, wider, cache) };
    const messages = (found: LogEntry[]) => found.map((e) => `${e.timestamp} ${e.message}`);
    for (const [text, levels] of [["customer-42", ["info"]], ["customer-4", ["info"]], ["customer-4", ["error"]], ["customer-", ["info"]]] as const) {
      const query = effectiveLogQuery("", text, [...levels]);
      const expected = messages(newestMatching(many, query, cache, 20));
      expect(expected.length, text).toBeGreaterThan(0);
      // Entries still arriving after the known result count too.
      expect(messages(newestMatching(many, query, cache, 20, known)), `${text} ${levels}`).toEqual(expected);
    }
    // A known result over another list (the list was cleared) is not used.
    const fresh = many.slice(200);
    const query = effectiveLogQuery("", "customer-42", ["info"]);
    expect(messages(newestMatching(fresh, query, cache, 20, known))).toEqual(messages(newestMatching(fresh, query, cache, 20)));
  });
});

describe("filter chips", () => {
  it("give one chip per list member and text, and removing one keeps the others", () => {
    const query = effectiveLogQuery('metadata.function.name=["f1","f2"," "]\nuser.n=5', "term", ["warn"]);
    const chips = logFilterChips(query);
    expect(chips.map((chip) => chip.label)).toEqual(["metadata.function.name: f1", "metadata.function.name: f2", "search: term", "level: warn"]);
    expect(filtersWithoutChip(query, chips[0])["metadata.function.name"]).toEqual(["f2", " "]);
    expect(filtersWithoutChip(query, chips[2]).search).toBeUndefined();
  });
});

describe("row texts", () => {
  it("strip colour sequences and the leading > of a function's line", () => {
    expect(cleanFunctionLogText("  >  \u001b[33mhello\u001b[0m world")).toBe("hello world");
    expect(shownLogText(line("us-central1-a", "info", 1, "> \u001b[1;31mboom\u001b[0m"))).toBe("boom");
    expect(shownLogText({ data: { user: {} } })).toBe("[structured log entry]");
    expect(shownLogText({ message: "  ", data: { metadata: { message: "from metadata" } } })).toBe("from metadata");
  });

  it("count multi-line or long texts as long, but not JSON", () => {
    expect(isLongLogText("one\r\ntwo")).toBe(true);
    expect(isLongLogText("x".repeat(161))).toBe(true);
    expect(isLongLogText("one   \n")).toBe(false);
    expect(isLongLogText(`{"a":"${"x".repeat(200)}"}`)).toBe(false);
  });
});

describe("the logging socket", () => {
  it.each([
    ["127.0.0.1", "http:", false, "ws://127.0.0.1:4500"],
    ["::1", "tarnel:", true, "ws://[::1]:4500"],
    ["localhost", "https:", true, "ws://localhost:4500"],
    ["localhost", "https:", false, "wss://localhost:4500"],
  ])("reaches %s from a %s page (desktop %s) at %s", (host, protocol, desktop, url) => {
    expect(loggingSocketUrl(host, 4500, protocol, desktop)).toBe(url);
  });
});

describe("the rows of the drawn entries", () => {
  it.each([
    // A new entry at the bottom takes the row the oldest left; the others keep theirs.
    [{ a: 0, b: 1, c: 2 }, ["b", "c", "d"], [1, 2, 0]],
    // Older entries revealed at the top get new rows.
    [{ c: 0, d: 1 }, ["a", "b", "c", "d"], [2, 3, 0, 1]],
    // Another filter: the rows stay in place, even for an entry that stays at another position.
    [{ a: 3, b: 1, c: 0, d: 2 }, ["x", "d", "y", "z"], [3, 1, 0, 2]],
    [{ a: 0, b: 1, c: 2 }, ["x"], [0]],
    [{ a: 0 }, ["x", "a", "y"], [1, 0, 2]],
    [{}, ["a", "b"], [0, 1]],
  ])("from %j to %j", (before, keys, slots) => {
    const result = logRowSlots(new Map(Object.entries(before)), keys);
    expect(result.slots).toEqual(slots);
    expect(new Set(result.slots).size).toBe(keys.length);
    expect([...result.next]).toEqual(keys.map((key, i) => [key, slots[i]]));
  });
});
