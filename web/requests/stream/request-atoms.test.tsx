import { act, renderHook } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection, makeLiveConnection } from "../../connections/connections";
import { emulatorConfigByConnectionAtom } from "../../connections/emulator-config-store";
import { showBadgeForDeniedRequestsAtom } from "../../foundation/settings";
import {
  clearRequestsAtom,
  currentRequestsAtom,
  filteredRequestsAtom,
  lastSeenRequestTimeAtom,
  markRequestsSeenAtom,
  methodFilterAtom,
  outcomeFilterAtom,
  requestStreamUrl,
  STREAM_BATCH_MS,
  unseenFailedRequestCountAtom,
  useFirestoreRequestStream,
} from "./request-atoms";
import type { FirestoreRequestRecord } from "./request-logic";

const emu = makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 });
const other = makeEmulatorConnection("other", { host: "127.0.0.1", port: 4001 });
const live = makeLiveConnection("prod", "me@example.com");

function storeOn(id: string | null) {
  const store = createStore();
  store.set(connectionsAtom, [emu, other, live]);
  store.set(currentConnectionIdAtom, id);
  return store;
}

const rec = (requestId: string, outcome: FirestoreRequestRecord["outcome"], time: string, method = "create"): FirestoreRequestRecord => ({
  requestId,
  time,
  outcome,
  rulesContext: { method, path: "/databases/(default)/documents/p/1" },
});

beforeEach(() => localStorage.clear());

