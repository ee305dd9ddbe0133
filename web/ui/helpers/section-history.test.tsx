import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { createMemoryRouter, RouterProvider, useLocation, useNavigate } from "react-router";
import { describe, expect, it, vi } from "vitest";
import { routePrefixMatcher, useSectionHistory } from "./section-history";

describe("useSectionHistory", () => {
  it("moves back and forward inside the section and ignores other sections", async () => {
    let probe: { history: ReturnType<typeof useSectionHistory>; navigate: ReturnType<typeof useNavigate>; path: string } | null = null;
    function Probe() {
      // A fresh matcher every render, as pages write it inline.
      probe = { history: useSectionHistory(routePrefixMatcher("/firestore")), navigate: useNavigate(), path: useLocation().pathname };
      return null;
    }
    const router = createMemoryRouter([{ path: "*", element: <Probe /> }], { initialEntries: ["/firestore/db/data"] });
    renderHook(() => null, { wrapper: ({ children }: { children: ReactNode }) => <>{children}<RouterProvider router={router} /></> });
    const current = () => probe!;
    expect(current().history).toMatchObject({ canGoBack: false, canGoForward: false });

    await act(() => current().navigate("/firestore/db/data/users"));
    await act(() => current().navigate("/auth"));
    await act(() => current().navigate("/firestore/db/data/users/u1"));
    expect(current().history.canGoBack).toBe(true);

    const callback = vi.fn();
    await act(async () => current().history.goBack(callback));
    expect(callback).toHaveBeenCalledTimes(1);
    // One step of the router's history: the /auth entry in between.
    expect(current().path).toBe("/auth");
    expect(current().history).toMatchObject({ canGoBack: true, canGoForward: true });

    await act(async () => current().history.goForward());
    expect(current().path).toBe("/firestore/db/data/users/u1");
    expect(current().history.canGoForward).toBe(false);

    await act(() => current().navigate("/firestore/db/data/orders", { replace: true }));
    await act(async () => current().history.goBack());
    await act(() => current().navigate("/firestore/db/data/new"));
    expect(current().history.canGoForward).toBe(false);
  });
});
