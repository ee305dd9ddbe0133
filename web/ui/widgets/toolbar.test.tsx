import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { Provider, createStore } from "jotai";
import { useState, type ReactNode } from "react";
import { MemoryRouter } from "react-router";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { BugReportProvider, FloatingBugReportButton } from "./bug-report-button";
import { DataTable, DataTableBody, DataTableHeader, type SortDescriptor } from "./data-table/DataTable";
import { HeaderSearchButton } from "./header-search";
import { isPageFilterPath, PageFilterControl, pageFilterWidth } from "./page-filter";
import { TabScopeProvider } from "./tab-scope";
import { SortableColumnHeader } from "./sortable-column-header";
import { HeaderActionButton, HeaderActionsPortal } from "./toolbar";

// Overlays and editors render slowly in jsdom on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

const inTab = (isActive: boolean, children: ReactNode) => (
  <Provider store={createStore()}>
    <TabScopeProvider value={{ tabId: "t1", isActive, overlayId: null }}>{children}</TabScopeProvider>
  </Provider>
);

describe("page filter rules", () => {
  it.each([
    ["/firestore/(default)/data", true],
    ["/firestore/(default)/data/users/u1", true],
    ["/firestore/(default)/requests", false],
    ["/firestore/(default)/indexes", false],
    ["/firestore", false],
    ["/auth", true],
    ["/auth/edit/u1", true],
    ["/functions", true],
    ["/queues", true],
    ["/logs", true],
    ["/storage/b", true],
    ["/settings", false],
    ["/history", false],
    ["/", false],
  ])("%s -> %s", (path, expected) => expect(isPageFilterPath(path)).toBe(expected));

  it.each([
    [100, 600, null, 492],
    [100, 600, 400, 292],
    [100, 150, null, 100],
  ])("width from %i to actions %i / search %s", (left, actions, search, expected) => {
    expect(pageFilterWidth(left, actions, search)).toBe(expected);
  });
});

describe("PageFilterControl", () => {
  // The field is a chunk of its own; loaded here once, each test only waits for React to take it.
  beforeAll(() => import("./page-filter-field"), 60_000);

  function Harness({ path }: { path: string }) {
    const [text, setText] = useState("");
    const [open, setOpen] = useState(false);
    return (
      <Provider store={createStore()}>
        <MemoryRouter initialEntries={[path]}>
          <TabScopeProvider value={{ tabId: "t", isActive: true, overlayId: null, pageFilter: { text, setText, open, setOpen } }}>
            <PageFilterControl />
            <button type="button">elsewhere</button>
            <output data-testid="filter-text">{text}</output>
          </TabScopeProvider>
        </MemoryRouter>
      </Provider>
    );
  }

  it("opens from the toggle and mod+f, keeps text open, closes and clears on Escape", async () => {
    render(<Harness path="/auth" />);
    // The field loads with the first page that has a filter.
    const toggle = await screen.findByTestId("filter-toggle-button", {}, { timeout: 20_000 });
    expect(screen.queryByTestId("filter-input")).toBeNull();
    fireEvent.click(toggle);
    const input = (await screen.findByTestId("filter-input")) as HTMLInputElement;
    fireEvent.change(input, { target: { value: "alice" } });
    expect(screen.getByTestId("filter-text").textContent).toBe("alice");
    fireEvent.click(screen.getByTestId("filter-toggle-button"));
    expect(screen.getByTestId("filter-input")).toBeTruthy(); // text keeps it shown
    fireEvent.keyDown(screen.getByTestId("filter-input"), { key: "Escape" });
    expect(screen.getByTestId("filter-text").textContent).toBe("");
    await waitFor(() => expect(screen.queryByTestId("filter-input")).toBeNull());

    fireEvent.keyDown(document.body, { key: "f", code: "KeyF", ctrlKey: true });
    expect(await screen.findByTestId("filter-input")).toBeTruthy();
  });

  it("an outside press closes an empty field, but not within the first 100 ms", async () => {
    render(<Harness path="/functions" />);
    const toggle = await screen.findByTestId("filter-toggle-button", {}, { timeout: 20_000 });
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      fireEvent.click(toggle);
      expect(screen.getByTestId("filter-input")).toBeTruthy();
      fireEvent.mouseDown(screen.getByText("elsewhere"));
      act(() => vi.advanceTimersByTime(50));
      fireEvent.mouseDown(screen.getByText("elsewhere"));
      expect(screen.getByTestId("filter-input")).toBeTruthy();
      act(() => vi.advanceTimersByTime(60));
      fireEvent.mouseDown(screen.getByText("elsewhere"));
    } finally {
      vi.useRealTimers();
    }
    await waitFor(() => expect(screen.queryByTestId("filter-input")).toBeNull());
  });

  it("renders nothing on routes without a filter", () => {
    render(<Harness path="/settings" />);
    expect(screen.queryByTestId("filter-toggle-button")).toBeNull();
  });
});

