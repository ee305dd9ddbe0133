import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "../testing/fakeBridge";
import { readStoredValue } from "./localStorageAtom";
import { migrateToV2, readStorageVersion, runNativeStoreMigrations, runStorageMigrations } from "./migrations";
import { localStorageSchemas } from "./schemas";

const putRaw = (key: string, text: string) => localStorage.setItem(`tarnel:${key}`, text);
const put = (key: string, value: unknown) => putRaw(key, JSON.stringify(value));
const get = (key: string): unknown => {
  const text = localStorage.getItem(`tarnel:${key}`);
  return text === null ? undefined : JSON.parse(text);
};

beforeEach(() => localStorage.clear());

describe("the stored version", () => {
  it.each([
    ["absent", undefined, 1],
    ["zero", "0", 1],
    ["negative", "-3", 1],
    ["a JSON string", '"2"', 1],
    ["unparsable", "two", 1],
    ["two", "2", 2],
    ["three", "3", 3],
  ])("%s reads as %d", (_name, stored, expected) => {
    if (stored !== undefined) putRaw("storageVersion", stored);
    expect(readStorageVersion()).toBe(expected);
  });

  it("migrates once and never again", () => {
    expect(runStorageMigrations()).toBe(true);
    expect(get("storageVersion")).toBe(2);
    expect(get("projects")).toEqual([]);
    expect(get("firestoreConnectedDatabasesByProject")).toEqual({});
    expect(get("firestoreSelectedDatabaseByProject")).toEqual({});
    expect(runStorageMigrations()).toBe(false);
  });

  it("runs nothing for a newer layout", () => {
    put("storageVersion", 3);
    put("projects", [{ id: "emu:demo", ui: { host: "localhost", port: 4000 } }]);
    expect(runStorageMigrations()).toBe(false);
    expect(get("projects")).toEqual([{ id: "emu:demo", ui: { host: "localhost", port: 4000 } }]);
  });
});

describe("migrateToV2 of a version-1 store with several connections", () => {
  beforeEach(() => {
    put("projects", [
      { id: "emu:demo", ui: { host: "localhost", port: 4000 } },
      { id: "demo", isEmulator: true, ui: { host: "localhost", port: 5000 } },
      { id: "prod:acme", isEmulator: false, accountEmail: "ann@acme.io" },
      { id: "beta", accountEmail: "bob@beta.io", ui: { port: 4100 } },
      { id: "nomail", isEmulator: false },
      { id: "emu:", ui: { port: 4000 } },
      { id: "noport", isEmulator: true },
      "garbage",
    ]);
    put("emulatorPort", 5000);
    put("currentProjectId", "prod:acme");
    put("firestoreConnectedDatabasesByProject", { demo: ["(default)", "orders"], "prod:acme": ["(default)"], gone: ["x"] });
    put("firestoreSelectedDatabaseByProject", { "emu:demo": "orders", beta: "reports" });
    put("storageLastBucketByProject", { demo: "demo.appspot.com", gone: "x" });
    put("storageCurrentPathByBucket", { "emu:demo:bucket-a": "a/b/", "emu:demo": "root/", gone: "c/", "demo:b": "d/" });
    put("storageExpandedFoldersByBucket", { "prod:acme:b": ["x/"] });
    put("firestoreCurrentPathByDatabase", { orders: "orders/1", reports: "r/2", misc: "m", "emu:demo:(default)": "users" });
    put("firestoreRequestsSearchByProject", { demo: "x" });
    put("firestoreIndexUsageHistory", {});
    put("nativeStoreFallbackKey", { authUsersByProject: {}, firestoreDataCache: {}, keep: 1 });
    migrateToV2();
  });

  it("builds one connection per project and maps the current one", () => {
    expect(get("projects")).toEqual([
      {
        connectionId: "emu:demo",
        projectId: "demo",
        kind: "emu",
        ui: { host: "localhost", port: 5000 },
        accessMode: "readwrite",
      },
      { connectionId: "live:acme", projectId: "acme", kind: "live", accountEmail: "ann@acme.io", accessMode: "readonly" },
      { connectionId: "live:beta", projectId: "beta", kind: "live", accountEmail: "bob@beta.io", accessMode: "readonly" },
    ]);
    expect(get("currentConnectionId")).toBe("live:acme");
    expect(get("currentProjectId")).toBeUndefined();
  });

  it("re-keys the per-project and per-bucket maps", () => {
    expect(get("firestoreConnectedDatabasesByProject")).toEqual({
      "emu:demo": ["(default)", "orders"],
      "live:acme": ["(default)"],
    });
    // Both old ids of demo map to emu:demo; the later entry wins.
    expect(get("firestoreSelectedDatabaseByProject")).toEqual({ "emu:demo": "orders", "live:beta": "reports" });
    expect(get("storageLastBucketByProject")).toEqual({ "emu:demo": "demo.appspot.com" });
    expect(get("storageCurrentPathByBucket")).toEqual({
      "emu:demo:bucket-a": "a/b/",
      "emu:demo": "root/",
      "emu:demo:b": "d/",
    });
    expect(get("storageExpandedFoldersByBucket")).toEqual({ "live:acme:b": ["x/"] });
  });

  it("moves Firestore paths under the connections that use the database", () => {
    expect(get("firestoreCurrentPathByDatabase")).toEqual({
      "emu:demo:orders": "orders/1",
      "live:beta:reports": "r/2",
      "live:acme:misc": "m",
      "emu:demo:(default)": "users",
    });
  });

  it("drops the request-monitor keys and the fallback copies of the caches", () => {
    expect(get("firestoreRequestsSearchByProject")).toBeUndefined();
    expect(get("firestoreIndexUsageHistory")).toBeUndefined();
    expect(get("nativeStoreFallbackKey")).toEqual({ keep: 1 });
  });
});

