import { act, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { firestoreDataAtom } from "../cache/cache-atoms";
import type { FirestoreDataTree } from "../cache/tree-logic";
import { DocumentList } from "../documents/DocumentList";
import { collectionFiltersAtom } from "../query/query-atoms";
import { DocumentDetailBody, isOwnUndoTarget } from "./FirestoreDataPage";

vi.setConfig({ testTimeout: 30_000 });
vi.mock("../editor/DocumentEditor", () => ({ DocumentEditor: () => <div data-testid="tree-view" /> }));

const emu = makeEmulatorConnection("demo-page", { host: "127.0.0.1", port: 4000 });
const node = (data: Record<string, unknown>) => ({ data, subCollections: {} });

function setup(tree: FirestoreDataTree, ui: React.ReactNode, { accessMode = "readwrite" as "readwrite" | "readonly", filters = {} } = {}) {
  const store = createStore();
  store.set(connectionsAtom, [{ ...emu, accessMode }]);
  store.set(currentConnectionIdAtom, emu.connectionId);
  store.set(firestoreDataAtom, tree);
  store.set(collectionFiltersAtom, filters);
  render(
    <Provider store={store}>
      <MemoryRouter initialEntries={["/firestore/(default)/data/items"]}>{ui}</MemoryRouter>
    </Provider>,
  );
  return store;
}

beforeEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("the undo keys", () => {
  it("leave text fields their own undo, but not a read-only inline text or a check box", () => {
    const field = (tag: string, props: Record<string, unknown> = {}) => Object.assign(document.createElement(tag), props);
    const editable = field("div");
    editable.setAttribute("contenteditable", "true");
    const inside = editable.appendChild(field("span"));
    expect([field("input"), field("textarea"), field("input", { type: "number" }), inside].map(isOwnUndoTarget)).toEqual([true, true, true, true]);
    expect([field("input", { readOnly: true }), field("input", { type: "checkbox" }), field("div"), null].map(isOwnUndoTarget)).toEqual([false, false, false, false]);
  });
});

describe("a missing document", () => {
  it.each([
    ["readonly", false],
    ["readwrite", true],
  ] as const)("on a %s connection shows the message, with the tree view only when it may write", (accessMode, tree) => {
    setup({ items: { d1: node({}) } }, <DocumentDetailBody path={["items", "gone"]} viewMode="tree" />, { accessMode });
    expect(screen.getByText("Document doesn't exist")).toBeTruthy();
    expect(screen.queryByTestId("tree-view") !== null).toBe(tree);
  });
});

describe("the document list", () => {
  const ten = { items: Object.fromEntries(Array.from({ length: 10 }, (_, i) => [`d${i}`, node({ n: i })])) };
  const filterN = (op: string, value: string) => ({ items: { filters: [{ field: "n", op, value, type: "number" }], sorts: [], limit: null } });
  const list = <DocumentList parentPath={["items"]} selectedDocumentId={null} onAddDocument={() => {}} onDeleteDocuments={() => {}} onDuplicateDocument={() => {}} />;

  it("counts what a filter keeps", () => {
    setup(ten, list, { filters: filterN(">=", "7") });
    expect(screen.getByTestId("firestore-document-count").textContent).toBe("3 documents");
  });

  it("offers to clear a filter that keeps nothing", () => {
    setup(ten, list, { filters: filterN(">", "100") });
    expect(screen.getByTestId("firestore-document-count").textContent).toBe("0 documents");
    expect(screen.getByText("No documents match your filters")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Clear filter" })).toBeTruthy();
  });

  it("raises its rows to 52 px with the sort field's value while a sort is in effect, and lowers them after", () => {
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("overflow-auto") ? 400 : 0;
    });
    const store = setup(ten, list, { filters: { items: { filters: [], sorts: [{ field: "n", direction: "descending" }], limit: null } } });
    const rows = () => screen.getAllByRole("option").slice(0, 3).map((row) => [row.getAttribute("aria-label"), row.style.height, row.style.transform]);
    expect(rows()).toEqual([
      ["d9 9", "52px", "translateY(0px)"],
      ["d8 8", "52px", "translateY(52px)"],
      ["d7 7", "52px", "translateY(104px)"],
    ]);
    act(() => store.set(collectionFiltersAtom, {}));
    expect(rows()).toEqual([
      ["d0", "32px", "translateY(0px)"],
      ["d1", "32px", "translateY(32px)"],
      ["d2", "32px", "translateY(64px)"],
    ]);
  });

  it("says an empty collection is empty", () => {
    setup({ items: {} }, list);
    expect(screen.getByText("No documents in this collection")).toBeTruthy();
  });
});
