import { RESET } from "jotai/utils";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore } from "./appStore";
import { atomWithLocalStorage, readStoredValue } from "./localStorageAtom";
import { type LocalStorageKey, localStorageSchemas } from "./schemas";

const read = (key: LocalStorageKey, fallback: unknown) =>
  readStoredValue(key, localStorageSchemas[key], fallback as never) as unknown;

let warn: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => warn.mockRestore());

const emu = { connectionId: "emu:demo", projectId: "demo", kind: "emu", ui: { host: "127.0.0.1", port: 4000 } };
const live = { connectionId: "live:acme", projectId: "acme", kind: "live", accountEmail: "a@b.c" };

describe("reading a stored key", () => {
  // [key, stored text, default, expected value, entry after the read (undefined: unchanged)]
  const cases: [string, LocalStorageKey, string, unknown, unknown, string | null | undefined][] = [
    ["a valid value", "theme", '"light"', "dark", "light", undefined],
    ["a value outside the enum", "theme", '"blue"', "dark", "dark", null],
    ["text that is not JSON", "theme", "{not json", "dark", "dark", undefined],
    ["a wrong type", "sidebarWidth", '"wide"', 208, 208, null],
    ["a list with one bad element", "projects", JSON.stringify([emu, { ...live, projectId: undefined }]), [], [], null],
    [
      "connections without accessMode",
      "projects",
      JSON.stringify([emu, live]),
      [],
      [
        { ...emu, accessMode: "readwrite" },
        { ...live, accessMode: "readonly" },
      ],
      undefined,
    ],
    ["a map with one bad value", "storageExpandedFoldersByBucket", '{"emu:a:b":["x"],"emu:a:c":"x"}', {}, {}, null],
    ["old outcome names", "firestoreRequestsOutcomeFilterByProject", '{"a":"deny","b":"admin","c":"all"}', {}, { a: "error", b: "allow", c: "all" }, undefined],
    ["an unknown outcome", "firestoreRequestsOutcomeFilterByProject", '{"a":"maybe"}', {}, {}, null],
    ["manual column widths", "firestoreColumnWidths", '{"mode":"manual","widths":{"left":200}}', {}, { left: 200 }, undefined],
    ["ratio column widths", "firestoreColumnWidths", '{"mode":"ratio","left":0.3}', {}, {}, undefined],
    ["three-pane column widths", "firestoreColumnWidths", '{"left":1,"middle":2,"right":3}', {}, {}, undefined],
    ["column widths that are no object", "firestoreColumnWidths", "42", {}, {}, undefined],
    [
      "members the shape does not name",
      "firestoreDisplayPrefs",
      '{"timestampFormat":"iso","timestampTimeZone":"utc","geopointFormat":"decimal","numberFormat":"raw","extra":1}',
      null,
      { timestampFormat: "iso", timestampTimeZone: "utc", geopointFormat: "decimal", numberFormat: "raw" },
      undefined,
    ],
    [
      "table widths with a text and unusable widths",
      "appTableColumnWidths",
      '{"auth-users":{"email":"120","uid":90.6,"name":"wide"},"history":{"when":-1},"queues":"x"}',
      {},
      { "auth-users": { email: 120, uid: 91 }, history: {}, queues: {} },
      undefined,
    ],
    ["table widths that are no map", "appTableColumnWidths", "[120]", {}, {}, null],
    ["a locale outside the five", "locale", '"ja"', "en", "en", null],
    ["a null connection id", "currentConnectionId", "null", "x", null, undefined],
  ];

  it.each(cases)("%s", (_name, key, stored, fallback, expected, after) => {
    localStorage.setItem(`tarnel:${key}`, stored);
    expect(read(key, fallback)).toEqual(expected);
    expect(localStorage.getItem(`tarnel:${key}`)).toBe(after === undefined ? stored : after);
    if (after === null) expect(warn).toHaveBeenCalledWith(`[Storage Cleanup] Invalid data for storage key ${key}, discarding`);
    else expect(warn).not.toHaveBeenCalled();
  });

  it("reads the older single-clause query form", () => {
    localStorage.setItem(
      "tarnel:firestoreCollectionFilters",
      JSON.stringify({
        users: { sortField: "age", sortDirection: "descending", filterOperator: ">=", filterValue: "18" },
        posts: { sortField: "title", sortDirection: "up", filterOperator: "like", filterValue: 3 },
        tags: { sortField: 7 },
        fresh: { filters: [], sorts: [], limit: 5 },
      }),
    );
    expect(read("firestoreCollectionFilters", {})).toEqual({
      users: {
        filters: [{ field: "age", op: ">=", value: "18", type: "string" }],
        sorts: [{ field: "age", direction: "descending" }],
        limit: null,
      },
      posts: { filters: [], sorts: [{ field: "title", direction: "ascending" }], limit: null },
      tags: { filters: [], sorts: [], limit: null },
      fresh: { filters: [], sorts: [], limit: 5 },
    });
  });

  it("moves a valid unprefixed entry under the prefix", () => {
    localStorage.setItem("theme", '"light"');
    expect(read("theme", "dark")).toBe("light");
    expect(localStorage.getItem("tarnel:theme")).toBe('"light"');
    expect(localStorage.getItem("theme")).toBeNull();
  });

  it("drops an invalid unprefixed entry and leaves an unparsable one", () => {
    localStorage.setItem("theme", '"blue"');
    expect(read("theme", "dark")).toBe("dark");
    expect(localStorage.getItem("theme")).toBeNull();
    expect(warn).toHaveBeenCalledWith("[Storage Cleanup] Invalid legacy data for storage key theme, discarding");

    localStorage.setItem("sidebarWidth", "oops");
    expect(read("sidebarWidth", 208)).toBe(208);
    expect(localStorage.getItem("sidebarWidth")).toBe("oops");
  });

  it("prefers the prefixed entry over an unprefixed one", () => {
    localStorage.setItem("tarnel:theme", '"dark"');
    localStorage.setItem("theme", '"light"');
    expect(read("theme", "dark")).toBe("dark");
    expect(localStorage.getItem("theme")).toBe('"light"');
  });
});