describe("migrateToV2 of unexpected shapes", () => {
  it.each([
    ["projects that are no list", { projects: { a: 1 } }],
    ["maps that are lists", { firestoreSelectedDatabaseByProject: [1, 2], storageCurrentPathByBucket: "x" }],
    ["unparsable entries", { projects: "[{", currentProjectId: "{", nativeStoreFallbackKey: "{" }],
  ])("%s still give a usable layout", (name, entries) => {
    for (const [key, value] of Object.entries(entries)) {
      if (name === "unparsable entries") putRaw(key, value);
      else put(key, value);
    }
    expect(() => migrateToV2()).not.toThrow();
    expect(get("projects")).toEqual([]);
    expect(get("firestoreSelectedDatabaseByProject")).toEqual({});
  });

  it("leaves the current connection empty when the old one maps to nothing", () => {
    put("projects", [{ id: "demo", ui: { port: 4000 } }]);
    put("currentProjectId", "elsewhere");
    migrateToV2();
    expect(get("currentConnectionId")).toBeNull();
  });

  it("finds the current connection by its stripped project id", () => {
    put("projects", [{ id: "demo", ui: { port: 4000 } }]);
    put("currentProjectId", "emu:demo");
    migrateToV2();
    expect(get("currentConnectionId")).toBe("emu:demo");
  });
});

describe("migrateToV2 of emulator records the connection list would refuse", () => {
  it("keeps every connection when one record has no UI host, and leaves out only one whose port is no number", () => {
    put("projects", [
      { id: "old", ui: { port: 4000, extra: 1 } },
      { id: "text-port", isEmulator: true, ui: { host: "localhost", port: "4100" } },
      { id: "fine", ui: { host: "127.0.0.1", port: 5000 } },
      { id: "prod:acme", accountEmail: "ann@acme.io" },
    ]);
    put("currentProjectId", "old");
    expect(runStorageMigrations()).toBe(true);
    expect(get("currentConnectionId")).toBe("emu:old");
    expect(readStoredValue("projects", localStorageSchemas.projects, [])).toEqual([
      { connectionId: "emu:old", projectId: "old", kind: "emu", ui: { host: "localhost", port: 4000 }, accessMode: "readwrite" },
      { connectionId: "emu:fine", projectId: "fine", kind: "emu", ui: { host: "127.0.0.1", port: 5000 }, accessMode: "readwrite" },
      { connectionId: "live:acme", projectId: "acme", kind: "live", accountEmail: "ann@acme.io", accessMode: "readonly" },
    ]);
    // What the schema does not name stays stored as it was.
    expect((get("projects") as { ui?: unknown }[])[0].ui).toEqual({ port: 4000, extra: 1, host: "localhost" });
  });
});

describe("runNativeStoreMigrations", () => {
  afterEach(() => delete window.__TARNEL__);

  it("deletes the two caches from store.json and saves it", async () => {
    const fake = installFakeBridge({ storeFile: { authUsersByProject: {}, firestoreDataCache: {}, other: 1 } });
    await runNativeStoreMigrations();
    expect(fake.storeFile).toEqual({ other: 1 });
  });

  it("does nothing in a plain browser", async () => {
    put("nativeStoreFallbackKey", { authUsersByProject: { a: [] } });
    await runNativeStoreMigrations();
    expect(get("nativeStoreFallbackKey")).toEqual({ authUsersByProject: { a: [] } });
  });
});
