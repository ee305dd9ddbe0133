import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeBridge, installFakeBridge } from "../testing/fakeBridge";
import { registerConnectionScopedKey, runStorageCleanup } from "./cleanup";

const put = (key: string, value: unknown) => localStorage.setItem(key, JSON.stringify(value));
const get = (key: string): unknown => {
  const text = localStorage.getItem(key);
  return text === null ? undefined : JSON.parse(text);
};

const connections = [
  { connectionId: "emu:demo", projectId: "demo", kind: "emu", ui: { host: "localhost", port: 4000 } },
  { connectionId: "live:prod-x", projectId: "prod-x", kind: "live", accountEmail: "a@b.c" },
];
const tree = { users: {} };

let fake: FakeBridge;
let log: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  localStorage.clear();
  log = vi.spyOn(console, "log").mockImplementation(() => {});
  fake = installFakeBridge({
    storeFile: {
      authUsersByProject: { "emu:demo": [], "emu:gone": [] },
      firestoreDataCache: { "emu:demo:(default)": tree, "emu:demo:orders": tree, "emu:gone:(default)": tree },
      leftover: 1,
    },
  });
});
afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
});

describe("runStorageCleanup with stored connections", () => {
  beforeEach(async () => {
    put("tarnel:projects", connections);
    put("tarnel:firestoreConnectedDatabasesByProject", { "emu:demo": ["(default)"], "emu:gone": ["(default)"] });
    put("tarnel:storageLastBucketByProject", { "emu:demo": "b", "emu:gone": "b" });
    put("tarnel:firestoreRequestsSearchByProject", { "emu:demo": "x" });
    put("tarnel:storageExpandedFoldersByBucket", {
      "emu:demo:bucket-a": ["a/"],
      "live:prod-x:b": ["b/"],
      "emu:gone:b": ["c/"],
      nocolon: ["d/"],
    });
    put("tarnel:workspaceTabs:workspace-1a2b3c4d", { tabs: [] });
    put("tarnel:emulatorPortHistory", [4000]);
    put("theme", "light");
    put("tarnel:theme", "dark");
    put("showBadgeForDeniedRequests", false);
    put("authUsers", []);
    put("someone-else", 1);
    await runStorageCleanup();
  });

  it("drops the entries of removed connections", () => {
    expect(get("tarnel:storageLastBucketByProject")).toEqual({ "emu:demo": "b" });
    expect(get("tarnel:storageExpandedFoldersByBucket")).toEqual({
      "emu:demo:bucket-a": ["a/"],
      "live:prod-x:b": ["b/"],
    });
    expect(get("tarnel:firestoreRequestsSearchByProject")).toEqual({ "emu:demo": "x" });
    expect(log).toHaveBeenCalledWith("[Storage Cleanup] Pruned storageLastBucketByProject for removed projects");
    expect(log).not.toHaveBeenCalledWith("[Storage Cleanup] Pruned firestoreRequestsSearchByProject for removed projects");
  });

  it("prunes the native caches to known connections and connected databases", () => {
    expect(fake.storeFile.authUsersByProject).toEqual({ "emu:demo": [] });
    expect(fake.storeFile.firestoreDataCache).toEqual({ "emu:demo:(default)": tree });
    expect(log).toHaveBeenCalledWith("[Storage Cleanup] Pruned authUsersByProject for removed projects");
    expect(log).toHaveBeenCalledWith(
      "[Storage Cleanup] Pruned Firestore data cache (removed entries for removed projects/databases)",
    );
  });

  it("removes unused and legacy keys, copying a legacy value only into an empty key", () => {
    expect(get("tarnel:workspaceTabs:workspace-1a2b3c4d")).toEqual({ tabs: [] });
    expect(get("tarnel:emulatorPortHistory")).toBeUndefined();
    expect(get("theme")).toBeUndefined();
    expect(get("tarnel:theme")).toBe("dark");
    expect(get("showBadgeForDeniedRequests")).toBeUndefined();
    expect(get("tarnel:showBadgeForDeniedRequests")).toBe(false);
    expect(get("authUsers")).toBeUndefined();
    expect(get("tarnel:authUsers")).toBeUndefined();
    expect(get("someone-else")).toBe(1);
    expect(log).toHaveBeenCalledWith(
      "[Storage Cleanup] Migrated localStorage key: showBadgeForDeniedRequests -> tarnel:showBadgeForDeniedRequests",
    );
    expect(log).toHaveBeenCalledWith("[Storage Cleanup] Removed localStorage key: theme");
    expect(log).toHaveBeenCalledWith("[Storage Cleanup] Removed unused localStorage key: tarnel:emulatorPortHistory");
  });

  it("deletes unlisted native-store keys; the file follows at the next save", () => {
    expect(fake.callsOf("plugin:store|delete").map((c) => c.args.key)).toEqual(["leftover"]);
  });
});

describe("runStorageCleanup without stored connections", () => {
  it("prunes no per-connection entry but still removes unlisted keys", async () => {
    put("tarnel:storageLastBucketByProject", { "emu:gone": "b" });
    put("tarnel:unused", 1);
    await runStorageCleanup();
    expect(get("tarnel:storageLastBucketByProject")).toEqual({ "emu:gone": "b" });
    expect(get("tarnel:unused")).toBeUndefined();
    expect(fake.callsOf("plugin:store|save")).toHaveLength(0);
    expect(fake.callsOf("plugin:store|delete").map((c) => c.args.key)).toEqual(["leftover"]);
  });
});

describe("runStorageCleanup failures", () => {
  it("logs a failing native store and finishes the rest", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    for (const command of ["get", "keys"]) {
      fake.handle(`plugin:store|${command}`, () => {
        throw "store.json is locked";
      });
    }
    put("tarnel:projects", connections);
    put("tarnel:firestoreConnectedDatabasesByProject", { "emu:demo": ["(default)"] });
    put("tarnel:unused", 1);
    await expect(runStorageCleanup()).resolves.toBeUndefined();
    expect(get("tarnel:unused")).toBeUndefined();
    expect(error).toHaveBeenCalledWith("[Storage Cleanup] Error pruning authUsersByProject:", expect.any(Error));
    expect(error).toHaveBeenCalledWith("[Storage Cleanup] Error pruning Firestore data cache:", expect.any(Error));
    expect(error).toHaveBeenCalledWith("[Storage Cleanup] Error cleaning up native store keys:", expect.any(Error));
  });

  it("prunes keys that a later subsystem registers", async () => {
    registerConnectionScopedKey("somethingByConnection", "connectionId");
    put("tarnel:projects", connections);
    put("tarnel:somethingByConnection", { "emu:demo": 1, "emu:gone": 2 });
    await runStorageCleanup();
    // Not in the key registry, so the unused-key sweep removes it afterwards.
    expect(log).toHaveBeenCalledWith("[Storage Cleanup] Pruned somethingByConnection for removed projects");
  });
});
