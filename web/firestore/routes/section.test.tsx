import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { createMemoryRouter, RouterProvider, useLocation } from "react-router";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection, makeLiveConnection } from "../../connections/connections";
import { resetShellSlots, fillShellSlots } from "../../shell/slots";
import { connectedDatabasesAtom, currentPathByDatabaseAtom, selectedDatabaseIdAtom } from "../cache/cache-atoms";
import { FirestoreDatabaseRedirect, FirestoreIndexRedirect, FirestoreLayout } from "./FirestoreSection";

vi.setConfig({ testTimeout: 30_000 });

const desktop = vi.hoisted(() => ({ shell: false, defaultDatabaseId: "(default)" }));
vi.mock("../../foundation/desktop", () => ({ isDesktopShell: () => desktop.shell }));
vi.mock("../../connections/project-info", () => ({
  getEmulatorProjectInfo: async () => ({ projectRoot: "/p", nodeBinary: "node", defaultDatabaseId: desktop.defaultDatabaseId }),
}));

const emu = makeEmulatorConnection("demo-section", { host: "127.0.0.1", port: 4000 });
const live = makeLiveConnection("prod", "me@example.com");

function Where() {
  return <output data-testid="where">{useLocation().pathname}</output>;
}

function setup(start: string, connection: typeof emu | typeof live = emu) {
  const store = createStore();
  store.set(connectionsAtom, [emu, live]);
  store.set(currentConnectionIdAtom, connection.connectionId);
  const router = createMemoryRouter(
    [
      { path: "/firestore", element: <FirestoreIndexRedirect /> },
      {
        path: "/firestore/:databaseId",
        element: <FirestoreLayout />,
        children: [
          { index: true, element: <FirestoreDatabaseRedirect /> },
          { path: "requests", element: <p>requests page</p> },
          { path: "indexes", element: <p>indexes page</p> },
          { path: "data/*", element: <p>data page</p> },
          { path: "data", element: <p>data page</p> },
        ],
      },
    ].map((route) => ({ ...route, element: (
      <>
        {route.element}
        <Where />
      </>
    ) })),
    { initialEntries: [start] },
  );
  render(
    <Provider store={store}>
      <RouterProvider router={router} />
    </Provider>,
  );
  return { store, where: () => screen.getAllByTestId("where")[0].textContent };
}

beforeEach(() => {
  localStorage.clear();
  desktop.shell = false;
  desktop.defaultDatabaseId = "(default)";
});
afterEach(() => resetShellSlots());

describe("Firestore section routes", () => {
  it.each([
    ["/firestore", "/firestore/(default)/data"],
    ["/firestore/my-db", "/firestore/my-db/data"],
    ["/firestore/my-db/", "/firestore/my-db/data"],
    ["/firestore/a%23b%3F%25", "/firestore/a%23b%3F%25/data"],
  ])("%s lands on %s", async (start, landing) => {
    const { where } = setup(start);
    await waitFor(() => expect(where()).toBe(landing));
  });

  it("stores the route's database as selected, and /firestore returns to it", async () => {
    const { store, where } = setup("/firestore/a%23b/data/users");
    await waitFor(() => expect(store.get(selectedDatabaseIdAtom)).toBe("a#b"));
    expect(where()).toBe("/firestore/a%23b/data/users");
  });

  it("switches sections through the tabs and shows the counts as badges", async () => {
    fillShellSlots({ useFirestoreBadgeCounts: () => ({ unseenFailedRequests: 100, pendingIndexes: 0 }) });
    const { where } = setup("/firestore/a%23b/data/users");
    expect(screen.getByTestId("firestore-section-badge-requests").textContent).toBe("99+");
    expect(screen.queryByTestId("firestore-section-badge-indexes")).toBeNull();
    fireEvent.click(screen.getByTestId("firestore-section-indexes"));
    await waitFor(() => expect(where()).toBe("/firestore/a%23b/indexes"));
    fireEvent.click(screen.getByTestId("firestore-section-data"));
    await waitFor(() => expect(where()).toBe("/firestore/a%23b/data"));
  });

  it("a live connection shows only Data and leaves the other sections for it", async () => {
    const { where } = setup("/firestore/db/indexes", live);
    await waitFor(() => expect(where()).toBe("/firestore/db/data"));
    expect(screen.getByTestId("firestore-section-data")).toBeTruthy();
    expect(screen.queryByTestId("firestore-section-requests")).toBeNull();
  });
});

describe("DatabaseSelector", () => {
  const openMenu = () => fireEvent.click(screen.getByTestId("firestore-database-selector"));

  it("forgetting the open database opens the first that remains, in the same section", async () => {
    const { store, where } = setup("/firestore/a/indexes");
    act(() => {
      store.set(connectedDatabasesAtom, ["a", "c", "b"]);
      store.set(currentPathByDatabaseAtom, { [`${emu.connectionId}:a`]: "users/u1", [`${emu.connectionId}:b`]: "x" });
    });
    openMenu();
    fireEvent.click(await screen.findByTestId("firestore-forget-database-a"));
    await waitFor(() => expect(where()).toBe("/firestore/b/indexes"));
    expect(store.get(connectedDatabasesAtom)).toEqual(["b", "c"]);
    expect(store.get(currentPathByDatabaseAtom)).toEqual({ [`${emu.connectionId}:b`]: "x" });
  });

  it("choosing a database opens its remembered path; connecting adds and opens one", async () => {
    const { store, where } = setup("/firestore/a/data");
    act(() => {
      store.set(connectedDatabasesAtom, ["a", "b#1"]);
      store.set(currentPathByDatabaseAtom, { [`${emu.connectionId}:b#1`]: "users/u 1" });
    });
    openMenu();
    fireEvent.click(await screen.findByText("b#1"));
    await waitFor(() => expect(where()).toBe("/firestore/b%231/data/users/u%201"));
    openMenu();
    fireEvent.click(await screen.findByTestId("firestore-connect-database"));
    const input = (await screen.findByTestId("firestore-connect-database-input")) as HTMLInputElement;
    fireEvent.change(input, { target: { value: "  reports%  " } });
    fireEvent.submit(input.closest("form")!);
    await waitFor(() => expect(where()).toBe("/firestore/reports%25/data"));
    expect(store.get(connectedDatabasesAtom)).toContain("reports%");
  });

  it("the project's own default database carries no forget button", async () => {
    desktop.shell = true;
    desktop.defaultDatabaseId = "main";
    const { store } = setup("/firestore/main/data");
    act(() => store.set(connectedDatabasesAtom, ["main", "other"]));
    await waitFor(() => expect(screen.getByTestId("firestore-database-name").textContent).toBe("main"));
    openMenu();
    await screen.findByTestId("firestore-forget-database-other");
    await waitFor(() => expect(screen.queryByTestId("firestore-forget-database-main")).toBeNull());
  });
});
