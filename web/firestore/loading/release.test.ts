import { createStore } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { documentEditHistoryAtom } from "../cache/cache-atoms";
// Loading the listeners' module hands its stop to the release.
import "./load-atoms";
import { releaseFirestoreClientsOnLeave } from "./release";

const dispose = vi.hoisted(() => vi.fn());
vi.mock("../../connections/firestore-clients", async (original) => ({
  ...(await original<typeof import("../../connections/firestore-clients")>()),
  disposeFirestoreClients: dispose,
}));

describe("releasing Firestore clients", () => {
  it("closes the previous connection's clients on a switch, and every client when the window goes", () => {
    const store = createStore();
    const a = makeEmulatorConnection("a", { host: "127.0.0.1", port: 4000 });
    const b = makeEmulatorConnection("b", { host: "127.0.0.1", port: 4001 });
    store.set(connectionsAtom, [a, b]);
    store.set(currentConnectionIdAtom, a.connectionId);
    const target = new EventTarget();
    const remove = releaseFirestoreClientsOnLeave(store as never, target as never);
    store.set(documentEditHistoryAtom, { byKey: { x: { past: [], future: [] } } });

    store.set(connectionsAtom, [{ ...a, accessMode: "readonly" }, b]);
    expect(dispose).not.toHaveBeenCalled();
    store.set(currentConnectionIdAtom, b.connectionId);
    expect(dispose).toHaveBeenCalledWith("emu:a");
    expect(store.get(documentEditHistoryAtom).byKey).toEqual({});

    target.dispatchEvent(new Event("pagehide"));
    expect(dispose).toHaveBeenLastCalledWith();
    remove();
    store.set(currentConnectionIdAtom, a.connectionId);
    expect(dispose).toHaveBeenCalledTimes(2);
  });
});
