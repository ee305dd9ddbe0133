import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeBridge, installFakeBridge } from "../foundation/testing/fakeBridge";
import { type FsPluginDouble, installFsPluginDouble } from "../foundation/testing/fs-plugin-double";
import {
  assertWritable,
  isReadWrite,
  journaledMutation,
  MutationCaptureError,
  READ_ONLY_CONNECTION_ERROR,
  recordMutation,
} from "./index";
import { readAllJournalEntries } from "./journal-files";

const DATA = "/data/app.dunmark.tarnel";
const EMU = { kind: "emu", projectId: "demo-shop", accessMode: "readwrite" } as const;

let bridge: FakeBridge;
let disk: FsPluginDouble;
let warn: ReturnType<typeof vi.spyOn>;
const savedTz = process.env.TZ;

beforeEach(() => {
  bridge = installFakeBridge();
  disk = installFsPluginDouble(bridge, { appData: DATA });
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.useFakeTimers({ toFake: ["Date"] });
  process.env.TZ = "UTC";
  vi.setSystemTime(new Date("2026-12-15T14:00:00.000Z"));
});

afterEach(() => {
  vi.useRealTimers();
  warn.mockRestore();
  bridge.uninstall();
  process.env.TZ = savedTz;
});

function linesOf(path: string): Record<string, unknown>[] {
  const text = disk.files.get(path);
  if (text === undefined) return [];
  expect(text.endsWith("\n")).toBe(true);
  return text.trimEnd().split("\n").map((line) => JSON.parse(line));
}

const allJournalLines = () => [...disk.files.values()].join("").split("\n").filter(Boolean);
const warnings = (): string[] => warn.mock.calls.map((args: unknown[]) => args.map(String).join(" "));

