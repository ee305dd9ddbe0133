import { EditorView } from "@codemirror/view";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { firestoreDataAtom, firestoreViewModeAtom } from "../cache/cache-atoms";
import type { FirestoreDataTree } from "../cache/tree-logic";
import { DocumentJsonEditor, isDirtyJson, parseJsonText } from "./DocumentJsonEditor";
import { DEFAULT_FIRESTORE_DISPLAY_PREFS } from "../values/display-logic";
import { DocumentTable } from "./DocumentTable";
import { fieldView } from "./field-views";
import { previewOrder, tableColumnCandidates } from "./table-columns";

vi.setConfig({ testTimeout: 30_000 });

// The write atom records each request and applies it to the cache.
const writes = vi.hoisted(() => ({ requests: [] as Record<string, unknown>[] }));
vi.mock("../writes/edit-atoms", async () => (await import("../writes/edit-atoms.test-support")).recordingEditAtoms(writes));
vi.mock("../../ui/widgets/toast", () => ({ showToast: vi.fn() }));

const emu = makeEmulatorConnection("demo-docs", { host: "127.0.0.1", port: 4000 });

function setup(tree: FirestoreDataTree, ui: React.ReactNode, route = "/firestore/(default)/data/items") {
  const store = createStore();
  store.set(connectionsAtom, [{ ...emu, accessMode: "readwrite" }]);
  store.set(currentConnectionIdAtom, emu.connectionId);
  store.set(firestoreDataAtom, tree);
  render(
    <Provider store={store}>
      <MemoryRouter initialEntries={[route]}>{ui}</MemoryRouter>
    </Provider>,
  );
  return store;
}

const collectionOf = (documents: Record<string, Record<string, unknown>>) =>
  Object.fromEntries(Object.entries(documents).map(([id, data]) => [id, { data, subCollections: {} }]));
const noop = () => {};
const table = <DocumentTable parentPath={["items"]} onAddDocument={noop} onDeleteDocuments={noop} onDuplicateDocument={noop} />;

beforeEach(() => {
  localStorage.clear();
  writes.requests = [];
});

describe("table columns", () => {
  it("offer the id and the leaf paths, a dotted key quoted as one field, never a map of maps", () => {
    const items = collectionOf({ d1: { a: 1, b: { c: 2, d: 3 }, "dotted.key": "x" }, d2: { a: 2, deep: { l1: { l2: { l3: { l4: 1 } } } } } });
    expect(tableColumnCandidates(items)).toEqual(["$id", "`dotted.key`", "a", "b.c", "b.d"]);
  });

  it("stop at 40 field columns", () => {
    const wide = Object.fromEntries(Array.from({ length: 60 }, (_, i) => [`f${String(i).padStart(2, "0")}`, i]));
    expect(tableColumnCandidates(collectionOf({ d: wide }))).toHaveLength(41);
  });

  it("take a dragged column to the place of the one it is held over", () => {
    expect(previewOrder(["$id", "a", "b.c"], "b.c", "$id")).toEqual(["b.c", "$id", "a"]);
    expect(previewOrder(["$id", "a", "b.c"], "$id", "b.c")).toEqual(["a", "b.c", "$id"]);
  });
});

