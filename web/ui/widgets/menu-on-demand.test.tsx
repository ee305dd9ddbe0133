import { act, render, screen } from "@testing-library/react";
import type { ComponentType } from "react";
import { describe, expect, it, vi } from "vitest";
import { appLog } from "../../foundation/logging";
import { useModuleOnDemand } from "./menu-on-demand";

type Menu = ComponentType<{ label: string }>;

function Host({ load, wanted }: { load: () => Promise<{ default: Menu }>; wanted: boolean }) {
  const Loaded = useModuleOnDemand(load, wanted);
  return Loaded ? <Loaded label="the menu" /> : <span>the plain trigger</span>;
}

describe("useModuleOnDemand", () => {
  it("keeps the stand-in until the module is in and then draws it, and a later caller has it at once", async () => {
    let arrive!: (module: { default: Menu }) => void;
    const load = vi.fn(() => new Promise<{ default: Menu }>((resolve) => (arrive = resolve)));
    const { rerender } = render(<Host load={load} wanted={false} />);
    expect(load).not.toHaveBeenCalled();

    rerender(<Host load={load} wanted />);
    expect(load).toHaveBeenCalledTimes(1);
    // Nothing suspends meanwhile: the stand-in stays drawn.
    expect(screen.getByText("the plain trigger")).toBeTruthy();
    await act(async () => arrive({ default: ({ label }) => <span>{label}</span> }));
    expect(screen.getByText("the menu")).toBeTruthy();

    render(<Host load={load} wanted />);
    expect(screen.getAllByText("the menu")).toHaveLength(2);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("logs a load that fails and keeps the stand-in", async () => {
    const error = vi.spyOn(appLog, "error").mockImplementation(() => {});
    const failure = new Error("chunk missing");
    render(<Host load={() => Promise.reject(failure)} wanted />);
    await act(async () => {});
    expect(error).toHaveBeenCalledWith("Failed to load a menu:", failure);
    expect(screen.getByText("the plain trigger")).toBeTruthy();
    error.mockRestore();
  });
});
