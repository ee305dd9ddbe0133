import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type FakeBridge, installFakeBridge } from "../foundation/testing/fakeBridge";
import { type FsPluginDouble, installFsPluginDouble } from "../foundation/testing/fs-plugin-double";
import { MutationHistoryPage } from "./components/MutationHistoryPage";
import { ALL_FILTERS, filterCounts, lineDiff, viewerMinHeight } from "./history-logic";
import type { JournalEntry } from "./journal-entry";

function entry(id: string, overrides: Partial<JournalEntry> = {}): JournalEntry {
  return {
    connectionKind: "emu",
    projectId: "demo-shop",
    service: "firestore",
    op: "update",
    path: `users/${id}`,
    before: { name: "Ada" },
    after: { name: "Grace" },
    meta: { databaseId: "(default)" },
    id,
    timestamp: "2026-12-15T10:00:00.000Z",
    ...overrides,
  };
}

describe("lineDiff", () => {
  it.each([
    ["equal texts", '{\n  "a": 1\n}', '{\n  "a": 1\n}', "No changes", {}],
    ["two absent texts", null, undefined, "No changes", {}],
    ["only a before", '{\n  "uid": "u1"\n}', null, '- {\n-   "uid": "u1"\n- }', { 1: "danger", 2: "danger", 3: "danger" }],
    ["only an after", null, "x", "+ x", { 1: "success" }],
    ["one line changed", "a\nb\nc", "a\nB\nc", "  a\n- b\n+ B\n  c", { 2: "danger", 3: "success" }],
    ["an empty line added", "a\n", "a\n\n", "  a\n+ ", { 2: "success" }],
  ])("%s", (_name, before, after, text, lineHighlights) => {
    expect(lineDiff(before, after, "No changes")).toEqual({ text, lineHighlights });
  });

  it.each([
    ["", 48],
    ["one", 48],
    ["a\nb\nc", 66],
    [Array(40).fill("x").join("\n"), 320],
  ])("gives the viewer a least height for %j", (text, px) => {
    expect(viewerMinHeight(text)).toBe(px);
  });
});

describe("filter counts", () => {
  const entries = [
    entry("a", { connectionKind: "live", projectId: "prod", service: "firestore" }),
    entry("b", { service: "auth" }),
    entry("c", { projectId: "other" }),
  ];

  it.each([
    ["connection, with the service on auth", { ...ALL_FILTERS, service: "auth" }, "connection", 1, { emu: 1 }],
    ["service, with the connection on emu", { ...ALL_FILTERS, connection: "emu" }, "service", 2, { auth: 1, firestore: 1 }],
    ["project, unfiltered", ALL_FILTERS, "project", 3, { prod: 1, "demo-shop": 1, other: 1 }],
    ["project, with both others set", { ...ALL_FILTERS, connection: "live", service: "auth" }, "project", 0, {}],
  ] as const)("%s counts over the other two filters", (_name, filters, key, all, byValue) => {
    const counts = filterCounts(entries, filters, key);
    expect(counts.all).toBe(all);
    expect(Object.fromEntries(counts.byValue)).toEqual(byValue);
  });
});