describe("the request store", () => {
  it("keeps lists, seen times and filters per connection", () => {
    const store = storeOn(emu.connectionId);
    store.set(currentRequestsAtom, [rec("a", "deny", "2026-01-01T00:00:01.000001Z"), rec("b", "allow", "2026-01-01T00:00:02Z", "get")]);
    store.set(outcomeFilterAtom, "allow");
    store.set(currentConnectionIdAtom, other.connectionId);
    expect(store.get(currentRequestsAtom)).toEqual([]);
    expect(store.get(outcomeFilterAtom)).toBe("all");
    store.set(currentConnectionIdAtom, emu.connectionId);
    expect(store.get(filteredRequestsAtom).map((r) => r.requestId)).toEqual(["b"]);
    expect(JSON.parse(localStorage.getItem("tarnel:firestoreRequestsOutcomeFilterByProject")!)).toEqual({ "emu:demo": "allow" });
  });

  it("does nothing without a current connection", () => {
    const store = storeOn(null);
    store.set(currentRequestsAtom, [rec("a", "deny", "2026-01-01T00:00:00Z")]);
    store.set(methodFilterAtom, "get");
    store.set(clearRequestsAtom);
    expect(store.get(currentRequestsAtom)).toEqual([]);
    expect(store.get(methodFilterAtom)).toBe("all");
    expect(store.get(lastSeenRequestTimeAtom)).toBeNull();
  });

  it("counts unseen failures until they are marked seen or cleared, and none while the setting is off", () => {
    vi.useFakeTimers({ now: new Date("2026-01-01T00:00:05Z") });
    try {
      const store = storeOn(emu.connectionId);
      store.set(currentRequestsAtom, [rec("a", "deny", "2026-01-01T00:00:01.000001Z"), rec("b", "error", "2026-01-01T00:00:03Z")]);
      expect(store.get(unseenFailedRequestCountAtom)).toBe(2);
      store.set(markRequestsSeenAtom, ["a"]);
      expect(store.get(lastSeenRequestTimeAtom)).toBe("2026-01-01T00:00:01.000001Z");
      expect(store.get(unseenFailedRequestCountAtom)).toBe(1);
      store.set(showBadgeForDeniedRequestsAtom, false);
      expect(store.get(unseenFailedRequestCountAtom)).toBe(0);
      store.set(showBadgeForDeniedRequestsAtom, true);
      store.set(clearRequestsAtom);
      store.set(currentRequestsAtom, [rec("c", "deny", "2026-01-01T00:00:04.999999Z"), rec("d", "deny", "2026-01-01T00:00:05.000001Z")]);
      expect(store.get(unseenFailedRequestCountAtom)).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("the emulator's rules stream", () => {
  it.each([
    ["the WebSocket address when given", { host: "127.0.0.1", port: 8080, webSocketHost: "::1", webSocketPort: 9150 }, "http:", false, "ws://[::1]:9150/requests"],
    ["the Firestore address otherwise", { host: "localhost", port: 8080 }, "http:", false, "ws://localhost:8080/requests"],
    ["secure for a page over https", { host: "localhost", port: 8080 }, "https:", false, "wss://localhost:8080/requests"],
    ["plain inside the desktop shell", { host: "localhost", port: 8080 }, "https:", true, "ws://localhost:8080/requests"],
  ])("%s", (_name, firestore, protocol, desktop, url) => {
    expect(requestStreamUrl(firestore, protocol, desktop)).toBe(url);
  });

  class FakeSocket {
    static opened: FakeSocket[] = [];
    onmessage: ((event: { data: string }) => void) | null = null;
    onopen: (() => void) | null = null;
    onclose: (() => void) | null = null;
    onerror: (() => void) | null = null;
    closed = false;
    constructor(readonly url: string) {
      FakeSocket.opened.push(this);
    }
    close() {
      this.closed = true;
    }
    deliver(message: unknown) {
      this.onmessage?.({ data: JSON.stringify(message) });
    }
  }

  afterEach(() => {
    vi.unstubAllGlobals();
    FakeSocket.opened = [];
  });

  it("fills the current list from list and record messages, skips other shapes and empties it when the emulator goes", () => {
    vi.useFakeTimers();
    vi.stubGlobal("WebSocket", FakeSocket);
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const store = storeOn(emu.connectionId);
    store.set(emulatorConfigByConnectionAtom, { [emu.connectionId]: { firestore: { host: "127.0.0.1", port: 8080 } } });
    const wrapper = ({ children }: { children: ReactNode }) => <Provider store={store}>{children}</Provider>;
    renderHook(() => useFirestoreRequestStream(), { wrapper });

    const [socket] = FakeSocket.opened;
    expect(socket.url).toBe("ws://127.0.0.1:8080/requests");
    const deliver = (message: unknown) => act(() => socket.deliver(message));
    const settle = () => act(() => vi.advanceTimersByTime(STREAM_BATCH_MS));
    deliver([rec("a", "deny", "2026-01-01T00:00:01Z"), rec("b", "error", "2026-01-01T00:00:01Z")]);
    settle();
    expect(store.get(currentRequestsAtom).map((r) => r.requestId)).toEqual(["a"]);
    // Messages close together are one change of the list.
    let changes = 0;
    const unsubscribe = store.sub(currentRequestsAtom, () => (changes += 1));
    deliver(rec("c", "allow", "2026-01-01T00:00:02Z"));
    deliver({ hello: "world" });
    deliver(rec("d", "allow", "2026-01-01T00:00:03Z"));
    expect(store.get(currentRequestsAtom).map((r) => r.requestId)).toEqual(["a"]);
    settle();
    expect(store.get(currentRequestsAtom).map((r) => r.requestId)).toEqual(["a", "c", "d"]);
    expect(changes).toBe(1);
    unsubscribe();
    expect(warn).toHaveBeenCalled();
    // A list message replaces what arrived before it in the same batch.
    deliver(rec("e", "allow", "2026-01-01T00:00:04Z"));
    deliver([rec("f", "allow", "2026-01-01T00:00:05Z")]);
    settle();
    expect(store.get(currentRequestsAtom).map((r) => r.requestId)).toEqual(["f"]);

    act(() => store.set(emulatorConfigByConnectionAtom, {}));
    expect(socket.closed).toBe(true);
    expect(store.get(currentRequestsAtom)).toEqual([]);
    expect(FakeSocket.opened).toHaveLength(1);
    warn.mockRestore();
    vi.useRealTimers();
  });

  it("opens no socket for a live connection", () => {
    vi.stubGlobal("WebSocket", FakeSocket);
    const store = storeOn(live.connectionId);
    const wrapper = ({ children }: { children: ReactNode }) => <Provider store={store}>{children}</Provider>;
    renderHook(() => useFirestoreRequestStream(), { wrapper });
    expect(FakeSocket.opened).toHaveLength(0);
  });
});