describe("the journaling step", () => {
  it.each([
    ["nothing before or after", null, null, false],
    ["absent states", undefined, undefined, false],
    ["an empty object and an empty list", {}, [], false],
    ["a document created", null, { name: "Ada" }, true],
    ["documents deleted", [{ path: "a/1", data: {} }], null, true],
    ["a text", "x", null, true],
    ["a zero", null, 0, true],
    ["false", false, null, true],
  ])("%s: recorded only when there is a payload", async (_name, before, after, recorded) => {
    const result = await journaledMutation({
      connection: EMU,
      service: "firestore",
      op: "set",
      path: "users/ada",
      meta: { databaseId: "(default)" },
      execute: async () => ({ result: "done", before, after }),
    });
    expect(result).toBe("done");
    expect(allJournalLines()).toHaveLength(recorded ? 1 : 0);
  });

  it("writes one line with its members in order, a v4 id and the UTC moment with milliseconds", async () => {
    await journaledMutation({
      connection: { kind: "live", projectId: "prod-app", accessMode: "readwrite" },
      service: "auth",
      op: "create",
      path: "auth/users/u1",
      execute: async () => ({ result: undefined, before: null, after: { email: "a@b.c", password: "[REDACTED]" } }),
    });
    const [line] = linesOf(`${DATA}/mutations/live/prod-app/2026-12-15.jsonl`);
    expect(Object.keys(line!)).toEqual(["connectionKind", "projectId", "service", "op", "path", "before", "after", "id", "timestamp"]);
    expect(line).toMatchObject({
      connectionKind: "live",
      projectId: "prod-app",
      service: "auth",
      op: "create",
      path: "auth/users/u1",
      before: null,
      after: { email: "a@b.c", password: "[REDACTED]" },
      timestamp: "2026-12-15T14:00:00.000Z",
    });
    expect(line!.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it("refuses a read-only connection before running anything", async () => {
    const execute = vi.fn(async () => ({ result: 1, before: null, after: { a: 1 } }));
    const readonly = { ...EMU, accessMode: "readonly" } as const;
    await expect(journaledMutation({ connection: readonly, service: "firestore", op: "delete", path: "a/b", execute })).rejects.toThrow(
      READ_ONLY_CONNECTION_ERROR,
    );
    expect(execute).not.toHaveBeenCalled();
    expect(disk.files.size).toBe(0);
    expect(isReadWrite(readonly)).toBe(false);
    expect(() => assertWritable(EMU)).not.toThrow();
    expect(READ_ONLY_CONNECTION_ERROR).toBe("This connection is read-only. Enable read-write access in Settings to make changes.");
  });

  describe("a change that stopped part-way", () => {
    const deleted = [{ path: "c/1", data: { n: 1 } }, { path: "c/2", data: { n: 2 } }];

    it.each([
      ["with meta", { databaseId: "(default)", isCollection: true }, { databaseId: "(default)", isCollection: true, incomplete: true, error: "quota" }],
      ["without meta", undefined, { incomplete: true, error: "quota" }],
    ])("is recorded as incomplete %s and thrown on", async (_name, meta, expectedMeta) => {
      const failure = new MutationCaptureError({ before: deleted, after: null }, new Error("quota"));
      const attempt = journaledMutation({
        connection: EMU,
        service: "firestore",
        op: "delete",
        path: "c",
        meta,
        execute: async () => {
          throw failure;
        },
      });
      await expect(attempt).rejects.toBe(failure);
      const [line] = linesOf(`${DATA}/mutations/emu/demo-shop/2026-12-15.jsonl`);
      expect(line).toMatchObject({ before: deleted, after: null, meta: expectedMeta });
    });

    it.each([
      ["a capture error with nothing applied", new MutationCaptureError({ before: null, after: null }, new Error("denied"))],
      ["any other failure", new Error("network down")],
    ])("%s passes to the caller and records nothing", async (_name, failure) => {
      const execute = async () => {
        throw failure;
      };
      await expect(journaledMutation({ connection: EMU, service: "firestore", op: "delete", path: "c", execute })).rejects.toBe(failure);
      expect(disk.files.size).toBe(0);
    });

    it.each([
      [new Error("boom"), "boom"],
      ["plain text", "plain text"],
      [undefined, "Mutation failed"],
    ])("takes its message from the cause %#", (cause, message) => {
      const error = new MutationCaptureError({ before: 1, after: 2 }, cause);
      expect([error.name, error.message, error.cause, error.before, error.after]).toEqual(["MutationCaptureError", message, cause, 1, 2]);
    });
  });

  it("files a change at 00:30 local time in UTC+2 under the local date while its timestamp names the UTC day before", async () => {
    process.env.TZ = "Etc/GMT-2";
    vi.setSystemTime(new Date("2026-12-15T22:30:00.000Z"));
    await recordMutation({ connectionKind: "emu", projectId: "demo-shop", service: "firestore", op: "update", path: "a/b", before: { x: 1 }, after: { x: 2 } });
    expect([...disk.files.keys()]).toEqual([`${DATA}/mutations/emu/demo-shop/2026-12-16.jsonl`]);
    expect(linesOf(`${DATA}/mutations/emu/demo-shop/2026-12-16.jsonl`)[0]!.timestamp).toBe("2026-12-15T22:30:00.000Z");
  });

  it.each([
    ["outside the desktop shell", () => bridge.uninstall(), "Mutation journal requires the desktop app"],
    ["when the append fails", () => disk.failWith("write_text_file", "disk full"), "disk full"],
    ["when pruning fails after the append", () => disk.failWith("read_dir", "permission denied"), "permission denied"],
  ])("still returns the change's result %s, with a warning", async (_name, arrange, reason) => {
    arrange();
    const result = await journaledMutation({
      connection: EMU,
      service: "firestore",
      op: "create",
      path: "a/b",
      execute: async () => ({ result: 42, before: null, after: { x: 1 } }),
    });
    expect(result).toBe(42);
    expect(warnings()).toEqual([expect.stringMatching(new RegExp(`^\\[mutations\\] Failed to append journal entry: Error: ${reason}`))]);
  });
});

describe("project ids as folder names", () => {
  it.each(["", ".", "..", "../x", "../../etc", "a/b", "/abs", "a\\b", "x\u0000y", "x\ny", "x\u007f", "x\u0085"])(
    "%j writes nothing, and the change still succeeds",
    async (projectId) => {
      const result = await journaledMutation({
        connection: { kind: "emu", projectId, accessMode: "readwrite" },
        service: "firestore",
        op: "create",
        path: "a/b",
        execute: async () => ({ result: "ok", before: null, after: { x: 1 } }),
      });
      expect(result).toBe("ok");
      expect(disk.files.size).toBe(0);
      expect([...disk.folders]).toEqual([DATA]);
      expect(warnings()).toEqual([expect.stringContaining("cannot name a journal folder")]);
    },
  );

  it.each(["demo-shop", "my..project", "..a", "proj.v2"])("%j names its own folder", async (projectId) => {
    await recordMutation({ connectionKind: "emu", projectId, service: "auth", op: "delete", path: "auth/users/u", before: { uid: "u" }, after: null });
    expect([...disk.files.keys()]).toEqual([`${DATA}/mutations/emu/${projectId}/2026-12-15.jsonl`]);
  });
});

describe("pruning after each write", () => {
  const folder = (kind: string, project: string) => `${DATA}/mutations/${kind}/${project}`;
  const keptNames = ["notes.txt", "2026-11-01.jsonl.bak", "2026-02-30.jsonl", "2026-1-01.jsonl", "backup.jsonl"];

  function seed(kind: string, project: string, names: string[]) {
    for (const name of names) disk.writeFile(`${folder(kind, project)}/${name}`, "{}\n");
  }
  const namesIn = (kind: string, project: string) =>
    [...disk.files.keys()].filter((p) => p.startsWith(`${folder(kind, project)}/`)).map((p) => p.slice(folder(kind, project).length + 1)).sort();

  it.each([
    ["2026-12-15 14:00", "2026-12-15T14:00:00", ["2026-11-16.jsonl"]],
    ["exactly local midnight", "2026-12-15T00:00:00", ["2026-11-15.jsonl", "2026-11-16.jsonl"]],
  ])("a write at %s keeps today and the days the retention allows", async (_name, localNow, keptDays) => {
    process.env.TZ = "Europe/Berlin";
    vi.setSystemTime(new Date(localNow));
    const days = ["2026-11-15.jsonl", "2026-11-16.jsonl"];
    seed("emu", "demo-shop", [...days, ...keptNames]);
    seed("emu", "idle-emu", [...days, ...keptNames]);
    seed("live", "idle-live", days);
    await recordMutation({ connectionKind: "emu", projectId: "demo-shop", service: "firestore", op: "set", path: "a/b", before: null, after: { x: 1 } });
    expect(namesIn("emu", "demo-shop")).toEqual([...keptDays, ...keptNames, "2026-12-15.jsonl"].sort());
    expect(namesIn("emu", "idle-emu")).toEqual([...keptDays, ...keptNames].sort());
    expect(namesIn("live", "idle-live")).toEqual(keptDays);
  });

  it("prunes the other folders even when one of them cannot be read", async () => {
    seed("emu", "broken", ["2026-01-01.jsonl"]);
    seed("live", "idle-live", ["2026-01-01.jsonl", "2026-12-01.jsonl"]);
    disk.failWith("read_dir", "permission denied", folder("emu", "broken"));
    await recordMutation({ connectionKind: "emu", projectId: "demo-shop", service: "firestore", op: "set", path: "a/b", before: null, after: { x: 1 } });
    expect(namesIn("live", "idle-live")).toEqual(["2026-12-01.jsonl"]);
    expect(namesIn("emu", "demo-shop")).toEqual(["2026-12-15.jsonl"]);
    expect(warnings()).toEqual([expect.stringContaining("permission denied")]);
  });
});

describe("reading the journal", () => {
  const entry = (id: string, timestamp: string, extra: Record<string, unknown> = {}) =>
    JSON.stringify({ connectionKind: "emu", projectId: "p", service: "firestore", op: "set", path: "a/b", before: null, after: { id }, id, timestamp, ...extra });

  it("returns every entry newest first and skips damaged lines, each with a warning", async () => {
    disk.writeFile(
      `${DATA}/mutations/emu/p/2026-12-14.jsonl`,
      [entry("e1", "2026-12-14T10:00:00.000Z"), "{not json", "null", "[1,2]", "42", '"text"', "", "   "].join("\n") + "\n",
    );
    disk.writeFile(
      `${DATA}/mutations/emu/q/2026-12-15.jsonl`,
      [
        entry("e3", "2026-12-15T09:00:00.000Z"),
        JSON.stringify({ id: "", timestamp: "2026-12-15T09:00:00.000Z" }),
        JSON.stringify({ id: "x", timestamp: 7 }),
        JSON.stringify({ timestamp: "2026-12-15T09:00:00.000Z" }),
      ].join("\n"),
    );
    disk.writeFile(`${DATA}/mutations/live/r/2026-12-15.jsonl`, `  ${entry("e2", "2026-12-14T23:00:00.000Z")}  \n`);
    disk.writeFile(`${DATA}/mutations/live/r/notes.txt`, "not a journal\n");
    disk.writeFile(`${DATA}/mutations/other/s/2026-12-15.jsonl`, entry("elsewhere", "2026-12-15T12:00:00.000Z"));

    const entries = await readAllJournalEntries();
    expect(entries.map((e) => e.id)).toEqual(["e3", "e2", "e1"]);
    expect(warnings().filter((w) => w.includes("Skipping invalid mutation journal line"))).toHaveLength(8);
  });

  it.each([
    ["outside the desktop shell", () => bridge.uninstall()],
    ["before anything was recorded", () => {}],
  ])("is empty %s", async (_name, arrange) => {
    arrange();
    expect(await readAllJournalEntries()).toEqual([]);
  });
});