describe("atomWithLocalStorage", () => {
  it("reads at creation, writes at once and resets to the default", () => {
    localStorage.setItem("tarnel:sidebarWidth", "300");
    const widthAtom = atomWithLocalStorage("sidebarWidth", 208);
    expect(appStore.get(widthAtom)).toBe(300);

    appStore.set(widthAtom, (w) => w + 10);
    expect(appStore.get(widthAtom)).toBe(310);
    expect(localStorage.getItem("tarnel:sidebarWidth")).toBe("310");

    appStore.set(widthAtom, RESET);
    expect(appStore.get(widthAtom)).toBe(208);
    expect(localStorage.getItem("tarnel:sidebarWidth")).toBeNull();
  });

  it("follows valid writes of other windows and ignores the rest", () => {
    const themeAtom = atomWithLocalStorage("theme", "dark");
    const unsubscribe = appStore.sub(themeAtom, () => {});
    const otherWindowWrites = (key: string, newValue: string | null) =>
      window.dispatchEvent(new StorageEvent("storage", { key, newValue, storageArea: localStorage }));

    otherWindowWrites("tarnel:theme", '"light"');
    expect(appStore.get(themeAtom)).toBe("light");
    otherWindowWrites("tarnel:theme", '"blue"');
    otherWindowWrites("tarnel:theme", "{");
    otherWindowWrites("tarnel:theme", null);
    otherWindowWrites("theme", '"dark"');
    expect(appStore.get(themeAtom)).toBe("light");

    unsubscribe();
    otherWindowWrites("tarnel:theme", '"dark"');
    expect(appStore.get(themeAtom)).toBe("light");
  });
});
