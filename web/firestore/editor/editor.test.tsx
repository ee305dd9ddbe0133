import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { contextMenuAtom } from "../../ui/widgets/context-menu";
import { showToast } from "../../ui/widgets/toast";
import { firestoreDataAtom } from "../cache/cache-atoms";
import type { FirestoreDataTree } from "../cache/tree-logic";
import { fieldChangeHighlightAtom } from "../loading/change-flash";
import { bytesMarker, FIELD_PATCH_MISSING } from "../values/wire-logic";
import { DocumentEditor } from "./DocumentEditor";
import { guessReferencedCollection, matchesSearch, nextNewFieldName, pathTestId, valueSummary } from "./editor-logic";
import { DEFAULT_FIRESTORE_DISPLAY_PREFS } from "../values/display-logic";

vi.setConfig({ testTimeout: 30_000 });

// The write atom stands in for the journaled write: it records each request
// and applies it to the cache, or fails when told to.
const writes = vi.hoisted(() => ({ requests: [] as Record<string, unknown>[], failWith: null as string | null }));
vi.mock("../writes/edit-atoms", async () => (await import("../writes/edit-atoms.test-support")).recordingEditAtoms(writes));
vi.mock("../../ui/widgets/toast", () => ({ showToast: vi.fn() }));

const DOC = ["users", "alice"];
const emu = makeEmulatorConnection("demo-editor", { host: "127.0.0.1", port: 4000 });

function setup(data: Record<string, unknown>, { accessMode = "readwrite" as "readwrite" | "readonly", extra = {} as FirestoreDataTree } = {}) {
  const store = createStore();
  store.set(connectionsAtom, [{ ...emu, accessMode }]);
  store.set(currentConnectionIdAtom, emu.connectionId);
  store.set(firestoreDataAtom, { users: { alice: { data, subCollections: {} } }, ...extra });
  render(
    <Provider store={store}>
      <MemoryRouter initialEntries={["/firestore/(default)/data/users/alice"]}>
        <DocumentEditor path={DOC} />
      </MemoryRouter>
    </Provider>,
  );
  return { store, doc: () => store.get(firestoreDataAtom).users.alice.data };
}

const cell = (id: string) => screen.getByTestId(`firestore-edit-cell-${id}`);
const editInput = async (id: string) => {
  const field = await screen.findByTestId(`firestore-edit-field-${id}`);
  return (field.tagName === "INPUT" ? field : field.querySelector("input")) as HTMLInputElement;
};
const startEditing = async (id: string) => {
  const shown = cell(id);
  fireEvent.click(shown.querySelector("input") ?? shown);
  return editInput(id);
};
const pause = (ms: number) => act(() => new Promise((resolve) => setTimeout(resolve, ms)));
const toasts = () => vi.mocked(showToast).mock.calls.map(([request]) => [request.title, request.description]);

beforeEach(() => {
  localStorage.clear();
  writes.requests = [];
  writes.failWith = null;
  vi.mocked(showToast).mockClear();
});

