import { act, render, screen } from "@testing-library/react";
import { createStore, Provider, useAtomValue, useSetAtom } from "jotai";
import { useEffect } from "react";
import { MemoryRouter } from "react-router";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { addDocumentRequestAtom } from "../cache/cache-atoms";
import { AddDocumentRequestHost } from "./AddDocumentRequestHost";

vi.setConfig({ testTimeout: 30_000 });

// A page that takes add-document requests itself, as the data page does.
function TakingPage({ taken }: { taken: string[][] }) {
  const request = useAtomValue(addDocumentRequestAtom);
  const clear = useSetAtom(addDocumentRequestAtom);
  useEffect(() => {
    if (!request) return;
    taken.push(request.path);
    clear(null);
  }, [request, clear, taken]);
  return null;
}

function renderFrame(withPage: boolean) {
  const store = createStore();
  const taken: string[][] = [];
  render(
    <Provider store={store}>
      <MemoryRouter initialEntries={["/firestore/(default)/data/users"]}>
        {withPage && <TakingPage taken={taken} />}
        <AddDocumentRequestHost />
      </MemoryRouter>
    </Provider>,
  );
  act(() => store.set(addDocumentRequestAtom, { path: ["users"] }));
  return { store, taken };
}

describe("add-document requests", () => {
  // The drawer is a chunk of its own; loaded here once, each test only waits for React to take it.
  beforeAll(() => import("./CreateDocumentDrawer"), 60_000);

  it("open the drawer when no page takes them, and are cleared", async () => {
    const { store } = renderFrame(false);
    expect(await screen.findByTestId("create-document-drawer", {}, { timeout: 20_000 })).toBeTruthy();
    expect(store.get(addDocumentRequestAtom)).toBeNull();
  });

  it("are left to a page that takes them: one drawer, not two", async () => {
    const { store, taken } = renderFrame(true);
    await act(async () => new Promise((resolve) => setTimeout(resolve, 50)));
    expect(taken).toEqual([["users"]]);
    expect(screen.queryByTestId("create-document-drawer")).toBeNull();
    expect(store.get(addDocumentRequestAtom)).toBeNull();
  });
});
