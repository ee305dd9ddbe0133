import { render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { App } from "./App";

describe("App", () => {
  afterEach(() => {
    delete (window as unknown as Record<string, unknown>).__TARNEL__;
  });

  it.each([
    ["a plain browser", false, "Browser"],
    ["the desktop host", true, "Desktop"],
  ])("renders the product name in %s", (_where, desktop, runtime) => {
    if (desktop) (window as unknown as Record<string, unknown>).__TARNEL__ = {};
    const { unmount } = render(<App />);
    expect(screen.getByRole("heading", { name: "Tarnel" })).toBeTruthy();
    expect(screen.getByTestId("runtime").textContent).toBe(runtime);
    unmount();
  });
});
