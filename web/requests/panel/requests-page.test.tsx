import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { hasShownHighErrorCountToastAtom, showBadgeForDeniedRequestsAtom } from "../../foundation/settings";
import { currentRequestsAtom, lastSeenRequestTimeAtom, outcomeFilterAtom, unseenFailedRequestCountAtom } from "../stream/request-atoms";
import type { FirestoreRequestRecord, OutcomeFilter } from "../stream/request-logic";
import { FirestoreRequestsPage, isHighErrorPromptDue } from "./FirestoreRequestsPage";

const emu = makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 });

const RULES = ["rules_version = '2';", "match /p/{id} {", "  allow read: if true || false;", "  allow write: if request.auth != null;", "}"].join("\n");

const rec = (requestId: string, outcome: FirestoreRequestRecord["outcome"], second: number, method: string, extra: Partial<FirestoreRequestRecord> = {}): FirestoreRequestRecord => ({
  requestId,
  time: `2026-12-17T10:00:${String(second).padStart(2, "0")}.000Z`,
  outcome,
  rulesContext: { method, path: `/databases/(default)/documents/p/${requestId}` },
  ...extra,
});

const denied = rec("w1", "deny", 3, "create", {
  rulesContext: {
    method: "create",
    path: "/databases/(default)/documents/p/w1",
    request: {
      mapValue: {
        fields: {
          auth: { nullValue: "NULL_VALUE" },
          resource: { mapValue: { fields: { data: { mapValue: { fields: { n: { intValue: "7" }, s: { stringValue: "x" } } } } } } },
        },
      },
    },
  },
  rules: RULES,
  granularAllowOutcomes: [
    { line: 3, outcome: true },
    { line: 3, outcome: false },
    { line: 4, outcome: false },
  ],
});

function renderPage(records: FirestoreRequestRecord[], outcome: OutcomeFilter = "all") {
  const store = createStore();
  store.set(connectionsAtom, [emu]);
  store.set(currentConnectionIdAtom, emu.connectionId);
  store.set(outcomeFilterAtom, outcome);
  store.set(currentRequestsAtom, records);
  render(
    <Provider store={store}>
      <FirestoreRequestsPage />
    </Provider>,
  );
  return store;
}

const rowIds = () => screen.queryAllByTestId("firestore-request-row").map((row) => row.dataset.requestId);

async function choose(testId: string, option: string) {
  fireEvent.click(screen.getByTestId(testId));
  fireEvent.click(await screen.findByTestId(`${testId}-option-${option}`));
  await waitFor(() => expect(screen.getByTestId(testId).dataset.filterValue).toBe(option));
}

beforeEach(() => {
  localStorage.clear();
  // jsdom lays nothing out; the table's scroller gets a height so the rows in view render.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("overflow-auto") ? 600 : 0;
  });
});
afterEach(() => vi.restoreAllMocks());

