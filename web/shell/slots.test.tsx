import { act, render, screen } from "@testing-library/react";
import { Component, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { lazyPage } from "./slots";

class Catch extends Component<{ children: ReactNode }, { error: unknown }> {
  state = { error: undefined as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  render() {
    return this.state.error ? <p>failed: {String((this.state.error as Error).message)}</p> : this.props.children;
  }
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe("lazyPage", () => {
  it("fetches the module once, draws nothing meanwhile and every instance once it is in, without a boundary", async () => {
    const module = deferred<() => ReactNode>();
    const load = vi.fn(() => module.promise);
    const Page = lazyPage(load);
    render(
      <>
        <Page />
        <Page />
        <p>shell</p>
      </>,
    );
    expect(screen.getByText("shell")).toBeTruthy();
    expect(screen.queryAllByText("page")).toHaveLength(0);
    await act(async () => module.resolve(() => <p>page</p>));
    expect(screen.getAllByText("page")).toHaveLength(2);
    expect(load).toHaveBeenCalledTimes(1);
    // A later mount draws the page at once.
    render(<Page />);
    expect(screen.getAllByText("page")).toHaveLength(3);
  });

  it("draws a page fetched before it mounts in the render that mounts it", async () => {
    const load = vi.fn(async () => () => <p>page</p>);
    const Page = lazyPage(load);
    Page.preload();
    await act(async () => {});
    render(<Page />);
    expect(screen.getByText("page")).toBeTruthy();
    Page.preload();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("hands a failed fetch to the nearest error boundary", async () => {
    const module = deferred<() => ReactNode>();
    const Page = lazyPage(() => module.promise);
    vi.spyOn(console, "error").mockImplementation(() => {});
    render(
      <Catch>
        <Page />
      </Catch>,
    );
    await act(async () => module.reject(new Error("chunk gone")));
    expect(screen.getByText("failed: chunk gone")).toBeTruthy();
    vi.restoreAllMocks();
  });
});
