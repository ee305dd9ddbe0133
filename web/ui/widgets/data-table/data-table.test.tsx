import { act, fireEvent, render, renderHook, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import type { ReactNode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { contextMenuAtom, GlobalContextMenu } from "../context-menu";
import { cleanStoredWidths } from "../../../foundation/storage/schemas";
import {
  columnSizing,
  distributeColumnWidths,
  layoutWithOrder,
  layoutWithVisibility,
  orderColumns,
} from "./column-sizing";
import { DataTable, DataTableBody, DataTableCell, DataTableColumn, DataTableHeader, DataTableRow, TABLE_CELL_CLASS } from "./DataTable";
import { assignRowSlots, DataTableVirtualBody } from "./DataTableVirtualBody";
import { tableTooltip } from "./TableTooltip";
import { useColumnLayout } from "./use-column-layout";

// Overlays and editors render slowly in jsdom on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

describe("column sizing rules", () => {
  it.each([
    ["fills 1000 px by defaults 300:100", 1000, [300, 100], [750, 250], "100%"],
    ["the odd pixel goes to the widest default", 1001, [300, 100], [751, 250], "100%"],
    ["equal defaults take leftovers in header order", 302, [100, 100, 100], [101, 101, 100], "100%"],
    ["too little room keeps the defaults and scrolls", 350, [300, 100], [300, 100], "max-content"],
  ])("%s", (_name, clientWidth, defaults, expected, tableWidth) => {
    const automatic = defaults.map((d, i) => ({ id: `c${i}`, defaultWidth: d }));
    const layout = distributeColumnWidths(clientWidth, 0, automatic, 0);
    expect(automatic.map((c) => layout.widths[c.id])).toEqual(expected);
    expect(layout.tableWidth).toBe(tableWidth);
    expect(layout.spacerWidth).toBe(0);
  });

  it("without automatic columns the spacer takes the rest", () => {
    expect(distributeColumnWidths(1000.7, 0, [], 620)).toEqual({ widths: {}, tableWidth: "max-content", spacerWidth: 380 });
    expect(distributeColumnWidths(500, 0, [], 620).spacerWidth).toBe(0);
  });

  it.each([
    ["fixed table, width", { width: 80 }, false, {}, { width: 80, minWidth: 80, maxWidth: 80 }, false],
    ["fixed table, nothing", { id: "a" }, false, {}, {}, false],
    ["not resizable in resizable table", { id: "a", allowsResizing: false }, true, {}, { width: 56, minWidth: 56, maxWidth: 56 }, false],
    ["no id, not resizable", {}, true, {}, { width: 56, minWidth: 56, maxWidth: 56 }, false],
    ["automatic with default", { id: "a", defaultWidth: 200 }, true, {}, { minWidth: 200 }, true],
    ["automatic falls back to 160", { id: "a" }, true, {}, { minWidth: 160 }, true],
    ["stored width below minimum", { id: "a", minWidth: 90 }, true, { a: 40 }, { width: 90, minWidth: 90, maxWidth: 90 }, true],
    ["maxWidth then caller style", { id: "a", maxWidth: 300, style: { color: "red" } }, true, { a: 120 }, { width: 120, minWidth: 120, maxWidth: 300, color: "red" }, true],
  ])("%s", (_name, props, resizable, stored, style, canResize) => {
    const sizing = columnSizing(props, resizable, stored);
    expect(sizing.style).toEqual(style);
    expect(sizing.canResize).toBe(canResize);
  });

  it("reads only positive finite widths, rounded", () => {
    expect(cleanStoredWidths({ a: 120.4, b: "120.5", c: -3, d: "wide", e: 0, f: null, g: Infinity })).toEqual({ a: 120, b: 121 });
    expect(cleanStoredWidths("nonsense")).toEqual({});
  });

  it.each([
    ["known ids in stored order, new ones appended", { order: ["c", "zz", "a"], hidden: [] }, ["a", "b", "c"], ["c", "a", "b"]],
    ["no layout", undefined, ["a", "b"], ["a", "b"]],
  ])("orderColumns: %s", (_n, layout, ids, expected) => expect(orderColumns(layout, ids)).toEqual(expected));

  it("refuses to hide the last visible column and skips an unchanged order", () => {
    expect(layoutWithVisibility({ order: [], hidden: ["b"] }, ["a", "b"], "a", false)).toBeNull();
    expect(layoutWithVisibility(undefined, ["a", "b"], "b", false)).toEqual({ order: ["a", "b"], hidden: ["b"] });
    expect(layoutWithOrder(undefined, ["a", "b"], ["a", "b"])).toBeNull();
    expect(layoutWithOrder({ order: [], hidden: ["a"] }, ["a", "b", "c"], ["c", "x", "c"])).toEqual({ order: ["c", "a", "b"], hidden: ["a"] });
  });
});

// jsdom lays nothing out: header cells report the width their style gives
// them, and the scroll container a fixed view.
function stubLayout(viewWidth: number, viewHeight: number) {
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const width = parseFloat(this.style.width) || parseFloat(this.style.minWidth) || 0;
    return { width, height: 0, x: 0, y: 0, top: 0, left: 0, right: width, bottom: 0, toJSON() {} } as DOMRect;
  });
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("overflow-auto") ? viewWidth : 0;
  });
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("overflow-auto") ? viewHeight : 0;
  });
}

