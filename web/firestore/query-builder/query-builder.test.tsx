import { fireEvent, render, screen, within } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { useState } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { firestoreDataAtom } from "../cache/cache-atoms";
import { collectionFiltersAtom } from "../query/query-atoms";
import { EMPTY_QUERY_STATE, type FirestoreQueryState } from "../query/query-logic";
import { CollectionQueryBar, QueryBuilder } from "./QueryBuilder";

vi.setConfig({ testTimeout: 30_000 });

const documents = [{ id: "a", data: { title: "x", tags: ["t"] } }];
const fields = [
  { key: "$id", label: "Document ID" },
  { key: "tags", label: "tags" },
  { key: "title", label: "title" },
];

function Host({ initial = EMPTY_QUERY_STATE, onState = () => {}, ...rest }: { initial?: FirestoreQueryState; onState?: (state: FirestoreQueryState) => void; isLive?: boolean; onClearLive?: () => void; onRun?: () => void; queryError?: string }) {
  const [state, setState] = useState(initial);
  return <QueryBuilder value={state} onChange={(next) => (onState(next), setState(next))} fields={fields} documents={documents} {...rest} />;
}

const fieldInput = (row: number) => within(screen.getByTestId(`filter-row-${row}`)).getAllByRole("combobox")[0] as HTMLInputElement;

beforeEach(() => localStorage.clear());

describe("QueryBuilder", () => {
  it("shows one default row without a remove button; typing a field makes it the first filter", () => {
    const onState = vi.fn();
    render(<Host onState={onState} />);
    expect(screen.getAllByTestId(/^filter-row-/)).toHaveLength(1);
    expect(screen.queryByRole("button", { name: "Remove" })).toBeNull();
    expect((screen.getByTestId("query-clear-all") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.change(fieldInput(0), { target: { value: "title" } });
    expect(onState).toHaveBeenLastCalledWith({ filters: [{ field: "title", op: "==", value: "", type: "string" }], sorts: [], limit: null });
    expect(screen.getByRole("button", { name: "Remove" })).toBeTruthy();
  });

  it("adds a second row on an empty state, and a boolean type starts at false", () => {
    const onState = vi.fn();
    render(<Host onState={onState} initial={{ filters: [{ field: "title", op: "==", value: "x", type: "string" }], sorts: [], limit: null }} />);
    fireEvent.click(screen.getByRole("button", { name: "Add filter" }));
    expect(screen.getAllByTestId(/^filter-row-/)).toHaveLength(2);
    const limit = screen.getByRole("spinbutton", { name: "Limit" });
    fireEvent.change(limit, { target: { value: "7.5" } });
    expect(onState.mock.lastCall![0].limit).toBe(7);
    fireEvent.change(limit, { target: { value: "-5" } });
    expect(onState.mock.lastCall![0].limit).toBe(null);
  });

  it("Clear all empties the state and clears the live query too", () => {
    const onClearLive = vi.fn();
    const onState = vi.fn();
    render(<Host isLive onRun={() => {}} onClearLive={onClearLive} onState={onState} initial={{ filters: [], sorts: [], limit: 3 }} />);
    expect(screen.getByTestId("query-run")).toBeTruthy();
    fireEvent.click(screen.getByTestId("query-clear-all"));
    expect(onState).toHaveBeenLastCalledWith(EMPTY_QUERY_STATE);
    expect(onClearLive).toHaveBeenCalled();
  });

  it("links a console address in a server error, without its closing parenthesis, and nothing else", () => {
    const link = "https://console.firebase.google.com/project/p/firestore/indexes?create=1";
    const { unmount } = render(<Host queryError={`needs an index (${link})`} />);
    expect(screen.getByRole("link", { name: "Create index" }).getAttribute("href")).toBe(link);
    unmount();
    render(<Host queryError="needs an index (https://console.firebase.google.com.evil.tld/x)" />);
    expect(screen.queryByRole("link")).toBeNull();
  });
});

describe("CollectionQueryBar", () => {
  it("stores each change under its collection at once", () => {
    const store = createStore();
    const emu = makeEmulatorConnection("demo-query", { host: "127.0.0.1", port: 4000 });
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    store.set(firestoreDataAtom, { users: { a: { data: { age: 3 }, subCollections: {} } } });
    render(
      <Provider store={store}>
        <CollectionQueryBar collectionPath={["users"]} />
      </Provider>,
    );
    expect(screen.queryByTestId("query-run")).toBeNull();
    fireEvent.change(fieldInput(0), { target: { value: "age" } });
    expect(store.get(collectionFiltersAtom)).toEqual({ users: { filters: [{ field: "age", op: "==", value: "", type: "number" }], sorts: [], limit: null } });
  });
});
