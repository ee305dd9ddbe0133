import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { firestoreDataAtom } from "../cache/cache-atoms";
import { CreateCollectionDialog, DeleteFirestoreDialog } from "./FirestoreDialogs";
import { commonPathPrefix } from "./path-prefix";

vi.setConfig({ testTimeout: 30_000 });

const deletes = vi.hoisted(() => ({ calls: [] as string[][], failOn: null as string | null }));
vi.mock("../writes/write-services", () => ({
  deleteFirestorePath: async (_connection: unknown, _client: unknown, request: { path: string[] }) => {
    deletes.calls.push(request.path);
    if (request.path.join("/") === deletes.failOn) throw new Error("PERMISSION_DENIED");
  },
}));
const events = vi.hoisted(() => [] as unknown[][]);
vi.mock("../../shell/analytics/analytics", () => ({ trackEvent: (...args: unknown[]) => events.push(args) }));
vi.mock("../../connections/firebase-clients", async () => {
  const { atom } = await import("jotai");
  return { firebaseClientsAtom: atom({ getAdminFirestore: () => ({}) }) };
});

const emu = makeEmulatorConnection("demo-delete", { host: "127.0.0.1", port: 4000 });
const node = () => ({ data: {}, subCollections: {} });

function setup(paths: string[][], isCollection = false) {
  const store = createStore();
  store.set(connectionsAtom, [emu]);
  store.set(currentConnectionIdAtom, emu.connectionId);
  store.set(firestoreDataAtom, { users: { a: node(), b: node(), c: node() }, archive: { x: node() } });
  const onClose = vi.fn();
  render(
    <Provider store={store}>
      <DeleteFirestoreDialog isOpen onClose={onClose} paths={paths} isCollection={isCollection} />
    </Provider>,
  );
  return { store, onClose };
}

beforeEach(() => {
  deletes.calls = [];
  deletes.failOn = null;
  events.length = 0;
});

describe("commonPathPrefix", () => {
  it.each([
    [[["users", "a"], ["users", "b"], ["users", "c", "orders"]], ["users"], [["a"], ["b"], ["c", "orders"]]],
    [[["users"], ["users", "a"]], [], [["users"], ["users", "a"]]],
    [[["a", "b"]], ["a"], [["b"]]],
    [[], [], []],
  ])("of %j", (paths, prefix, suffixes) => {
    expect(commonPathPrefix(paths)).toEqual({ prefix, suffixes });
  });
});

describe("DeleteFirestoreDialog", () => {
  it("names one document and several collections", () => {
    setup([["users", "a"]]);
    expect(screen.getByText("Delete document")).toBeTruthy();
    expect(screen.getByText("Are you sure you want to delete the following document?")).toBeTruthy();
  });

  it("shows the shared prefix once, ids muted", () => {
    setup([["users", "a"], ["users", "b"], ["users", "c", "orders"]], true);
    expect(screen.getByText("Delete 3 Collections")).toBeTruthy();
    expect(screen.getByTestId("delete-path-prefix").textContent).toBe("users/");
    expect(screen.getByText("orders").getAttribute("data-segment-kind")).toBe("collection");
    expect(screen.getByText("c").className).toContain("text-muted");
  });

  it("deletes in order, patches the cache and reports documents once", async () => {
    const { store, onClose } = setup([["users", "a"], ["users", "b"]]);
    fireEvent.click(screen.getByTestId("delete-firestore-confirm"));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(deletes.calls).toEqual([["users", "a"], ["users", "b"]]);
    expect(Object.keys(store.get(firestoreDataAtom).users).filter((id) => store.get(firestoreDataAtom).users[id].data !== null)).toEqual(["c"]);
    expect(events).toEqual([["firestore_document_delete", { document_count: 2 }]]);
  });

  it("stops at a failure with the alert, keeping what was deleted and the dialog open", async () => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    deletes.failOn = "users";
    const { store, onClose } = setup([["archive"], ["users"], ["other"]], true);
    fireEvent.click(screen.getByTestId("delete-firestore-confirm"));
    await waitFor(() => expect(alert).toHaveBeenCalledWith("Failed to delete: PERMISSION_DENIED"));
    expect(deletes.calls).toEqual([["archive"], ["users"]]);
    expect(store.get(firestoreDataAtom).archive).toBeUndefined();
    expect(store.get(firestoreDataAtom).users).toBeDefined();
    expect(onClose).not.toHaveBeenCalled();
    expect(events).toEqual([]);
    alert.mockRestore();
  });
});

describe("CreateCollectionDialog", () => {
  it("refuses a blank name and hands a trimmed one to the drawer", () => {
    const opened = vi.fn();
    function Host() {
      const [name, setName] = useState("");
      const [open, setOpen] = useState(true);
      return (
        <>
          <CreateCollectionDialog isOpen={open} setIsOpen={setOpen} newCollectionName={name} setNewCollectionName={setName} setIsAddDocumentOpen={opened} />
          <output data-testid="name">{name}</output>
        </>
      );
    }
    render(<Host />);
    const input = screen.getByTestId("create-collection-name") as HTMLInputElement;
    fireEvent.change(input, { target: { value: "   " } });
    expect((screen.getByRole("button", { name: "Create" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(input, { target: { value: "  orders " } });
    fireEvent.submit(input.closest("form")!);
    expect(opened).toHaveBeenCalledWith(true);
    expect(screen.getByTestId("name").textContent).toBe("orders");
  });
});
