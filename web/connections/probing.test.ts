import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appStore } from "../foundation/storage/appStore";
import { connectionsAtom, getConnections, getCurrentConnection, makeEmulatorConnection, makeLiveConnection, saveConnection, setCurrentConnectionId } from "./connections";
import { fetchEmulatorConfig, normalizeEmulatorConfig, type RawEmulatorConfig } from "./emulator-config";
import { emulatorConfigByConnectionAtom, getEmulatorConfig } from "./emulator-config-store";
import { portStatusesAtom, portsWithStatusAtom, saveEmulatorFromProbe, switchToEmulatorPort } from "./emulator-ports";
import { handleEmulatorDisconnect, runProbeSequence } from "./port-polling";
import { onConnectionError } from "./remote-calls";

function rawConfig(projectId: string, uiPort: number, extra: Partial<RawEmulatorConfig> = {}): RawEmulatorConfig {
  return {
    projectId,
    ui: { host: "127.0.0.1", port: uiPort },
    firestore: { host: "127.0.0.1", port: 8080, webSocketHost: "127.0.0.1", webSocketPort: 9150 },
    auth: { host: "127.0.0.1", port: 9099 },
    ...extra,
  };
}

/** A page fetch that answers `/api/config` from a table of ports; `null` refuses the connection. */
function fakeEmulatorUis(configs: Map<number, RawEmulatorConfig | null>) {
  const calls: { port: number; at: number }[] = [];
  const fake = vi.fn(async (input: string | URL | Request) => {
    const url = new URL(String(input));
    const port = Number(url.port);
    calls.push({ port, at: Date.now() });
    const config = configs.get(port);
    if (!config) throw new TypeError("Failed to fetch");
    return new Response(JSON.stringify(config), { status: 200, headers: { "Content-Type": "application/json" } });
  });
  vi.stubGlobal("fetch", fake);
  return { calls };
}

beforeEach(() => {
  appStore.set(connectionsAtom, []);
  appStore.set(emulatorConfigByConnectionAtom, {});
  appStore.set(portStatusesAtom, {});
  setCurrentConnectionId(null);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

describe("the Emulator UI's configuration", () => {
  it("keeps only complete endpoints, with the Firestore WebSocket fields only in pairs", () => {
    const config = normalizeEmulatorConfig({
      projectId: "p",
      auth: { host: "127.0.0.1", port: 9099 },
      functions: { host: "", port: 5001 },
      pubsub: { host: "127.0.0.1", port: 0 },
      firestore: { host: "127.0.0.1", port: 8080, webSocketHost: "127.0.0.1" },
      hub: { host: "127.0.0.1", port: 4400 },
    });
    expect(config).toEqual({
      auth: { host: "127.0.0.1", port: 9099 },
      firestore: { host: "127.0.0.1", port: 8080 },
      hub: { host: "127.0.0.1", port: 4400 },
    });
  });

  it.each([
    ["first wildcard wins, IPv6 on a local page", "localhost", [{ address: "::", port: 5 }, { address: "0.0.0.0", port: 6 }], { host: "::1", port: 5 }],
    ["IPv4 wildcard on an empty host name", "", [{ address: "127.0.0.1", port: 4 }, { address: "0.0.0.0", port: 6 }], { host: "127.0.0.1", port: 6 }],
    ["the page's own host elsewhere", "devbox", [{ address: "0.0.0.0", port: 6 }], { host: "devbox", port: 6 }],
    ["no wildcard keeps the raw address", "localhost", [{ address: "127.0.0.1", port: 4 }], { host: "127.0.0.1", port: 4500 }],
  ])("logging: %s", (_name, hostname, listen, expected) => {
    const config = normalizeEmulatorConfig({ logging: { host: "127.0.0.1", port: 4500, listen } }, hostname);
    expect(config.logging).toEqual(expected);
  });

  it("answers null for a refused connection, an error status, a body that is not JSON and a time-out", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async (input: string, init: RequestInit) => {
        const port = new URL(input).port;
        if (port === "1") throw new TypeError("Failed to fetch");
        if (port === "2") return new Response("{}", { status: 500 });
        if (port === "3") return new Response("<html>", { status: 200 });
        if (port === "5") return new Response(JSON.stringify({ projectId: "p" }));
        // Never answers; only the time-out ends it.
        return new Promise<Response>((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(init.signal?.reason)));
      }),
    );
    expect(await fetchEmulatorConfig(1)).toBeNull();
    expect(await fetchEmulatorConfig(2)).toBeNull();
    expect(await fetchEmulatorConfig(3)).toBeNull();
    const started = Date.now();
    expect(await fetchEmulatorConfig(4, { timeoutMs: 50 })).toBeNull();
    expect(Date.now() - started).toBeLessThan(2000);
    expect(await fetchEmulatorConfig(5)).toEqual({ projectId: "p" });
  });

  it("a configuration without a UI port probes up but yields no connection", () => {
    expect(saveEmulatorFromProbe({ up: true, config: { projectId: "p", ui: { host: "127.0.0.1" } } })).toBeNull();
    expect(getConnections()).toEqual([]);
  });
});

