import { act, fireEvent, render, screen } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { MemoryRouter } from "react-router";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { firestoreDataAtom } from "../cache/cache-atoms";
import type { FirestoreDataTree } from "../cache/tree-logic";
import { DocumentList } from "../documents/DocumentList";
import { collectionFiltersAtom } from "../query/query-atoms";
import type { FilterOperator } from "../query/query-logic";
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
  const filterN = (op: FilterOperator, value: string) => ({ items: { filters: [{ field: "n", op, value, type: "number" as const }], sorts: [], limit: null } });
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

  it("draws only the rows in view of a long collection and follows its scrolling, also when a filter shrinks it under the view", () => {
    let scrollTop = 0;
    const scroller = (element: HTMLElement) => element.classList.contains("overflow-auto");
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return scroller(this) ? 320 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "scrollTop", "get").mockImplementation(function (this: HTMLElement) {
      return scroller(this) ? scrollTop : 0;
    });
    const many = { items: Object.fromEntries(Array.from({ length: 20_000 }, (_, i) => [`d${String(i).padStart(5, "0")}`, node({ n: i })])) };
    const store = setup(many, list);
    const listbox = () => screen.getByRole("listbox");
    const shown = () => screen.getAllByRole("option").map((row) => [row.getAttribute("aria-label"), row.style.transform]);
    expect(listbox().style.height).toBe(`${20_000 * 32}px`);
    // Until the view's height is known the window's stands in: never fewer rows than the view holds.
    expect(shown().length).toBeGreaterThanOrEqual(10 + 10);
    expect(shown().length).toBeLessThan(100);
    // Rows 5000 to 5009 are in view, with 10 more on each side.
    scrollTop = 5000 * 32;
    fireEvent.scroll(listbox().parentElement!);
    expect(shown()).toHaveLength(30);
    expect(shown()[0]).toEqual(["d04990", `translateY(${4990 * 32}px)`]);
    expect(shown()[29]).toEqual(["d05019", `translateY(${5019 * 32}px)`]);
    // A filter keeps 100 documents, far above the old offset: the list's end is drawn where the
    // browser puts the view, before its scroll event arrives.
    act(() => store.set(collectionFiltersAtom, filterN("<", "100")));
    expect(listbox().style.height).toBe(`${100 * 32}px`);
    expect(shown()[0]).toEqual(["d00080", `translateY(${80 * 32}px)`]);
    expect(shown()[shown().length - 1]).toEqual(["d00099", `translateY(${99 * 32}px)`]);
  });

  it("says an empty collection is empty", () => {
    setup({ items: {} }, list);
    expect(screen.getByText("No documents in this collection")).toBeTruthy();
  });
});