describe("the history page", () => {
  const DATA = "/data/app.dunmark.tarnel";
  let bridge: FakeBridge;
  let disk: FsPluginDouble;

  function journal(kind: string, project: string, day: string, entries: JournalEntry[]) {
    disk.writeFile(`${DATA}/mutations/${kind}/${project}/${day}.jsonl`, entries.map((e) => JSON.stringify(e) + "\n").join(""));
  }
  const rowIds = () => screen.queryAllByTestId("mutation-row").map((row) => row.dataset.entryId);
  const openRow = (id: string) => fireEvent.click(within(screen.getAllByTestId("mutation-row").find((r) => r.dataset.entryId === id)!).getByTestId("mutation-path"));

  async function chooseFilter(testId: string, option: string) {
    fireEvent.click(screen.getByTestId(testId));
    fireEvent.click(await screen.findByTestId(`${testId}-option-${option}`));
    await waitFor(() => expect(screen.getByTestId(testId).dataset.filterValue).toBe(option));
  }

  beforeEach(() => {
    bridge = installFakeBridge();
    disk = installFsPluginDouble(bridge, { appData: DATA });
    // jsdom lays nothing out; the table's scroller gets a height so the rows in view render.
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("overflow-auto") ? 600 : 0;
    });
    vi.spyOn(navigator.clipboard ?? (Object.assign(navigator, { clipboard: { writeText: async () => {} } }).clipboard), "writeText");
  });
  afterEach(() => {
    bridge.uninstall();
    vi.restoreAllMocks();
  });

  it("lists every entry newest first, with damaged lines skipped", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    journal("emu", "demo-shop", "2026-12-14", [entry("old", { timestamp: "2026-12-14T08:00:00.000Z" })]);
    disk.writeFile(
      `${DATA}/mutations/live/prod/2026-12-15.jsonl`,
      `${JSON.stringify(entry("new", { connectionKind: "live", projectId: "prod", timestamp: "2026-12-15T09:00:00.000Z" }))}\n{damaged\nnull\n`,
    );
    render(<MutationHistoryPage />);
    await waitFor(() => expect(rowIds()).toEqual(["new", "old"]));
    expect(screen.getByRole("table", { name: "Mutation history" })).toBeTruthy();
  });

  it("opens one row at a time, shows its sections, and keeps it open across filters that bring it back", async () => {
    journal("emu", "demo-shop", "2026-12-15", [
      entry("e1", { timestamp: "2026-12-15T09:00:00.000Z" }),
      entry("e2", { service: "auth", op: "delete", path: "auth/users/u1", before: { uid: "u1" }, after: null, meta: undefined, timestamp: "2026-12-15T08:00:00.000Z" }),
    ]);
    render(<MutationHistoryPage />);
    await waitFor(() => expect(rowIds()).toEqual(["e1", "e2"]));

    openRow("e2");
    const details = await screen.findByTestId("mutation-details");
    expect(details.textContent).toContain("Entry ID: e2");
    expect(screen.getByTestId("mutation-section-diff").dataset.open).toBe("true");
    expect(screen.getByTestId("mutation-section-before").dataset.open).toBeUndefined();
    expect(screen.queryByTestId("mutation-section-after")).toBeNull();

    fireEvent.click(screen.getByTestId("mutation-section-diff-copy"));
    await waitFor(() => expect(navigator.clipboard.writeText).toHaveBeenCalledWith('- {\n-   "uid": "u1"\n- }'));

    openRow("e1");
    expect(screen.getAllByTestId("mutation-details")).toHaveLength(1);
    expect(screen.getByTestId("mutation-details").textContent).toContain("Database: (default)");

    await chooseFilter("mutations-filter-service", "auth");
    expect(rowIds()).toEqual(["e2"]);
    expect(screen.queryByTestId("mutation-details")).toBeNull();
    fireEvent.click(screen.getByTestId("mutations-reset"));
    await waitFor(() => expect(rowIds()).toEqual(["e1", "e2"]));
    expect(screen.getByTestId("mutation-details").textContent).toContain("Entry ID: e1");
    openRow("e1");
    expect(screen.queryByTestId("mutation-details")).toBeNull();
  });

  it.each([
    ["an incomplete entry with its error", entry("x", { meta: { incomplete: true, error: "quota exceeded" } }), "Incomplete — quota exceeded"],
    ["an incomplete entry without an error", entry("x", { meta: { incomplete: true } }), "Incomplete — Mutation stopped early; only successfully applied changes are recorded."],
    ["an entry with no payload", entry("x", { before: {}, after: null }), "No before/after payload recorded for this entry."],
    ["equal states", entry("x", { before: { a: 1 }, after: { a: 1 } }), "No changes"],
  ])("shows %s", async (_name, recorded, text) => {
    journal("emu", "demo-shop", "2026-12-15", [recorded]);
    render(<MutationHistoryPage />);
    await waitFor(() => expect(rowIds()).toEqual(["x"]));
    fireEvent.click(screen.getByTestId("mutation-row-toggle"));
    const details = await screen.findByTestId("mutation-details");
    await waitFor(() => expect(details.textContent).toContain(text));
  });

  it.each([
    ["nothing is recorded", () => {}, "No mutations recorded yet"],
    ["the journal cannot be read", () => disk.failWith("exists", "permission denied"), "Could not load mutation history."],
  ])("says so when %s, and the Refresh reads again", async (_name, arrange, text) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    arrange();
    render(<MutationHistoryPage />);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.queryByTestId("mutations-filter-connection")).toBeNull();
    disk.failWith("exists", "");
    journal("emu", "demo-shop", "2026-12-15", [entry("late")]);
    const reads = bridge.callsOf("plugin:fs|exists").length;
    fireEvent.click(screen.getByTestId("mutations-refresh"));
    await waitFor(() => expect(rowIds()).toEqual(["late"]));
    expect(bridge.callsOf("plugin:fs|exists").length).toBeGreaterThan(reads);
  });

  it("in a plain browser shows the desktop-only text at once and no filter menus, and Refresh reads nothing", async () => {
    bridge.uninstall();
    render(<MutationHistoryPage />);
    expect(screen.getByText("Mutation history is only available in the desktop app.")).toBeTruthy();
    expect(screen.queryByTestId("mutations-filter-connection")).toBeNull();
    await act(async () => fireEvent.click(screen.getByTestId("mutations-refresh")));
    expect(bridge.calls).toHaveLength(0);
  });
});
