import { beforeEach, describe, expect, it } from "vitest";
import { appStore } from "../foundation/storage/appStore";
import {
  type Connection,
  connectionHasAuthAdmin,
  connectionsAtom,
  currentConnectionAtom,
  emulatorPortsOf,
  findEmulatorConnectionByPort,
  getConnections,
  makeConnectionId,
  makeEmulatorConnection,
  makeLiveConnection,
  removeConnection,
  saveConnection,
  savedEmulatorPorts,
  setConnectionAccessMode,
  setCurrentConnectionId,
} from "./connections";
import { getEmulatorConfig, setEmulatorConfig } from "./emulator-config-store";

const ui = (port: number) => ({ host: "127.0.0.1", port });
const ids = () => getConnections().map((c) => c.connectionId);

beforeEach(() => {
  appStore.set(connectionsAtom, []);
  setCurrentConnectionId(null);
});

describe("connection records", () => {
  it("makes ids and records with the default access modes, fields in their stored order", () => {
    expect(makeConnectionId("emu", "my-project")).toBe("emu:my-project");
    expect(makeConnectionId("live", "a:b")).toBe("live:a:b");
    const emu = makeEmulatorConnection("p", ui(4000));
    expect(Object.keys(emu)).toEqual(["connectionId", "projectId", "kind", "ui", "accessMode"]);
    expect(emu.accessMode).toBe("readwrite");
    const live = makeLiveConnection("p", "me@example.com");
    expect(Object.keys(live)).toEqual(["connectionId", "projectId", "kind", "accountEmail", "accessMode"]);
    expect(live.accessMode).toBe("readonly");
  });

  it.each([
    ["emulator with auth", makeEmulatorConnection("p", ui(4000)), { auth: { host: "h", port: 9099 } }, true],
    ["emulator without auth", makeEmulatorConnection("p", ui(4000)), {}, false],
    ["emulator without configuration", makeEmulatorConnection("p", ui(4000)), null, false],
    ["live with account", makeLiveConnection("p", "me@example.com"), null, true],
    ["live without account", makeLiveConnection("p", ""), null, false],
    ["no connection", null, null, false],
  ] as const)("Auth admin: %s", (_name, connection, config, expected) => {
    expect(connectionHasAuthAdmin(connection, config)).toBe(expected);
  });

  it("derives ports: distinct, ascending, port 0 left out; the last saved project per port", () => {
    const list: Connection[] = [
      makeEmulatorConnection("a", ui(9000)),
      makeEmulatorConnection("b", ui(4000)),
      makeLiveConnection("c", "x@y"),
      makeEmulatorConnection("d", ui(4000)),
      makeEmulatorConnection("z", ui(0)),
    ];
    expect(emulatorPortsOf(list)).toEqual([4000, 9000]);
    expect(savedEmulatorPorts(list)).toEqual([
      { port: 0, savedProjectId: "z" },
      { port: 4000, savedProjectId: "d" },
      { port: 9000, savedProjectId: "a" },
    ]);
    expect(findEmulatorConnectionByPort(list, 4000)?.projectId).toBe("b");
    expect(findEmulatorConnectionByPort(list, 1)).toBeNull();
  });
});

describe("saving, access mode and removal", () => {
  it("keeps one emulator connection per UI port and forgets the displaced one's configuration", () => {
    saveConnection(makeEmulatorConnection("a", ui(4000)));
    setEmulatorConfig("emu:a", { hub: { host: "h", port: 4400 } });
    saveConnection(makeLiveConnection("a", "me@example.com"));
    saveConnection(makeEmulatorConnection("b", ui(4000)));
    expect(ids()).toEqual(["live:a", "emu:b"]);
    expect(getEmulatorConfig("emu:a")).toBeNull();
  });

  it("moves an updated record to the end without forgetting its own configuration", () => {
    saveConnection(makeEmulatorConnection("a", ui(4000)));
    saveConnection(makeEmulatorConnection("c", ui(5000)));
    saveConnection(makeEmulatorConnection("x", ui(6000)));
    setEmulatorConfig("emu:a", { hub: { host: "h", port: 4400 } });
    saveConnection(makeEmulatorConnection("a", ui(5000)));
    expect(ids()).toEqual(["emu:x", "emu:a"]);
    expect(getConnections()[1]).toMatchObject({ ui: { port: 5000 } });
    expect(getEmulatorConfig("emu:a")).not.toBeNull();
  });

  it("lets a second account replace the live connection to the same project", () => {
    saveConnection(makeLiveConnection("p", "one@example.com"));
    saveConnection(makeEmulatorConnection("p", ui(4000)));
    saveConnection(makeLiveConnection("p", "two@example.com"));
    expect(getConnections()).toEqual([
      makeEmulatorConnection("p", ui(4000)),
      makeLiveConnection("p", "two@example.com"),
    ]);
  });

  it("changes the access mode in place and ignores an unknown id", () => {
    saveConnection(makeEmulatorConnection("a", ui(4000)));
    saveConnection(makeEmulatorConnection("b", ui(5000)));
    setConnectionAccessMode("emu:a", "readonly");
    setConnectionAccessMode("emu:nope", "readonly");
    expect(getConnections().map((c) => [c.connectionId, c.accessMode])).toEqual([
      ["emu:a", "readonly"],
      ["emu:b", "readwrite"],
    ]);
  });

  it("keeps a current id that names a removed connection, whose current connection is then null", () => {
    saveConnection(makeEmulatorConnection("a", ui(4000)));
    setEmulatorConfig("emu:a", {});
    setCurrentConnectionId("emu:a");
    expect(appStore.get(currentConnectionAtom)?.projectId).toBe("a");
    removeConnection("emu:a");
    expect(appStore.get(currentConnectionAtom)).toBeNull();
    expect(getEmulatorConfig("emu:a")).toBeNull();
    expect(localStorage.getItem("tarnel:currentConnectionId")).toBe('"emu:a"');
  });
});
