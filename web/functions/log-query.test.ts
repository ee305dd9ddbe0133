import { describe, expect, it } from "vitest";
import { LogFieldGetterCache, logLevelOf, matchesLogQuery, normalizeSeverity, parseLogQuery, serializeLogQuery, type LogEntry } from "./log-query";

describe("the query text", () => {
  it("serializes one sorted line per filter and parses back to the same filters", () => {
    const one = { "metadata.function.name": "us-central1-api" };
    expect(serializeLogQuery(one)).toBe('metadata.function.name="us-central1-api"');
    expect(parseLogQuery(serializeLogQuery(one)).filters).toEqual(one);
    const two = { "metadata.function.name": ["a b", 'q"uote'], level: "error" };
    expect(serializeLogQuery(two).split("\n")[0]).toBe('level="error"');
    expect(parseLogQuery(serializeLogQuery(two)).filters).toEqual(two);
  });

  it.each([
    ["level=error foo bar", { level: "error", search: "foo bar" }],
    ['search="a b" c', { search: "a b c" }],
    ["level = error", { level: " error" }],
    ["color=red", {}],
    ['user.tag="x y"', { "user.tag": "x y" }],
    ["level=a=b", { level: "a" }],
    ["level=error\nlevel=warn", { level: "warn" }],
    ['metadata.emulator.name=functions say\\ hi', { "metadata.emulator.name": "functions", search: "say\\ hi" }],
    ["  ", {}],
  ])("parses %j", (text, filters) => {
    expect(parseLogQuery(text).filters).toEqual(filters);
  });
});

const fnEntry = (fields: Partial<LogEntry> & { user?: unknown } = {}): LogEntry => ({
  level: "info",
  timestamp: 1,
  message: "processTask ran {}",
  data: { metadata: { emulator: { name: "functions" }, function: { name: "us-central1-processTask" } }, user: fields.user ?? { severity: "INFO", message: "hi" } },
  ...fields,
});

describe("matchesLogQuery", () => {
  const cache = new LogFieldGetterCache();
  const matches = (text: string, entry: LogEntry) => matchesLogQuery(parseLogQuery(text), entry, cache);

  it("compares lists without case, scalars exactly, and lets * pass any set value", () => {
    expect(matches('level=["Error","WARN"]', fnEntry({ level: "error" }))).toBe(true);
    expect(matches('level=["Error","WARN"]', fnEntry({ level: "info" }))).toBe(false);
    expect(matches("level=Error", fnEntry({ level: "error" }))).toBe(false);
    expect(matches('metadata.function.name="us-central1-processTask"', fnEntry())).toBe(true);
    expect(matches("metadata.function.name=*", fnEntry())).toBe(true);
    expect(matches("user.count=*", fnEntry({ user: { count: 0 } }))).toBe(false);
    expect(matches("user.count=0", fnEntry({ user: { count: 0 } }))).toBe(false);
    expect(matches("user.ok=false", fnEntry({ user: { ok: false } }))).toBe(false);
    expect(matches('user.name=""', fnEntry({ user: { name: "" } }))).toBe(false);
    expect(matches("user[0=x", fnEntry())).toBe(false);
  });

  it("searches the entry's JSON text, a leading minus keeping what does not contain it", () => {
    expect(matches("PROCESSTASK", fnEntry())).toBe(true);
    expect(matches("-processtask", fnEntry())).toBe(false);
    expect(matches("-nothing-like-it", fnEntry())).toBe(true);
  });
});

describe("getOrCompile", () => {
  it("walks names, indexes and quoted indexes", () => {
    const cache = new LogFieldGetterCache();
    const entry = { data: { user: { list: [{ "a.b": 1 }, { x: "two" }], "odd key": true } } };
    expect(cache.getOrCompile("data.user.list[1].x", entry)).toBe("two");
    expect(cache.getOrCompile("data.user.list[0]['a.b']", entry)).toBe(1);
    expect(cache.getOrCompile('data.user["odd key"]', entry)).toBe(true);
    expect(cache.getOrCompile("data.user.list[5].x", entry)).toBeUndefined();
    expect(cache.getOrCompile("data.user.list.x", entry)).toBeUndefined();
    expect(cache.getOrCompile("data..user", entry)).toBeUndefined();
  });
});

describe("levels", () => {
  it.each([
    ["warning", "warn"],
    ["NOTICE", "info"],
    ["critical", "error"],
    ["Alert", "error"],
    ["emergency", "error"],
    ["debug", "debug"],
    ["", null],
  ])("normalizes %s to %s", (text, level) => {
    expect(normalizeSeverity(text)).toBe(level);
  });

  it.each([
    ["a function's own severity first", fnEntry({ level: "info", user: { severity: "WARNING" } }), "warn"],
    ["the entry's level", { level: "ERROR", data: {} }, "error"],
    ["the metadata's level", { data: { metadata: { level: "debug" } } }, "debug"],
    ["the payload's level", { data: { user: { level: "warning" } } }, "warn"],
    ["the payload's logging severity", { data: { user: { "logging.googleapis.com/severity": "NOTICE" } } }, "info"],
    ["the severity in the message", { message: '{"severity": "CRITICAL", "x": 1}' }, "error"],
    ["nothing at all", { message: "plain" }, "info"],
  ])("takes %s", (_what, entry, level) => {
    expect(logLevelOf(entry as LogEntry)).toBe(level);
  });
});