describe("editing values", () => {
  it("writes an edited value as one field, a top-level dotted key as itself", async () => {
    const { doc } = setup({ name: "Alice", "dotted.key": "one" });
    let input = await startEditing("name");
    fireEvent.change(input, { target: { value: "Bob" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(writes.requests).toEqual([{ path: DOC, fieldPath: "name", value: "Bob" }]));
    await waitFor(() => expect(screen.queryByTestId("firestore-edit-field-name")).toBeNull());

    input = await startEditing("dotted-key");
    fireEvent.change(input, { target: { value: "two" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(writes.requests[1]).toEqual({ path: DOC, fieldPath: "`dotted.key`", value: "two" }));
    expect(doc()).toEqual({ name: "Bob", "dotted.key": "two" });
  });

  it("an unchanged value, or Escape, ends the edit without a write", async () => {
    setup({ name: "Alice" });
    let input = await startEditing("name");
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(screen.queryByTestId("firestore-edit-field-name")).toBeNull());
    input = await startEditing("name");
    fireEvent.change(input, { target: { value: "Eve" } });
    fireEvent.keyDown(input, { key: "Escape" });
    await waitFor(() => expect(screen.queryByTestId("firestore-edit-field-name")).toBeNull());
    expect(writes.requests).toEqual([]);
  });

  it("an invalid timestamp keeps the edit open and writes nothing", async () => {
    setup({ at: { type: "firestore/timestamp/1.0", seconds: 0, nanoseconds: 0 } });
    const input = await startEditing("at");
    fireEvent.change(input, { target: { value: "not a date" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await pause(150);
    fireEvent.mouseDown(document.body);
    await pause(20);
    expect(writes.requests).toEqual([]);
    expect(screen.getByTestId("firestore-edit-field-at")).toBeTruthy();
  });

  it("a refused write shows its toast and keeps the edit", async () => {
    const { doc } = setup({ count: 5 });
    writes.failWith = "Missing or insufficient permissions.";
    const input = await startEditing("count");
    fireEvent.change(input, { target: { value: "6" } });
    fireEvent.keyDown(input, { key: "Enter" });
    await waitFor(() => expect(toasts()).toEqual([["Error saving document", "Missing or insufficient permissions."]]));
    expect(screen.getByTestId("firestore-edit-field-count")).toBeTruthy();
    expect(doc()).toEqual({ count: 5 });
  });

  it("a click outside the edited row commits after the editor starts listening", async () => {
    setup({ name: "Alice", other: "x" });
    const input = await startEditing("name");
    fireEvent.change(input, { target: { value: "Zed" } });
    await pause(150);
    fireEvent.mouseDown(document.body);
    await waitFor(() => expect(writes.requests).toEqual([{ path: DOC, fieldPath: "name", value: "Zed" }]));
  });
});

describe("types, names, new fields and deletes", () => {
  it("a number changed to a string opens the editor with its text; to a map writes {} at once", async () => {
    const { store } = setup({ count: 5, other: 1 });
    const pick = async (id: string, type: string) => {
      fireEvent.click(screen.getByTestId(`firestore-field-type-${id}`).querySelector("button")!);
      fireEvent.click(await screen.findByTestId(`field-type-option-${type}`));
    };
    await pick("count", "string");
    expect((await editInput("count")).value).toBe("5");
    expect(writes.requests).toEqual([]);
    fireEvent.keyDown(await editInput("count"), { key: "Escape" });
    await pick("other", "map");
    await waitFor(() => expect(writes.requests).toEqual([{ path: DOC, fieldPath: "other", value: {} }]));
    expect(store.get(firestoreDataAtom).users.alice.data.other).toEqual({});
    // The new map is opened: its add button shows.
    await screen.findByTestId("firestore-add-field-other");
  });

  it("a rename is one request of two patches; onto a sibling's name it is refused", async () => {
    setup({ a: 1, b: 2 });
    const rename = async (from: string, to: string) => {
      const key = screen.getByTestId(`firestore-field-key-${from}`).querySelector("input")!;
      fireEvent.click(key);
      await waitFor(() => expect(key.readOnly).toBe(false));
      fireEvent.change(key, { target: { value: to } });
      fireEvent.keyDown(key, { key: "Enter" });
      await pause(10);
    };
    await rename("a", "b");
    expect(writes.requests).toEqual([]);
    expect(toasts()).toEqual([["Error renaming field", 'A field named "b" already exists']]);
    await rename("a", "a");
    expect(writes.requests).toEqual([]);
    await rename("a", "c");
    expect(writes.requests).toEqual([
      {
        path: DOC,
        patches: [
          { fieldPath: "a", before: 1, after: FIELD_PATCH_MISSING },
          { fieldPath: "c", before: FIELD_PATCH_MISSING, after: 1 },
        ],
      },
    ]);
  });

  it("a new field proposes a free name, refuses an existing one and drops on Escape", async () => {
    setup({ newField: 1, newField1: 2, title: "t" });
    fireEvent.click(screen.getByTestId("firestore-add-field-"));
    const key = (await screen.findByTestId("firestore-draft-key")).querySelector("input")!;
    expect(key.value).toBe("newField2");
    fireEvent.change(key, { target: { value: "title" } });
    const value = (await screen.findByTestId("firestore-draft-value")).querySelector("input")!;
    fireEvent.change(value, { target: { value: "x" } });
    fireEvent.keyDown(value, { key: "Enter" });
    await waitFor(() => expect(toasts()).toEqual([["Error adding field", 'A field named "title" already exists']]));
    expect(screen.getByTestId("firestore-draft-row")).toBeTruthy();
    await pause(150);
    fireEvent.keyDown(document.body, { key: "Escape" });
    await waitFor(() => expect(screen.queryByTestId("firestore-draft-row")).toBeNull());
    expect(writes.requests).toEqual([]);
  });

  it("adds a field as one field and an array item by writing the whole document", async () => {
    const { doc } = setup({ list: ["x", "y", "z"] });
    fireEvent.click(screen.getByTestId("firestore-add-field-"));
    const key = (await screen.findByTestId("firestore-draft-key")).querySelector("input")!;
    fireEvent.change(key, { target: { value: "nick" } });
    const value = (await screen.findByTestId("firestore-draft-value")).querySelector("input")!;
    fireEvent.change(value, { target: { value: "Al" } });
    fireEvent.keyDown(value, { key: "Enter" });
    await waitFor(() => expect(writes.requests).toEqual([{ path: DOC, fieldPath: "nick", value: "Al" }]));

    fireEvent.click(screen.getByTestId("firestore-field-row-list"));
    fireEvent.click(screen.getByTestId("firestore-add-item-list"));
    const item = (await screen.findByTestId("firestore-draft-value")).querySelector("input")!;
    fireEvent.change(item, { target: { value: "w" } });
    fireEvent.keyDown(item, { key: "Enter" });
    await waitFor(() => expect(doc().list).toEqual(["x", "y", "z", "w"]));
    expect(writes.requests[1]).toEqual({ path: DOC, data: { list: ["x", "y", "z", "w"], nick: "Al" } });
  });
});

describe("context menu and read-only trees", () => {
  it("offers copies, rename, edit and delete; deleting an array item writes the whole document", async () => {
    const { store } = setup({ list: ["x", "y", "z"], name: "n" });
    const menuFor = (id: string) => {
      fireEvent.contextMenu(screen.getByTestId(`firestore-field-row-${id}`));
      return store.get(contextMenuAtom);
    };
    expect(menuFor("name").items.map((item) => item.key)).toEqual(["copyKey", "copyValue", "rename", "edit", "delete"]);
    expect(menuFor("list").items.map((item) => item.key)).toEqual(["copyKey", "copyValue", "rename", "delete"]);
    fireEvent.click(screen.getByTestId("firestore-field-row-list"));
    const itemMenu = menuFor("list-1");
    expect(itemMenu.items.map((item) => [item.key, item.label])).toEqual([
      ["copyValue", "Copy value"],
      ["edit", "Edit value"],
      ["delete", "Delete item"],
    ]);
    await act(async () => itemMenu.onAction!("delete"));
    expect(writes.requests).toEqual([{ path: DOC, data: { list: ["x", "z"], name: "n" } }]);
  });

  it("read-only: no add buttons, no editors, only the copies", () => {
    const { store } = setup({ name: "n" }, { accessMode: "readonly" });
    expect(screen.queryByTestId("firestore-add-field-")).toBeNull();
    fireEvent.click(cell("name").querySelector("input")!);
    expect(screen.queryByTestId("firestore-edit-field-name")).toBeNull();
    fireEvent.contextMenu(screen.getByTestId("firestore-field-row-name"));
    expect(store.get(contextMenuAtom).items.map((item) => item.key)).toEqual(["copyKey", "copyValue"]);
  });

  it("read-only and empty: says so", () => {
    setup({}, { accessMode: "readonly" });
    expect(screen.getByText("No fields")).toBeTruthy();
  });
});

describe("the tree", () => {
  it("orders keys by code unit, summarises closed containers and expands all", async () => {
    setup({ b: 1, B: 2, a: 3, m: {}, arr: [], deep: { inner: { x: 1 } } });
    const keys = [...document.querySelectorAll('[data-testid^="firestore-field-key-"] input')].map((input) => (input as HTMLInputElement).value);
    expect(keys).toEqual(["B", "a", "arr", "b", "deep", "m"]);
    expect(screen.getByTestId("firestore-field-row-m").textContent).toContain("{0}");
    fireEvent.click(screen.getByTestId("firestore-expand-all-fields"));
    await screen.findByTestId("firestore-field-row-deep-inner-x");
    // An open empty array shows only its add button.
    expect(screen.getByTestId("firestore-add-item-arr")).toBeTruthy();
    fireEvent.click(screen.getByTestId("firestore-collapse-all-fields"));
    await waitFor(() => expect(screen.queryByTestId("firestore-field-row-deep-inner")).toBeNull());
  });

  it("flashes a field changed elsewhere, opening the levels above it, and again on a new change", async () => {
    const { store } = setup({ a: { b: { c: 1 } } });
    act(() => store.set(fieldChangeHighlightAtom, { pathKey: "users/alice", fields: ["a.b.c"], token: 1 }));
    const row = await screen.findByTestId("firestore-field-row-a-b-c");
    expect(row.className).toContain("firestore-field-changed");
    act(() => store.set(fieldChangeHighlightAtom, { pathKey: "users/alice", fields: ["a.b.c"], token: 2 }));
    await waitFor(() => expect(screen.getByTestId("firestore-field-row-a-b-c")).not.toBe(row));
  });

  it("links id-like fields to cached documents and references by their status", () => {
    setup(
      { authorId: "u1", createdBy: "nobody", ref: { type: "firestore/documentReference/1.0", referencePath: "users/u1" } },
      { extra: { authors: { u1: { data: {}, subCollections: {} } } } },
    );
    expect(screen.getByRole("button", { name: "Navigate to authors/u1" })).toBeTruthy();
    // Not cached on an emulator connection: no link, and the reference is broken.
    expect(screen.queryByRole("button", { name: "Navigate to users/nobody" })).toBeNull();
    expect(cell("ref").querySelector("input")!.className).toContain("text-muted");
  });
});

describe("field tree texts", () => {
  const prefs = DEFAULT_FIRESTORE_DISPLAY_PREFS;
  it("summaries, matches, names and ids", () => {
    const base64 = "A".repeat(64);
    expect(valueSummary(bytesMarker(base64), prefs)).toBe(`${"A".repeat(48)}…`);
    expect(valueSummary(bytesMarker(""), prefs)).toBe("bytes");
    expect(valueSummary([1, 2], prefs)).toBe("[2 items]");
    expect(valueSummary({ a: 1 }, prefs)).toBe("{1 fields}");
    expect(matchesSearch("x-abc", "-abc", prefs)).toBe(true);
    expect(matchesSearch("x", "", prefs)).toBe(false);
    expect(matchesSearch(true, "TRU", prefs)).toBe(true);
    expect(matchesSearch({ a: "abc" }, "abc", prefs)).toBe(false);
    expect(nextNewFieldName({ newField: 1, newField1: 1 })).toBe("newField2");
    expect(pathTestId(["a.b", 0, "<x>"])).toBe("a-b-0--x-");
    expect(guessReferencedCollection("createdBy", [])).toBe("users");
    expect(guessReferencedCollection("authorId", ["authors"])).toBe("authors");
    expect(guessReferencedCollection("userId", ["users"])).toBe("users");
    expect(guessReferencedCollection("postsId", ["post"])).toBe("post");
    expect(guessReferencedCollection("id", ["s"])).toBe(null);
  });
});
