import { render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router";
import { describe, expect, it } from "vitest";
import { makeEmulatorConnection, makeLiveConnection, saveConnection, setCurrentConnectionId } from "../../connections/connections";
import { StorageBrowserPage } from "./StorageBrowserPage";

const NOT_AVAILABLE = "Storage is not available on this connection: it has no Storage emulator.";

function renderAt(path: string) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path="/storage/:bucket/*" element={<StorageBrowserPage />} />
      </Routes>
    </MemoryRouter>,
  );
}

describe("the Storage page without a Storage emulator", () => {
  // Its bucket list would never arrive: the page says so instead of loading forever.
  it.each([
    ["a live connection", () => makeLiveConnection("live-project", "dev@example.com")],
    ["an emulator that runs no Storage", () => makeEmulatorConnection("demo-no-storage", { host: "127.0.0.1", port: 4999 })],
  ])("on %s says that Storage is not available", async (_, make) => {
    const connection = make();
    saveConnection(connection);
    setCurrentConnectionId(connection.connectionId);
    renderAt("/storage/some-bucket/docs");
    expect(await screen.findByText(NOT_AVAILABLE)).toBeTruthy();
  });
});