describe("the requests page", () => {
  it("lists newest first, filters by outcome and method, resets and clears", async () => {
    const store = renderPage([rec("g1", "allow", 1, "get"), rec("e1", "error", 2, "update"), denied, rec("a1", "admin", 4, "get")]);
    await waitFor(() => expect(rowIds()).toEqual(["a1", "w1", "e1", "g1"]));

    await choose("firestore-requests-outcome", "error");
    expect(rowIds()).toEqual(["w1", "e1"]);
    await choose("firestore-requests-method", "update");
    expect(rowIds()).toEqual(["e1"]);
    await choose("firestore-requests-outcome", "allow");
    expect(screen.getByTestId("firestore-requests-no-match")).toBeTruthy();

    fireEvent.click(screen.getByTestId("firestore-requests-reset"));
    await waitFor(() => expect(rowIds()).toHaveLength(4));
    expect(screen.queryByTestId("firestore-requests-reset")).toBeNull();

    await choose("firestore-requests-method", "get");
    fireEvent.click(screen.getByTestId("firestore-requests-clear"));
    await screen.findByTestId("firestore-requests-none");
    expect(store.get(currentRequestsAtom)).toEqual([]);
    // The method filter stays on and visible with nothing left to choose from, so it can be reset.
    expect(screen.getByTestId("firestore-requests-method").dataset.filterValue).toBe("get");
    expect(screen.getByTestId("firestore-requests-reset")).toBeTruthy();
  });

  it("marks everything seen while it shows, and counts nothing unseen meanwhile", async () => {
    const store = renderPage([denied, rec("e1", "error", 2, "update")]);
    await waitFor(() => expect(store.get(lastSeenRequestTimeAtom)).toBe(denied.time));
    act(() => store.set(currentRequestsAtom, (list) => [...list, rec("e2", "error", 9, "get")]));
    // No moment at 1 before the page marks the new failure.
    expect(store.get(unseenFailedRequestCountAtom)).toBe(0);
    await waitFor(() => expect(store.get(lastSeenRequestTimeAtom)).toBe("2026-12-17T10:00:09.000Z"));
    cleanup();
    expect(store.get(unseenFailedRequestCountAtom)).toBe(0);
    act(() => store.set(currentRequestsAtom, (list) => [...list, rec("e3", "deny", 10, "get")]));
    expect(store.get(unseenFailedRequestCountAtom)).toBe(1);
  });

  it("opens one row's details: plain values of the non-empty sections and the deciding rule lines tinted", async () => {
    renderPage([rec("g1", "allow", 1, "get"), denied]);
    await waitFor(() => expect(rowIds()).toEqual(["w1", "g1"]));
    fireEvent.click(within(screen.getAllByTestId("firestore-request-row")[0]).getByTestId("firestore-request-path"));
    await screen.findByTestId("firestore-request-details");
    expect(screen.queryByTestId("firestore-request-section-request.auth")).toBeNull();
    expect(screen.queryByTestId("firestore-request-section-resource")).toBeNull();
    fireEvent.click(screen.getByTestId("firestore-request-section-request.resource-toggle"));
    const value = await screen.findByTestId("firestore-request-section-request.resource-text");
    await waitFor(() => expect(value.textContent).toContain('"n": 7'));
    expect(value.textContent).toContain('"s": "x"');

    const rules = screen.getByTestId("firestore-request-rules-text");
    await waitFor(() => expect(rules.querySelectorAll(".cm-line-danger")).toHaveLength(1));
    expect(rules.querySelector(".cm-line-danger")?.textContent).toBe("  allow write: if request.auth != null;");
    expect(rules.querySelector(".cm-line-success")?.textContent).toBe("  allow read: if true || false;");

    // One row at a time; the open one closes on a second click.
    fireEvent.click(screen.getAllByTestId("firestore-request-toggle")[1]);
    await waitFor(() => expect(screen.getAllByTestId("firestore-request-details")).toHaveLength(1));
    expect(screen.queryByTestId("firestore-request-rules")).toBeNull();
    fireEvent.click(screen.getAllByTestId("firestore-request-toggle")[1]);
    await waitFor(() => expect(screen.queryByTestId("firestore-request-details")).toBeNull());
  });

  it("offers once to turn the badge off when a full list of failures was unseen", async () => {
    const failures = Array.from({ length: 1000 }, (_, i) => rec(`d${i}`, "deny", 0, "get", { time: new Date(Date.UTC(2026, 11, 17, 10, 0, 0, i)).toISOString() }));
    // Filtered away, so jsdom need not lay out a thousand rows; the count covers the whole list.
    const store = renderPage(failures, "allow");
    const prompt = await screen.findByTestId("high-error-prompt");
    expect(prompt.textContent).toContain("You have over 1000 failed requests.");
    expect(store.get(hasShownHighErrorCountToastAtom)).toBe(true);
    fireEvent.click(screen.getByTestId("high-error-prompt-turn-off"));
    await waitFor(() => expect(screen.queryByTestId("high-error-prompt")).toBeNull());
    expect(store.get(showBadgeForDeniedRequestsAtom)).toBe(false);
  });

  it.each([
    [999, true, false],
    [1000, false, false],
    [1000, true, true],
  ])("stays quiet at %i unseen failures with the badge %s and the prompt shown before %s", (count, badge, shown) => {
    expect(isHighErrorPromptDue(count, badge, shown)).toBe(false);
  });
});
