import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { createMemoryRouter, RouterProvider, useLocation } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { contextMenuAtom } from "../../ui/widgets/context-menu";
import { firestoreDataAtom } from "../cache/cache-atoms";
import { firestoreDisplayPrefsAtom } from "../values/display-prefs";
import { CollectionList } from "./CollectionList";
import { DisplayPrefsPanel } from "./DisplayPrefsPanel";

vi.setConfig({ testTimeout: 30_000 });

const emu = makeEmulatorConnection("demo-collections", { host: "127.0.0.1", port: 4000 });
const doc = (subCollections = {}) => ({ data: {}, subCollections });

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function setup(element: React.ReactNode, accessMode: "readwrite" | "readonly" = "readwrite") {
  const store = createStore();
  store.set(connectionsAtom, [{ ...emu, accessMode }]);
  store.set(currentConnectionIdAtom, emu.connectionId);
  store.set(firestoreDataAtom, { a: { x: doc() }, b: { x: doc() }, c: { x: doc({ sub: { y: doc() } }) }, d: { x: doc() } });
  const router = createMemoryRouter([{ path: "*", element: <>{element}<Where /></> }], { initialEntries: ["/firestore/db/data"] });
  render(
    <Provider store={store}>
      <RouterProvider router={router} />
    </Provider>,
  );
  return { store, where: () => screen.getByTestId("where").textContent };
}

beforeEach(() => localStorage.clear());

describe("CollectionList", () => {
  const noop = () => {};

  it("selects with Ctrl, offers only the bulk delete, and hands every selected path on", () => {
    const onDeleteCollections = vi.fn();
    const { store, where } = setup(<CollectionList path={[]} selectedCollectionId="a" onAddCollection={noop} onDeleteCollections={onDeleteCollections} />);
    fireEvent.click(screen.getByTestId("firestore-collection-b"), { ctrlKey: true });
    fireEvent.click(screen.getByTestId("firestore-collection-c"), { ctrlKey: true });
    expect(where()).toBe("/firestore/db/data");
    fireEvent.contextMenu(screen.getByTestId("firestore-collection-b"));
    const menu = store.get(contextMenuAtom);
    expect(menu.items.map((item) => item.label)).toEqual(["Delete 3 collections"]);
    act(() => menu.onAction!("delete"));
    expect(onDeleteCollections).toHaveBeenCalledWith([["a"], ["b"], ["c"]]);
  });

  it("a plain click opens the collection's route; a single menu has its full list", () => {
    const { store, where } = setup(<CollectionList path={[]} selectedCollectionId={null} onAddCollection={noop} onDeleteCollections={noop} />);
    fireEvent.click(screen.getByTestId("firestore-collection-d"));
    expect(where()).toBe("/firestore/db/data/d");
    fireEvent.contextMenu(screen.getByTestId("firestore-collection-a"));
    expect(store.get(contextMenuAtom).items.map((item) => item.key)).toEqual(["openInNewTab", "copyId", "copyPath", "openExternalConsole", "delete"]);
  });

  it("read-only: no create button, copies only, even over a selection", () => {
    const { store } = setup(<CollectionList path={[]} selectedCollectionId="a" onAddCollection={noop} onDeleteCollections={noop} />, "readonly");
    expect(screen.queryByTestId("firestore-create-collection")).toBeNull();
    fireEvent.click(screen.getByTestId("firestore-collection-b"), { ctrlKey: true });
    fireEvent.contextMenu(screen.getByTestId("firestore-collection-b"));
    expect(store.get(contextMenuAtom).items.map((item) => item.key)).toEqual(["copyId", "copyPath"]);
  });

  it("a document's list shows its subcollections, and nothing without any", () => {
    setup(
      <>
        <CollectionList path={["c", "x"]} selectedCollectionId={null} onAddCollection={noop} onDeleteCollections={noop} />
        <CollectionList path={["a", "x"]} selectedCollectionId={null} onAddCollection={noop} onDeleteCollections={noop} />
      </>,
    );
    expect(screen.getByTestId("firestore-collection-sub")).toBeTruthy();
    expect(screen.queryByTestId("firestore-collection-list-a/x")).toBeNull();
  });
});

describe("DisplayPrefsPanel", () => {
  it("disables the zone under ISO, keeps it for local, and resets", async () => {
    const { store } = setup(<DisplayPrefsPanel />);
    fireEvent.click(screen.getByTestId("firestore-display-prefs"));
    fireEvent.click(await screen.findByTestId("firestore-display-pref-timestampTimeZone-utc"));
    fireEvent.click(screen.getByTestId("firestore-display-pref-timestampFormat-iso"));
    expect((screen.getByTestId("firestore-display-pref-timestampTimeZone-local") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByTestId("firestore-display-pref-timestampFormat-local"));
    expect(store.get(firestoreDisplayPrefsAtom)).toEqual({ timestampFormat: "local", timestampTimeZone: "utc", geopointFormat: "degrees", numberFormat: "raw" });
    expect(screen.getByTestId("firestore-display-pref-timestampTimeZone-utc").textContent).toContain("(UTC +00:00)");
    fireEvent.click(screen.getByTestId("firestore-display-prefs-reset"));
    await waitFor(() => expect(store.get(firestoreDisplayPrefsAtom).timestampTimeZone).toBe("local"));
  });
});
