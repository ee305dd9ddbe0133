import { render, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection, makeLiveConnection } from "../../connections/connections";
import { usePathLoading } from "./page-effects";

// The loaders record what the page asks of them.
const calls = vi.hoisted(() => [] as string[]);
vi.mock("../loading/load-atoms", async () => {
  const { atom } = await import("jotai");
  const record = (name: string) => atom(null, async (_get, _set, path: string[] | null) => void calls.push(`${name} ${path?.join("/") ?? "-"}`));
  return {
    firestoreLoadedAtom: atom(true),
    loadFirestoreAtom: record("load"),
    loadLivePathAtom: record("livePath"),
    refreshRootCollectionsAtom: record("roots"),
    refreshSubcollectionsAtom: record("subcollections"),
    selfHealCollectionAtom: record("healCollection"),
    selfHealDocumentAtom: record("healDocument"),
    stopFirestoreListenersAtom: record("stop"),
    watchLiveDocumentAtom: record("watch"),
  };
});

const reads = () => calls.filter((call) => !call.startsWith("watch"));

function Probe({ path }: { path: string[] }) {
  usePathLoading(path);
  return null;
}

function run(connection: ReturnType<typeof makeEmulatorConnection>, path: string[]) {
  calls.length = 0;
  const store = createStore();
  store.set(connectionsAtom, [connection]);
  store.set(currentConnectionIdAtom, connection.connectionId);
  render(
    <Provider store={store}>
      <Probe path={path} />
    </Provider>,
  );
}

describe("reading what a path needs", () => {
  it("on an emulator leaves whole collections to the mirror, and checks the documents along the path", async () => {
    run(makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 }), ["users", "u1", "orders"]);
    await waitFor(() => expect(calls).toContain("subcollections users/u1"));
    expect(reads()).toEqual(["subcollections users/u1"]);
    expect(calls).toContain("watch -");
    run(makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 }), ["users", "u1"]);
    await waitFor(() => expect(calls).toContain("subcollections users/u1"));
    expect(reads()).toEqual(["healDocument users/u1", "subcollections users/u1"]);
    expect(calls).toContain("watch users/u1");
  });

  it("on a live project reads the path, then checks its collection", async () => {
    run(makeLiveConnection("demo-live", "me@example.com") as never, ["users"]);
    await waitFor(() => expect(calls).toContain("healCollection users"));
    expect(reads()).toEqual(["livePath users", "healCollection users"]);
  });
});