describe("probe sequences and disconnects", () => {
  it("a stopped emulator is probed at 0, 500 and 1500 ms, then the listeners hear of it; the connection stays current", async () => {
    vi.useFakeTimers();
    const { calls } = fakeEmulatorUis(new Map());
    saveConnection(makeEmulatorConnection("p", { host: "127.0.0.1", port: 4000 }));
    setCurrentConnectionId("emu:p");
    const heard = vi.fn();
    const stop = onConnectionError(heard);
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const start = Date.now();
    const sequence = runProbeSequence(4000);
    await vi.advanceTimersByTimeAsync(2000);
    expect(await sequence).toEqual({ up: false });
    expect(calls.map((c) => c.at - start)).toEqual([0, 500, 1500]);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(errors).toHaveBeenCalledWith("All retry attempts failed. Emulator port still down.");
    expect(getCurrentConnection()?.connectionId).toBe("emu:p");
    expect(appStore.get(portsWithStatusAtom)).toMatchObject([{ port: 4000, isUp: false }]);
    stop();
  });

  it("a second sequence while one runs answers down at once; one with its own result takes over", async () => {
    vi.useFakeTimers();
    const uis = new Map<number, RawEmulatorConfig | null>();
    const { calls } = fakeEmulatorUis(uis);
    saveConnection(makeEmulatorConnection("p", { host: "127.0.0.1", port: 4000 }));
    setCurrentConnectionId("emu:p");
    const first = runProbeSequence(4000);
    await vi.advanceTimersByTimeAsync(10);
    expect(await runProbeSequence(4000)).toEqual({ up: false });
    expect(calls).toHaveLength(1);
    const focused = runProbeSequence(4000, { up: true, config: rawConfig("p", 4000) });
    await vi.advanceTimersByTimeAsync(2000);
    await first;
    expect((await focused).up).toBe(true);
    expect(calls).toHaveLength(1);
    expect(getEmulatorConfig("emu:p")?.firestore?.port).toBe(8080);
  });

  it("an up probe of another project on the current port makes it current; a live connection stays current", async () => {
    fakeEmulatorUis(new Map([[4000, rawConfig("other", 4000)]]));
    saveConnection(makeEmulatorConnection("p", { host: "127.0.0.1", port: 4000 }));
    setCurrentConnectionId("emu:p");
    await runProbeSequence(4000);
    expect(getCurrentConnection()?.connectionId).toBe("emu:other");
    expect(getConnections().map((c) => c.connectionId)).toEqual(["emu:other"]);

    saveConnection(makeLiveConnection("l", "me@example.com"));
    setCurrentConnectionId("live:l");
    await runProbeSequence(4000);
    expect(getCurrentConnection()?.connectionId).toBe("live:l");
  });

  it("an up probe answered after the user switched to another port neither switches back nor saves again", async () => {
    let answer: (response: Response) => void = () => {};
    vi.stubGlobal("fetch", vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))));
    saveConnection(makeEmulatorConnection("p", { host: "127.0.0.1", port: 4000 }));
    saveConnection(makeEmulatorConnection("q", { host: "127.0.0.1", port: 4001 }));
    setCurrentConnectionId("emu:p");
    const sequence = runProbeSequence(4000);
    setCurrentConnectionId("emu:q");
    appStore.set(connectionsAtom, (all) => all.filter((c) => c.connectionId !== "emu:p"));
    answer(new Response(JSON.stringify(rawConfig("p", 4000)), { status: 200 }));
    expect((await sequence).up).toBe(true);
    expect(getCurrentConnection()?.connectionId).toBe("emu:q");
    expect(getConnections().map((c) => c.connectionId)).toEqual(["emu:q"]);
    expect(appStore.get(portStatusesAtom)[4000]?.isUp).toBe(true);
  });

  it("a reconnect keeps the access mode the user chose", async () => {
    fakeEmulatorUis(new Map([[4000, rawConfig("p", 4000)]]));
    saveConnection(makeEmulatorConnection("p", { host: "127.0.0.1", port: 4000 }, "readonly"));
    setCurrentConnectionId("emu:p");
    await runProbeSequence(4000);
    expect(getCurrentConnection()?.accessMode).toBe("readonly");
  });

  it("a disconnect forgets the configuration and marks the port down once per 2 s", () => {
    vi.useFakeTimers();
    saveConnection(makeEmulatorConnection("p", { host: "127.0.0.1", port: 4000 }));
    setCurrentConnectionId("emu:p");
    saveEmulatorFromProbe({ up: true, config: rawConfig("p", 4000) });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.advanceTimersByTime(5000);
    handleEmulatorDisconnect("Emulator disconnected");
    handleEmulatorDisconnect("Emulator disconnected");
    expect(warn).toHaveBeenCalledTimes(1);
    expect(getEmulatorConfig("emu:p")).toBeNull();
    expect(appStore.get(portStatusesAtom)[4000]?.isUp).toBe(false);
    expect(getCurrentConnection()?.connectionId).toBe("emu:p");
    vi.advanceTimersByTime(2000);
    handleEmulatorDisconnect("Emulator disconnected");
    expect(warn).toHaveBeenCalledTimes(2);
  });
});

