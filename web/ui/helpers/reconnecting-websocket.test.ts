// @vitest-environment node
// The socket is jsdom's, in a Node environment: jsdom's socket fires Node events,
// which a whole jsdom environment would replace with its own.
import { JSDOM } from "jsdom";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { freeLoopbackPort, startLoopbackWsServer, type LoopbackWsServer } from "../../foundation/testing/loopback-ws-server";
import { ReconnectingWebSocket } from "./reconnecting-websocket";

describe("ReconnectingWebSocket against a loopback server", () => {
  let server: LoopbackWsServer | undefined;
  let socket: ReconnectingWebSocket | undefined;

  beforeAll(() => {
    globalThis.WebSocket = new JSDOM("", { url: "http://127.0.0.1/" }).window.WebSocket;
  });
  afterAll(() => {
    delete (globalThis as { WebSocket?: unknown }).WebSocket;
  });
  beforeEach(() => {
    // Only the retry timer is fake; sockets and waitFor run on real time.
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
  });
  afterEach(async () => {
    socket?.cleanup();
    await server?.close();
    server = socket = undefined;
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it("retries every 1000 ms while the server is down, then delivers parsed messages", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const port = await freeLoopbackPort();
    socket = new ReconnectingWebSocket(`ws://127.0.0.1:${port}/requests`);
    expect(socket.state).toBe(2); // the first attempt starts at construction
    await vi.waitFor(() => expect(socket!.state).toBe(0));

    server = await startLoopbackWsServer(port);
    // Nothing happens between ticks: an attempt would have made a connecting socket at once.
    expect(socket.state).toBe(0);
    expect(server.upgrades).toBe(0);
    vi.advanceTimersByTime(1000);
    await vi.waitFor(() => expect(socket!.state).toBe(1));
    expect(server.upgrades).toBe(1);

    const received: unknown[] = [];
    socket.listener = (message) => received.push(message);
    server.send('[{"id":1}]');
    server.send("not json");
    server.send('{"id":2}');
    await vi.waitFor(() => expect(received).toEqual([[{ id: 1 }], { id: 2 }]));
    expect(errors).toHaveBeenCalledWith("Error parsing WebSocket message:", expect.any(SyntaxError));
    expect(socket.state).toBe(1);

    server.dropClients();
    await vi.waitFor(() => expect(socket!.state).toBe(0));
    vi.advanceTimersByTime(1000);
    await vi.waitFor(() => expect(socket!.state).toBe(1));
    expect(server.upgrades).toBe(2);
  });

  it("a listener that throws is logged and the connection stays", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    server = await startLoopbackWsServer();
    socket = new ReconnectingWebSocket(`ws://127.0.0.1:${server.port}/`);
    await vi.waitFor(() => expect(socket!.state).toBe(1));
    const seen: unknown[] = [];
    socket.listener = (m) => {
      seen.push(m);
      if (seen.length === 1) throw new Error("boom");
    };
    server.send("1");
    server.send("2");
    await vi.waitFor(() => expect(seen).toEqual([1, 2]));
    // The message parsed; the handler's own failure is not reported as a parse error.
    expect(errors).toHaveBeenCalledWith("WebSocket message handler failed:", expect.objectContaining({ message: "boom" }));
    expect(errors).not.toHaveBeenCalledWith("Error parsing WebSocket message:", expect.anything());
    expect(socket.state).toBe(1);
  });

  it("stops on clean-up: the socket closes, no reconnection, no more messages", async () => {
    server = await startLoopbackWsServer();
    socket = new ReconnectingWebSocket(`ws://127.0.0.1:${server.port}/`);
    await vi.waitFor(() => expect(server!.clients.size).toBe(1));
    const listener = vi.fn();
    socket.listener = listener;
    socket.cleanup();
    await vi.waitFor(() => expect(server!.clients.size).toBe(0));
    // No timer is left to try again, and a try would have made a socket at once.
    expect(vi.getTimerCount()).toBe(0);
    vi.advanceTimersByTime(5000);
    expect(socket.ws).toBeUndefined();
    expect(socket.state).toBe(0);
    expect(server.upgrades).toBe(1);
    expect(listener).not.toHaveBeenCalled();
    expect(socket.ws).toBeUndefined();
  });

  it("an address that cannot make a socket is logged and retried on the next tick", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    socket = new ReconnectingWebSocket("not a url");
    expect(socket.state).toBe(0);
    expect(errors).toHaveBeenCalledWith("Failed to create WebSocket:", expect.anything());
    vi.advanceTimersByTime(2000);
    expect(errors).toHaveBeenCalledTimes(3);
  });
});