describe("header widgets", () => {
  afterEach(() => document.getElementById("action-buttons")?.remove());

  it("HeaderActionButton shows its shortcut and binds it only in the active tab", () => {
    const active = vi.fn();
    const inactive = vi.fn();
    render(
      <>
        {inTab(true, <HeaderActionButton label="Refresh" icon="R" onPress={active} keyboardShortcut="mod+shift+R" />)}
        {inTab(false, <HeaderActionButton label="Other" icon="O" onPress={inactive} keyboardShortcut="mod+shift+R" />)}
      </>,
    );
    fireEvent.keyDown(document.body, { key: "R", code: "KeyR", ctrlKey: true, shiftKey: true });
    expect(active).toHaveBeenCalledTimes(1);
    expect(inactive).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Refresh" }));
    expect(active).toHaveBeenCalledTimes(2);
  });

  it("HeaderActionsPortal renders only the active tab's actions into the slot", async () => {
    const slot = document.createElement("div");
    slot.id = "action-buttons";
    document.body.appendChild(slot);
    render(
      <>
        {inTab(true, <HeaderActionsPortal>active-actions</HeaderActionsPortal>)}
        {inTab(false, <HeaderActionsPortal>hidden-actions</HeaderActionsPortal>)}
      </>,
    );
    await waitFor(() => expect(slot.textContent).toBe("active-actions"));
    expect(screen.queryByText("hidden-actions")).toBeNull();
  });

  it("SortableColumnHeader sorts ascending first, then flips", () => {
    function Table() {
      const [sort, setSort] = useState<SortDescriptor | undefined>();
      return (
        <Provider store={createStore()}>
          <DataTable ariaLabel="t" sortDescriptor={sort} onSortChange={setSort} columnSizing="fixed">
            <DataTableHeader>
              <SortableColumnHeader id="name">Name</SortableColumnHeader>
            </DataTableHeader>
            <DataTableBody />
          </DataTable>
          <output data-testid="sort">{sort ? `${sort.column}:${sort.direction}` : "none"}</output>
        </Provider>
      );
    }
    render(<Table />);
    const button = screen.getByRole("button", { name: "Name" });
    fireEvent.click(button);
    expect(screen.getByTestId("sort").textContent).toBe("name:ascending");
    fireEvent.click(button);
    expect(screen.getByTestId("sort").textContent).toBe("name:descending");
    fireEvent.click(button);
    expect(screen.getByTestId("sort").textContent).toBe("name:ascending");
  });

  it("HeaderSearchButton opens on focus and on keys other than Tab", () => {
    const onOpen = vi.fn();
    render(<HeaderSearchButton onOpen={onOpen} />);
    const field = screen.getByTestId("command-menu-trigger");
    expect(field.getAttribute("placeholder")).toBe("Search anything");
    fireEvent.keyDown(field, { key: "Tab" });
    expect(onOpen).not.toHaveBeenCalled();
    fireEvent.keyDown(field, { key: "a" });
    expect(onOpen).toHaveBeenCalledTimes(1);
    fireEvent.focus(field);
    expect(onOpen).toHaveBeenCalledTimes(2);
  });

  const renderReportButton = (openBugReportModal = vi.fn()) =>
    render(
      <BugReportProvider value={{ isCapturing: false, openBugReportModal, dialog: null }}>
        <FloatingBugReportButton />
      </BugReportProvider>,
    );

  it("FloatingBugReportButton opens the report or hides itself", async () => {
    const openBugReportModal = vi.fn();
    renderReportButton(openBugReportModal);
    fireEvent.click(screen.getByTestId("floating-bug-report-button"));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Bug report" }));
    expect(openBugReportModal).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTestId("floating-bug-report-button"));
    fireEvent.click(await screen.findByRole("menuitem", { name: "Hide button" }));
    await waitFor(() => expect(screen.queryByTestId("floating-bug-report-button")).toBeNull());
  });

  it("FloatingBugReportButton stays the same plain menu button while focused and hovered, so the press that follows opens the menu", async () => {
    renderReportButton();
    const plain = screen.getByTestId("floating-bug-report-button");
    expect([plain.getAttribute("aria-haspopup"), plain.getAttribute("aria-expanded")]).toEqual(["true", "false"]);
    act(() => plain.focus());
    fireEvent.pointerEnter(plain, { pointerType: "mouse" });
    await act(() => import("./bug-report-menu"));
    expect(screen.getByTestId("floating-bug-report-button")).toBe(plain);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.click(plain);
    expect(await screen.findByRole("menuitem", { name: "Bug report" })).toBeTruthy();
  });

  it("FloatingBugReportButton opened from the keyboard focuses the first item, and Escape gives the focus to the menu's trigger", async () => {
    renderReportButton();
    const plain = screen.getByTestId("floating-bug-report-button");
    act(() => plain.focus());
    fireEvent.keyDown(plain, { key: "Enter" });
    fireEvent.keyUp(plain, { key: "Enter" });
    const first = await screen.findByRole("menuitem", { name: "Bug report" });
    await waitFor(() => expect(document.activeElement).toBe(first));
    fireEvent.keyDown(first, { key: "Escape" });
    await waitFor(() => expect(document.activeElement).toBe(screen.getByTestId("floating-bug-report-button")));
    expect(document.activeElement).not.toBe(plain);
  });
});