describe("switching to a port", () => {
  it("answers at once for the current port, refuses a port known down, probes an unknown one first", async () => {
    const uis = new Map<number, RawEmulatorConfig | null>([[5000, rawConfig("b", 5000)]]);
    const { calls } = fakeEmulatorUis(uis);
    saveConnection(makeEmulatorConnection("a", { host: "127.0.0.1", port: 4000 }));
    saveConnection(makeEmulatorConnection("b", { host: "127.0.0.1", port: 5000 }));
    saveConnection(makeEmulatorConnection("c", { host: "127.0.0.1", port: 6000 }));
    setCurrentConnectionId("emu:a");
    appStore.set(portStatusesAtom, { 6000: { isUp: false, projectId: null, lastChecked: 1 } });

    expect(await switchToEmulatorPort(4000)).toBe(true);
    expect(calls).toHaveLength(0);
    expect(await switchToEmulatorPort(6000)).toBe(false);
    expect(await switchToEmulatorPort(7000)).toBe(false);
    expect(calls).toHaveLength(0);

    expect(await switchToEmulatorPort(5000)).toBe(true);
    expect(getCurrentConnection()?.connectionId).toBe("emu:b");
    expect(getEmulatorConfig("emu:b")?.auth).toEqual({ host: "127.0.0.1", port: 9099 });
    expect(new Set(calls.map((c) => c.port))).toEqual(new Set([5000]));
  });
});