describe("table cells", () => {
  it("write a dotted key as one field, a null as text, and the first cell before editing another row's", async () => {
    const store = setup({ items: collectionOf({ d1: { "dotted.key": "x", n: null }, d2: { "dotted.key": "y", n: 1 } }) }, table);
    fireEvent.click(await screen.findByTestId("firestore-table-cell-d1-`dotted.key`"));
    const first = screen.getByTestId("firestore-table-edit-d1-`dotted.key`").querySelector("input")!;
    fireEvent.change(first, { target: { value: "changed" } });
    // Another row's cell: the first edit is written, then the second begins.
    fireEvent.click(screen.getByTestId("firestore-table-cell-d2-n"));
    await waitFor(() => expect(writes.requests).toHaveLength(1));
    expect(writes.requests[0]).toEqual({ path: ["items", "d1"], fieldPath: "`dotted.key`", value: "changed" });
    expect(store.get(firestoreDataAtom).items.d1.data).toEqual({ "dotted.key": "changed", n: null });

    fireEvent.click(screen.getByTestId("firestore-table-cell-d1-n"));
    const nullCell = (await screen.findByTestId("firestore-table-edit-d1-n")).querySelector("input")!;
    expect(nullCell.value).toBe("");
    fireEvent.change(nullCell, { target: { value: "x" } });
    fireEvent.keyDown(nullCell, { key: "Enter" });
    await waitFor(() => expect(writes.requests.at(-1)).toEqual({ path: ["items", "d1"], fieldPath: "n", value: "x" }));
  });

  it("keep a document's texts until its data or the display preferences change", () => {
    const data = { n: 1234.5, when: { seconds: 0, nanoseconds: 0 }, nested: { a: 1 } };
    const kept = fieldView(data, "n", DEFAULT_FIRESTORE_DISPLAY_PREFS);
    expect(fieldView(data, "n", DEFAULT_FIRESTORE_DISPLAY_PREFS)).toBe(kept);
    expect(fieldView({ ...data, n: 7 }, "n", DEFAULT_FIRESTORE_DISPLAY_PREFS).text).toBe("7");
    expect(fieldView(data, "n", { ...DEFAULT_FIRESTORE_DISPLAY_PREFS, numberFormat: "locale" }).text).toBe((1234.5).toLocaleString());
    expect(fieldView(data, "nested.a", DEFAULT_FIRESTORE_DISPLAY_PREFS)).toMatchObject({ kind: "number", text: "1" });
    expect(fieldView(data, "missing", DEFAULT_FIRESTORE_DISPLAY_PREFS)).toMatchObject({ kind: "string", text: "", title: "—" });
  });

  it("open an array cell's document in the tree on a double-click, and edit a plain cell on a click", async () => {
    const store = setup({ items: collectionOf({ d1: { list: [1, 2], s: "text" } }) }, table);
    store.set(firestoreViewModeAtom, "table");
    fireEvent.click(await screen.findByTestId("firestore-table-cell-d1-s"));
    expect(screen.getByTestId("firestore-table-edit-d1-s").querySelector("input")!.value).toBe("text");
    fireEvent.click(screen.getByTestId("firestore-table-cell-d1-list"));
    expect(screen.queryByTestId("firestore-table-edit-d1-list")).toBeNull();
    fireEvent.doubleClick(screen.getByTestId("firestore-table-cell-d1-list"));
    expect(store.get(firestoreViewModeAtom)).toBe("tree");
  });

  it("mount only the rows in view of a collection of 100,000 documents", async () => {
    const many: Record<string, Record<string, unknown>> = {};
    for (let i = 0; i < 100_000; i++) many[`doc-${String(i).padStart(6, "0")}`] = { n: i };
    setup({ items: collectionOf(many) }, table);
    await screen.findByTestId("firestore-table-row-doc-000000");
    expect(document.querySelectorAll('[data-testid^="firestore-table-row-"]').length).toBeLessThan(60);
  });
});

describe("JSON view", () => {
  it("counts a document's NaN and Infinity, shown as null, as unchanged", () => {
    const shown = '{\n  "score": null,\n  "name": "x"\n}';
    expect(isDirtyJson(parseJsonText(shown), shown)).toBe(false);
    expect(isDirtyJson(parseJsonText('{"score": null, "name": "y"}'), shown)).toBe(true);
    expect(isDirtyJson(parseJsonText("{"), shown)).toBe(false);
  });

  const typeJson = async (text: string) => {
    const view = EditorView.findFromDOM(screen.getByTestId("firestore-json-editor").querySelector(".cm-editor") as HTMLElement)!;
    await act(async () => view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } }));
  };

  it("never writes a NaN back as null, and shows the parser's message for invalid text without saving", async () => {
    setup({ items: collectionOf({ d1: { score: NaN, name: "x" } }) }, <DocumentJsonEditor path={["items", "d1"]} />, "/firestore/(default)/data/items/d1");
    await screen.findByTestId("firestore-json-editor");
    expect(screen.queryByTestId("firestore-json-save-bar")).toBeNull();

    await typeJson('{"score": null, "name": "y"}');
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    await screen.findByText(/NaN and Infinity cannot pass through JSON/);
    expect(writes.requests).toEqual([]);

    await typeJson('{"name": ');
    expect((screen.getByTestId("firestore-json-save") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(writes.requests).toEqual([]);
  });
});
