import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore } from "../foundation/storage/appStore";
import { type FakeBridge, installFakeBridge } from "../foundation/testing/fakeBridge";
import {
  connectionsAtom,
  getConnections,
  getCurrentConnection,
  makeLiveConnection,
  saveConnection,
  setCurrentConnectionId,
} from "./connections";
import { emulatorConfigByConnectionAtom, getEmulatorConfig } from "./emulator-config-store";
import { discoverLocalEmulators } from "./discovery";
import { getEmulatorProjectInfo } from "./project-info";

let bridge: FakeBridge;

function emulatorUiOn(ports: Record<number, string>) {
  vi.stubGlobal(
    "fetch",
    vi.fn(async (input: string) => {
      const port = Number(new URL(input).port);
      const projectId = ports[port];
      if (!projectId) throw new TypeError("Failed to fetch");
      return new Response(JSON.stringify({ projectId, ui: { host: "127.0.0.1", port }, firestore: { host: "127.0.0.1", port: port + 1 } }));
    }),
  );
}

beforeEach(() => {
  appStore.set(connectionsAtom, []);
  appStore.set(emulatorConfigByConnectionAtom, {});
  setCurrentConnectionId(null);
  bridge = installFakeBridge();
});

afterEach(() => {
  bridge.uninstall();
  vi.unstubAllGlobals();
});

describe("discovery of running emulators", () => {
  it("saves every Emulator UI among the processes' ports and makes the first one found current", async () => {
    bridge.handle("find_firebase_emulator_pids", () => [11, 12, 13]);
    bridge.handle("get_listening_ports_for_pid", ({ pid }) => {
      if (pid === 11) return [4000, 8080, 9099];
      if (pid === 12) throw "Failed to run netstat: program not found";
      return [5000, 4000];
    });
    emulatorUiOn({ 4000: "alpha", 5000: "beta" });
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});

    expect(await discoverLocalEmulators()).toEqual([4000, 5000]);
    expect(getConnections().map((c) => c.connectionId)).toEqual(["emu:alpha", "emu:beta"]);
    expect(getCurrentConnection()?.connectionId).toBe("emu:alpha");
    expect(getEmulatorConfig("emu:beta")?.firestore?.port).toBe(5001);
    expect(debug).toHaveBeenCalledWith("Failed to get ports for PID 12:", expect.anything());
  });

  it("leaves the current connection alone and shares one run between overlapping calls", async () => {
    saveConnection(makeLiveConnection("kept", "me@example.com"));
    setCurrentConnectionId("live:kept");
    bridge.handle("find_firebase_emulator_pids", () => [11]);
    bridge.handle("get_listening_ports_for_pid", () => [4000]);
    emulatorUiOn({ 4000: "alpha" });
    const [a, b] = await Promise.all([discoverLocalEmulators(), discoverLocalEmulators()]);
    expect(a).toEqual([4000]);
    expect(b).toBe(a);
    expect(bridge.callsOf("find_firebase_emulator_pids")).toHaveLength(1);
    expect(getCurrentConnection()?.connectionId).toBe("live:kept");
    expect(getConnections()).toHaveLength(2);
  });

  it("finds nothing when no process runs, or when the process search fails", async () => {
    bridge.handle("find_firebase_emulator_pids", () => []);
    expect(await discoverLocalEmulators()).toEqual([]);
    bridge.handle("find_firebase_emulator_pids", () => {
      throw "boom";
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await discoverLocalEmulators()).toEqual([]);
    expect(error).toHaveBeenCalledWith("Failed to discover emulator ports:", expect.anything());
  });

  it("is skipped outside the desktop shell", async () => {
    bridge.uninstall();
    expect(await discoverLocalEmulators()).toEqual([]);
    expect(bridge.calls).toHaveLength(0);
  });
});

describe("emulator project information", () => {
  it.each([
    ["a database named with blanks", JSON.stringify({ firestore: { database: "  orders  " } }), "orders"],
    ["a firestore list", JSON.stringify({ firestore: [{ database: "x" }] }), "(default)"],
    ["no firebase.json", "", "(default)"],
    ["invalid JSON", "{", "(default)"],
  ])("reads the default database from %s", async (name, firebaseJson, expected) => {
    bridge.handle("find_pid_on_port", () => 77);
    bridge.handle("get_process_info", () => ({ cwd: "/home/dev/app", exe: "/usr/bin/node" }));
    bridge.handle("execute_command", () => `${firebaseJson}\n`);
    const info = await getEmulatorProjectInfo(`p-${name}`, 4000);
    expect(info).toEqual({ projectRoot: "/home/dev/app", nodeBinary: "/usr/bin/node", defaultDatabaseId: expected });
    expect(bridge.callsOf("execute_command")[0].args).toMatchObject({ command: "/usr/bin/node", cwd: "/home/dev/app" });
  });

  it("runs nothing for a wrapper that is not node, and caches a port where nothing listens", async () => {
    bridge.handle("find_pid_on_port", ({ port }) => (port === 4000 ? 77 : null));
    bridge.handle("get_process_info", () => ({ cwd: "/home/dev/app", exe: "/usr/bin/java" }));
    expect(await getEmulatorProjectInfo("wrapped", 4000)).toEqual({
      projectRoot: "/home/dev/app",
      nodeBinary: null,
      defaultDatabaseId: "(default)",
    });
    expect(bridge.callsOf("execute_command")).toHaveLength(0);

    const empty = { projectRoot: null, nodeBinary: null, defaultDatabaseId: "(default)" };
    expect(await getEmulatorProjectInfo("idle", 4100)).toEqual(empty);
    bridge.handle("find_pid_on_port", () => 77);
    expect(await getEmulatorProjectInfo("idle", 4100)).toEqual(empty);
    expect(bridge.callsOf("find_pid_on_port")).toHaveLength(2);
  });
});