function wrap(store = createStore()) {
  return { store, wrapper: ({ children }: { children: ReactNode }) => <Provider store={store}>{children}</Provider> };
}

const storedWidths = () => JSON.parse(localStorage.getItem("tarnel:appTableColumnWidths") ?? "{}");

describe("DataTable", () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  function UsersTable({ tableId = "auth-users", columnSizing }: { tableId?: string; columnSizing?: "fixed" }) {
    return (
      <DataTable ariaLabel="Users" tableId={tableId} columnSizing={columnSizing}>
        <DataTableHeader>
          <DataTableColumn id="email" defaultWidth={300} minWidth={80}>
            E-mail
          </DataTableColumn>
          <DataTableColumn id="uid" defaultWidth={100}>
            UID
          </DataTableColumn>
        </DataTableHeader>
        <DataTableBody emptyState={<span>No users</span>} />
      </DataTable>
    );
  }
  const header = (name: string) => screen.getByRole("columnheader", { name });

  it("shares the width, freezes all columns on the first drag, stops at the minimum and resets", async () => {
    stubLayout(1000, 400);
    const { wrapper } = wrap();
    render(
      <>
        <UsersTable />
        <GlobalContextMenu />
      </>,
      { wrapper },
    );
    expect(screen.getByText("No users")).toBeTruthy();
    expect(header("E-mail").style.width).toBe("750px");
    expect(header("UID").style.width).toBe("250px");

    const handle = screen.getByTestId("column-resizer-email");
    fireEvent.pointerDown(handle, { button: 0, clientX: 500 });
    expect(document.body.style.cursor).toBe("col-resize");
    fireEvent.pointerMove(window, { clientX: 100 });
    expect(header("E-mail").style.width).toBe("350px");
    fireEvent.pointerMove(window, { clientX: -500 });
    fireEvent.pointerUp(window, { clientX: -500 });
    expect(document.body.style.cursor).toBe("");
    expect(storedWidths()).toEqual({ "auth-users": { email: 80, uid: 250 } });
    expect(header("E-mail").style.width).toBe("80px");

    fireEvent.contextMenu(header("UID"), { clientX: 5, clientY: 5 });
    fireEvent.click(await screen.findByText("Reset column widths"));
    await waitFor(() => expect(storedWidths()).toEqual({}));
    await waitFor(() => expect(header("E-mail").style.width).toBe("750px"));
  });

  it("a secondary button does not start a resize", () => {
    stubLayout(1000, 400);
    render(<UsersTable />, { wrapper: wrap().wrapper });
    fireEvent.pointerDown(screen.getByTestId("column-resizer-email"), { button: 2, clientX: 0 });
    fireEvent.pointerUp(window);
    expect(storedWidths()).toEqual({});
  });

  it("uses stored widths from an earlier session", () => {
    stubLayout(1000, 400);
    localStorage.setItem("tarnel:appTableColumnWidths", JSON.stringify({ "auth-users": { email: 222 } }));
    render(<UsersTable />, { wrapper: wrap().wrapper });
    expect(header("E-mail").style.width).toBe("222px");
    expect(header("UID").style.width).toBe(`${1000 - 222}px`);
  });

  it("a width stored as text still applies, and an unusable one costs only itself", () => {
    stubLayout(1000, 400);
    const stored = JSON.stringify({ "auth-users": { email: "222", uid: "wide" }, history: { when: 90 } });
    localStorage.setItem("tarnel:appTableColumnWidths", stored);
    render(<UsersTable />, { wrapper: wrap().wrapper });
    expect(header("E-mail").style.width).toBe("222px");
    expect(header("UID").style.width).toBe(`${1000 - 222}px`);
    expect(localStorage.getItem("tarnel:appTableColumnWidths")).toBe(stored);
  });

  it("a fixed table has no handles, spacer or header menu", () => {
    stubLayout(1000, 400);
    const { store, wrapper } = wrap();
    const { container } = render(<UsersTable columnSizing="fixed" />, { wrapper });
    expect(screen.queryByRole("separator")).toBeNull();
    expect(container.querySelector("[data-app-column-spacer]")).toBeNull();
    fireEvent.contextMenu(header("UID"));
    expect(store.get(contextMenuAtom).isOpen).toBe(false);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("a virtualised body renders a window of 100,000 rows and follows the scroll, without the margins while it leaps", async () => {
    stubLayout(1000, 400);
    const rows = Array.from({ length: 100_000 }, (_, i) => `user-${i}`);
    const { container } = render(
      <DataTable ariaLabel="Many" tableId="many">
        <DataTableHeader>
          <DataTableColumn id="name">Name</DataTableColumn>
        </DataTableHeader>
        <DataTableVirtualBody
          count={rows.length}
          renderRow={(i) => (
            <DataTableRow data-testid="row">
              <DataTableCell className={TABLE_CELL_CLASS}>{rows[i]}</DataTableCell>
            </DataTableRow>
          )}
        />
      </DataTable>,
      { wrapper: wrap().wrapper },
    );
    const shown = () => screen.queryAllByTestId("row").map((r) => r.textContent);
    await waitFor(() => expect(shown().length).toBeGreaterThan(5));
    expect(shown().length).toBeLessThan(40);
    expect(shown()[0]).toBe("user-0");
    const filler = container.querySelector<HTMLElement>('[data-virtual-filler="after"]')!;
    expect(parseFloat(filler.style.height)).toBeGreaterThan(100_000 * 40 - 40 * 40);

    const scroller = container.querySelector<HTMLElement>(".overflow-auto")!;
    const rowElements = () => [...container.querySelectorAll("tbody tr:not([data-virtual-filler])")];
    const built = rowElements();
    scroller.scrollTop = 50_000 * 40;
    // The scroll renders within the event, so the leap is read at once: the view counts as still
    // after a short pause, which a busy machine can spend before a waitFor looks.
    fireEvent.scroll(scroller);
    // A leap draws only the rows in view; the rows around them follow once the view holds still.
    expect(shown()).toEqual(Array.from({ length: 10 }, (_, i) => `user-${50_000 + i}`));
    await waitFor(() => expect(shown()).toContain("user-49999"));
    expect(shown()).toContain("user-50010");
    expect(shown().length).toBeLessThan(40);
    // The rows put aside during the leap are drawn again around the view, not built afresh.
    expect(built.every((row) => rowElements().includes(row))).toBe(true);
    // A small step is no leap: the rows around the view stay.
    scroller.scrollTop = 50_001 * 40;
    fireEvent.scroll(scroller);
    await waitFor(() => expect(shown()).toContain("user-50011"));
    expect(shown()).toContain("user-49999");
  });

  // A virtualised table of names, each row with a button and a line that has a tooltip when cut off.
  function NamesTable({ names, onPick, inPlace = false }: { names: string[]; onPick?: (name: string) => void; inPlace?: boolean }) {
    return (
      <DataTable ariaLabel="Names" tableId="names">
        <DataTableHeader>
          <DataTableColumn id="name">Name</DataTableColumn>
        </DataTableHeader>
        <DataTableVirtualBody
          count={names.length}
          rowKey={inPlace ? undefined : (i) => names[i]}
          itemKey={inPlace ? (i) => names[i] : undefined}
          emptyState={<span>Nobody</span>}
          renderRow={(i) => (
            <DataTableRow data-testid="row" data-name={names[i]}>
              <DataTableCell className={TABLE_CELL_CLASS}>
                <button type="button" onClick={() => onPick?.(names[i])} {...tableTooltip(`about ${names[i]}`)}>
                  {names[i]}
                </button>
                <span data-testid="cut-only" {...tableTooltip(`all of ${names[i]}`, true)}>
                  {names[i]}
                </span>
              </DataTableCell>
            </DataTableRow>
          )}
        />
      </DataTable>
    );
  }

  it("one tooltip serves the rows: it shows the hovered cell's text, follows a recycled row and skips an uncut line", async () => {
    stubLayout(1000, 400);
    const { rerender } = render(<NamesTable names={["ann", "bob"]} />, { wrapper: wrap().wrapper });
    const tooltip = () => screen.queryByRole("tooltip")?.textContent ?? null;
    fireEvent.pointerOver(await screen.findByRole("button", { name: "bob" }));
    await waitFor(() => expect(tooltip()).toBe("about bob"));

    // The hovered row's element now shows another user: the tooltip says what it now shows.
    rerender(<NamesTable names={["ann", "cid"]} />);
    await waitFor(() => expect(tooltip()).toBe("about cid"));

    // A line that is not cut off has no tooltip; one that is shows its whole text.
    const cutOnly = screen.getAllByTestId("cut-only")[0];
    fireEvent.pointerOver(cutOnly);
    await waitFor(() => expect(tooltip()).toBeNull());
    vi.spyOn(cutOnly, "scrollWidth", "get").mockReturnValue(200);
    vi.spyOn(cutOnly, "clientWidth", "get").mockReturnValue(100);
    fireEvent.pointerOver(screen.getAllByText("ann")[0]);
    fireEvent.pointerOver(cutOnly);
    await waitFor(() => expect(tooltip()).toBe("all of ann"));
    fireEvent.scroll(screen.getByRole("table").parentElement!.parentElement!);
    await waitFor(() => expect(tooltip()).toBeNull());

    // The hovered row is kept, hidden, when the list empties: the tooltip closes.
    fireEvent.pointerOver(screen.getAllByText("ann")[0]);
    await waitFor(() => expect(tooltip()).toBe("about ann"));
    rerender(<NamesTable names={[]} />);
    await waitFor(() => expect(tooltip()).toBeNull());
  });
  it("keeps the rows of a list that empties or shrinks, hidden, fills them again with the next list, and draws the rows in view first", async () => {
    stubLayout(1000, 400);
    const picked: string[] = [];
    const picks = (names: string[]) => <NamesTable names={names} onPick={(name) => picked.push(name)} />;
    const { container, rerender } = render(picks(["ann", "bob", "cid"]), { wrapper: wrap().wrapper });
    const rowElements = () => [...container.querySelectorAll("tbody tr:not([data-virtual-filler])")];
    await waitFor(() => expect(screen.getAllByTestId("row")).toHaveLength(3));
    const built = rowElements();
    screen.getByRole("button", { name: "bob" }).focus();

    // Emptied: the empty state shows and the rows stay, hidden and without their item's marks;
    // the focus leaves the row that went.
    rerender(picks([]));
    expect(screen.getByText("Nobody")).toBeTruthy();
    expect(screen.queryAllByTestId("row")).toHaveLength(0);
    expect(container.querySelectorAll("tr[data-spare-row]")).toHaveLength(3);
    expect(container.querySelector("[data-name]")).toBeNull();
    expect(document.activeElement).toBe(document.body);

    // Kept rows are taken in the order they stand, even by a name one of them showed before: none
    // is moved, which would lay it out afresh. The empty state spans the table's one column.
    expect(container.querySelector("td[colspan]")?.getAttribute("colspan")).toBe("2");
    rerender(picks(["cid", "ann"]));
    expect(rowElements().slice(0, 2)).toEqual(built.slice(0, 2));
    expect(screen.getAllByTestId("row").map((r) => r.dataset.name)).toEqual(["cid", "ann"]);
    rerender(picks([]));

    // Shrunk to one, then grown: the same row elements show the new names and act on them.
    rerender(picks(["dan"]));
    expect(screen.getAllByTestId("row").map((r) => r.dataset.name)).toEqual(["dan"]);
    expect(container.querySelectorAll("tr[data-spare-row]")).toHaveLength(2);
    // The two kept rows hang below the table's clipped end from this render on, one row height
    // each, not only once their observer has measured them (it never calls back here).
    expect(screen.getByRole("table").style.marginBottom).toBe("-80px");
    rerender(picks(["eve", "fay", "gus", "hal"]));
    expect(screen.getAllByTestId("row").map((r) => r.dataset.name)).toEqual(["eve", "fay", "gus", "hal"]);
    expect(container.querySelectorAll("tr[data-spare-row]")).toHaveLength(0);
    expect(built.every((row) => rowElements().includes(row))).toBe(true);
    for (const name of ["eve", "gus", "hal"]) fireEvent.click(screen.getByRole("button", { name }));
    expect(picked).toEqual(["eve", "gus", "hal"]);

    // Grown past the view: the rows in view are drawn first, the rest of the window a frame later.
    rerender(picks(Array.from({ length: 100 }, (_, i) => `n${i}`)));
    expect(screen.getAllByTestId("row")).toHaveLength(10);
    await waitFor(() => expect(screen.getAllByTestId("row")).toHaveLength(20));

    // Another list of the same length: the rows in view change first, the rest of the window a
    // frame later; a change that keeps the view's items redraws the whole window at once.
    const names = () => screen.getAllByTestId("row").map((r) => r.dataset.name);
    rerender(picks(Array.from({ length: 100 }, (_, i) => `m${i}`)));
    expect(names()).toEqual(Array.from({ length: 10 }, (_, i) => `m${i}`));
    await waitFor(() => expect(names()).toEqual(Array.from({ length: 20 }, (_, i) => `m${i}`)));
    rerender(picks(Array.from({ length: 100 }, (_, i) => (i === 15 ? "new" : `m${i}`))));
    expect(names()).toHaveLength(20);
    expect(names()[15]).toBe("new");
  });

  it("keeps the rows of a list that shrank under the view, which moved to its end, and lets them go once the view scrolls", async () => {
    stubLayout(1000, 400);
    const list = (n: number) => Array.from({ length: n }, (_, i) => `n${i}`);
    const { container, rerender } = render(<NamesTable names={list(100)} />, { wrapper: wrap().wrapper });
    const spare = () => container.querySelectorAll("tr[data-spare-row]").length;
    const scroller = screen.getByRole("table").parentElement!.parentElement!;
    const scrollTo = (top: number) => {
      scroller.scrollTop = top;
      fireEvent.scroll(scroller);
    };
    scrollTo(2000);
    await waitFor(() => expect(screen.getAllByTestId("row")).toHaveLength(30));

    // The list shrinks below the view, which moves to its new end: the rows wait for the next list.
    rerender(<NamesTable names={list(15)} />);
    scrollTo(15 * 40 - 400);
    await waitFor(() => expect(screen.getAllByTestId("row")).toHaveLength(15));
    expect(spare()).toBe(15);

    // Scrolled back through it: they go, and the rows drawn stay.
    scrollTo(0);
    await waitFor(() => expect(spare()).toBe(0));
    expect(screen.getAllByTestId("row").map((r) => r.dataset.name)).toEqual(list(15));
  });

  it("follows its scroll container once, however often the table renders again", async () => {
    stubLayout(1000, 400);
    const observe = vi.spyOn(ResizeObserver.prototype, "observe");
    const scrolls = vi.spyOn(HTMLElement.prototype, "addEventListener");
    const list = (prefix: string) => Array.from({ length: 100 }, (_, i) => `${prefix}${i}`);
    const { rerender } = render(<NamesTable names={list("a")} />, { wrapper: wrap().wrapper });
    await waitFor(() => expect(screen.getAllByTestId("row")).toHaveLength(20));
    const scroller = screen.getByRole("table").parentElement!.parentElement!;
    const followers = () => [
      observe.mock.calls.filter(([element]) => element === scroller).length,
      scrolls.mock.contexts.filter((element, i) => element === scroller && scrolls.mock.calls[i][0] === "scroll").length,
    ];
    const first = followers();
    for (const prefix of ["b", "c", "d"]) rerender(<NamesTable names={list(prefix)} />);
    await waitFor(() => expect(screen.getAllByTestId("row")[19].dataset.name).toBe("d19"));
    expect(followers()).toEqual(first);
    observe.mockRestore();
    scrolls.mockRestore();
  });

  it("rows that stand in place also draw another list's rows in view first", async () => {
    stubLayout(1000, 400);
    const list = (prefix: string) => Array.from({ length: 100 }, (_, i) => `${prefix}${i}`);
    const names = () => screen.getAllByTestId("row").map((r) => r.dataset.name);
    const { rerender } = render(<NamesTable names={list("a")} inPlace />, { wrapper: wrap().wrapper });
    await waitFor(() => expect(names()).toHaveLength(20));
    rerender(<NamesTable names={list("b")} inPlace />);
    expect(names()).toEqual(list("b").slice(0, 10));
    await waitFor(() => expect(names()).toEqual(list("b").slice(0, 20)));
  });
});

describe("row slots of a virtualised body", () => {
  it.each([
    // Rows that stay keep their slot, rows coming in take the slots freed, in order.
    [{ a: 0, b: 1, c: 2 }, ["b", "c", "d"], [1, 2, 0], [0], {}],
    [{ a: 0, b: 1, c: 2 }, ["x", "y", "z"], [0, 1, 2], [0, 1, 2], {}],
    [{ a: 0, b: 1 }, ["a", "b", "c"], [0, 1, 2], [], {}],
    [{}, ["a", "a"], [0, 1], [], {}],
    // All rows new: the slots keep the order their rows stood in.
    [{ a: 2, b: 0, c: 1 }, ["x", "y", "z", "w"], [2, 0, 1, 3], [2, 0, 1], {}],
    // Fewer rows: the slots no row took are spare, by what they showed; a spare row's item takes its slot back.
    [{ a: 0, b: 1, c: 2 }, ["x"], [0], [0], { b: 1, c: 2 }],
    [{ x: 0, b: 1, c: 2 }, ["c", "y"], [2, 0], [0], { b: 1 }],
  ])("from %j to %j", (before, keys, slots, handedOver, spare) => {
    const result = assignRowSlots(new Map(Object.entries(before)), keys);
    expect(result.slots).toEqual(slots);
    expect([...result.handedOver]).toEqual(handedOver);
    expect(Object.fromEntries(result.spare)).toEqual(spare);
  });
});

describe("useColumnLayout", () => {
  beforeEach(() => localStorage.clear());

  it("hides, reorders, refuses to hide the last column and resets", () => {
    const { result } = renderHook(() => useColumnLayout("firestore-docs:users", ["$id", "name", "age"]), { wrapper: wrap().wrapper });
    act(() => result.current.setColumnVisible("age", false));
    act(() => result.current.setColumnOrder(["name"]));
    expect(result.current.orderedColumnIds).toEqual(["name", "$id", "age"]);
    expect(result.current.visibleColumnIds).toEqual(["name", "$id"]);
    expect(result.current.isColumnVisible("age")).toBe(false);
    expect(result.current.hasCustomLayout).toBe(true);
    act(() => result.current.setColumnVisible("name", false));
    act(() => result.current.setColumnVisible("$id", false));
    expect(result.current.visibleColumnIds).toEqual(["$id"]);
    expect(JSON.parse(localStorage.getItem("tarnel:appTableColumnLayouts")!)["firestore-docs:users"].hidden.sort()).toEqual(["age", "name"]);
    act(() => result.current.resetColumnLayout());
    expect(result.current.visibleColumnIds).toEqual(["$id", "name", "age"]);
    expect(result.current.hasCustomLayout).toBe(false);
  });

  it("ignores changes without a table id", () => {
    const { result } = renderHook(() => useColumnLayout(undefined, ["a", "b"]), { wrapper: wrap().wrapper });
    act(() => result.current.setColumnVisible("a", false));
    expect(result.current.visibleColumnIds).toEqual(["a", "b"]);
  });
});
