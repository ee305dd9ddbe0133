import { describe, expect, it } from "vitest";
import { externalConsoleAction, firestoreConsoleUrl, storageConsoleUrl, type ConsoleConnection } from "./console-urls";
import { matchesSearchTerm, parseSearchTerm } from "./search-term";
import {
  applySectionLocation,
  EMPTY_SECTION_STACKS,
  routePrefixMatcher,
  stepSectionBack,
  type NavigationKind,
  type SectionStacks,
} from "./section-history";

describe("parseSearchTerm", () => {
  it.each([
    ["  -Foo  ", true, "foo"],
    ["-", true, ""],
    ["a-b", false, "a-b"],
    ["--x", true, "-x"],
    ["  Alice ", false, "alice"],
    ["", false, ""],
    ["- x", true, "x"],
    ['"quoted"', false, '"quoted"'],
  ])("%j", (text, isNegative, term) => expect(parseSearchTerm(text)).toEqual({ isNegative, term }));

  it.each([
    ["", ["anything"], true],
    ["-", ["anything"], true],
    ["ali", ["Bob", "ALICE@x"], true],
    ["ali", ["Bob", null, undefined], false],
    ["-ali", ["Alice"], false],
    ["-ali", ["Bob"], true],
  ])("matchesSearchTerm(%j, %j)", (text, texts, expected) => {
    expect(matchesSearchTerm(parseSearchTerm(text), ...texts)).toBe(expected);
  });
});

describe("section history", () => {
  it.each([
    ["/storage", true],
    ["/storage/b/x", true],
    ["/storages", false],
    ["/firestore", false],
  ])("the /storage matcher on %s", (path, expected) => expect(routePrefixMatcher("/storage")(path)).toBe(expected));

  const run = (steps: ([string, NavigationKind] | "back")[]): SectionStacks =>
    steps.reduce<SectionStacks>(
      (s, step) => (step === "back" ? (stepSectionBack(s) ?? s) : applySectionLocation(s, step[0], step[1])),
      EMPTY_SECTION_STACKS,
    );

  it.each<[string, ([string, NavigationKind] | "back")[], string[], string[]]>([
    ["pushes and ignores a repeat", [["/a", "PUSH"], ["/b", "PUSH"], ["/b", "PUSH"]], ["/a", "/b"], []],
    ["back twice then a new path empties forward", [["/a", "PUSH"], ["/b", "PUSH"], ["/c", "PUSH"], "back", ["/b", "POP"], "back", ["/a", "POP"], ["/d", "PUSH"]], ["/a", "/d"], []],
    ["own back move keeps the forward stack", [["/a", "PUSH"], ["/b", "PUSH"], "back", ["/a", "POP"]], ["/a"], ["/b"]],
    ["a foreign POP to a known path cuts at its last occurrence", [["/a", "PUSH"], ["/b", "PUSH"], ["/a", "PUSH"], ["/c", "PUSH"], ["/a", "POP"]], ["/a", "/b", "/a"], []],
    ["a foreign POP to an unknown path restarts", [["/a", "PUSH"], ["/b", "PUSH"], ["/z", "POP"]], ["/z"], []],
    ["replace swaps the top", [["/a", "PUSH"], ["/b", "PUSH"], ["/c", "REPLACE"]], ["/a", "/c"], []],
    ["replace on empty starts the stack", [["/a", "REPLACE"]], ["/a"], []],
  ])("%s", (_name, steps, back, forward) => {
    const s = run(steps);
    expect(s.back).toEqual(back);
    expect(s.forward).toEqual(forward);
  });

  it("cannot go back with one entry", () => {
    expect(stepSectionBack(run([["/a", "PUSH"]]))).toBeNull();
  });
});

describe("console URLs", () => {
  const emu: ConsoleConnection = { kind: "emu", projectId: "demo-p", ui: { host: "127.0.0.1", port: 4000 } };
  const live: ConsoleConnection = { kind: "live", projectId: "p" };
  const consoleOrigin = "https://console.firebase.google.com";

  it.each([
    [emu, "(default)", ["users", "a b"], "http://127.0.0.1:4000/firestore/default/data/users/a%20b"],
    [emu, "   ", [], "http://127.0.0.1:4000/firestore/default/data"],
    [emu, " orders ", ["x", ""], "http://127.0.0.1:4000/firestore/orders/data/x"],
    [live, "orders", ["users", "u1"], `${consoleOrigin}/project/p/firestore/databases/orders/data/~2Fusers~2Fu1`],
    [live, "orders", [], `${consoleOrigin}/project/p/firestore/databases/orders/data`],
    [live, "  ", ["a/b"], `${consoleOrigin}/project/p/firestore/databases/-default-/data/~2Fa%2Fb`],
  ])("firestore %#", (connection, databaseId, pathSegments, url) => {
    expect(firestoreConsoleUrl(connection, { databaseId, pathSegments })).toBe(url);
  });

  it.each([
    [emu, { bucket: "bk", objectPath: "/a/b/", isDirectory: true }, "http://127.0.0.1:4000/storage/bk/a/b"],
    [emu, { objectPath: "/a/b/", isDirectory: true }, "http://127.0.0.1:4000/storage"],
    [emu, { bucket: "bk", objectPath: "a/f.txt", isDirectory: false }, null],
    [emu, { bucket: "bk", isDirectory: true }, "http://127.0.0.1:4000/storage/bk"],
    [live, { bucket: "bk", objectPath: "a/b", isDirectory: true }, `${consoleOrigin}/project/p/storage/bk/files/~2Fa~2Fb`],
    [live, { isDirectory: true }, `${consoleOrigin}/project/p/storage`],
  ])("storage %#", (connection, target, url) => {
    expect(storageConsoleUrl(connection, target)).toBe(url);
  });

  it.each([
    [null, "firestore", { databaseId: "x" }, null],
    [emu, "firestore", undefined, { key: "openExternalConsole", kind: "emulatorUi", url: "http://127.0.0.1:4000/firestore/default/data" }],
    [live, "firestore", { databaseId: "db", pathSegments: ["c"] }, { key: "openExternalConsole", kind: "firebaseConsole", url: `${consoleOrigin}/project/p/firestore/databases/db/data/~2Fc` }],
    [emu, "storage", { bucket: "bk" }, null],
    [emu, "storage", { bucket: "bk", isDirectory: false }, null],
    [emu, "storage", { bucket: "bk", isDirectory: true }, { key: "openExternalConsole", kind: "emulatorUi", url: "http://127.0.0.1:4000/storage/bk" }],
  ])("externalConsoleAction %#", (connection, service, target, expected) => {
    expect(externalConsoleAction(connection, service, target)).toEqual(expected);
  });
});
