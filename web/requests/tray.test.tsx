import { act, render } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../connections/connections";
import { showBadgeForDeniedRequestsAtom, showMenuBarIconAtom } from "../foundation/settings";
import { installFakeBridge, type FakeBridge } from "../foundation/testing/fakeBridge";
import { fillShellSlots, NO_CONNECTION, resetShellSlots } from "../shell/slots";
import { singleTabState } from "../shell/tabs/tab-state";
import { workspaceTabs } from "../shell/tabs/tab-store";
import { currentRequestsAtom } from "./stream/request-atoms";
import { IndexesTrayListener, RequestsTrayListener, TrayCountsEffect, updateTrayFirestoreCounts } from "./tray";

let fake: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  resetShellSlots();
  fake = installFakeBridge();
});
afterEach(() => fake.uninstall());

describe("tray counts", () => {
  it("sends none for zero, the unseen failures as they come and again when the tray icon is switched", async () => {
    fake.handle("update_tray_firestore_counts", () => null);
    const emu = makeEmulatorConnection("demo", { host: "127.0.0.1", port: 4000 });
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    render(
      <Provider store={store}>
        <TrayCountsEffect />
      </Provider>,
    );
    const sent = () => fake.callsOf("update_tray_firestore_counts").map((call) => call.args);
    await act(async () => {});
    expect(sent()).toEqual([{ indexCount: null, requestCount: null }]);
    await act(async () => store.set(currentRequestsAtom, [{ requestId: "a", time: "2026-01-01T00:00:00Z", outcome: "deny", rulesContext: {} }]));
    expect(sent().at(-1)).toEqual({ indexCount: null, requestCount: 1 });
    await act(async () => store.set(showMenuBarIconAtom, false));
    expect(sent()).toHaveLength(3);
    await act(async () => store.set(showBadgeForDeniedRequestsAtom, false));
    expect(sent().at(-1)).toEqual({ indexCount: null, requestCount: null });
  });

  it("writes a refused update to the console at debug level", async () => {
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    fake.handle("update_tray_firestore_counts", () => {
      throw "tray unavailable";
    });
    await updateTrayFirestoreCounts(2, 0);
    expect(fake.callsOf("update_tray_firestore_counts")[0].args).toEqual({ indexCount: 2, requestCount: null });
    expect(debug).toHaveBeenCalledWith("Failed to update tray Firestore counts:", expect.objectContaining({ message: "tray unavailable" }));
    debug.mockRestore();
  });
});

describe("tray items", () => {
  it.each([
    ["tray://open-firestore-requests", "orders", "/firestore/orders/requests"],
    ["tray://open-firestore-indexes", null, "/firestore/(default)/indexes"],
  ])("%s opens its section of the selected database", async (event, databaseId, path) => {
    fillShellSlots({ useConnectionState: () => ({ ...NO_CONNECTION, isProjectConnected: true, hasFirestore: true }), useSelectedDatabaseId: () => databaseId });
    workspaceTabs.updateWorkspaceTabs(() => singleTabState({ id: "first", path: "/settings" }));
    render(
      <>
        <RequestsTrayListener />
        <IndexesTrayListener />
      </>,
    );
    await act(() => fake.bridge.emit(event));
    expect(workspaceTabs.getTab("first")?.path).toBe(path);
  });

  it("does nothing while the connection has no Firestore", async () => {
    fillShellSlots({ useConnectionState: () => ({ ...NO_CONNECTION, isProjectConnected: true }) });
    workspaceTabs.updateWorkspaceTabs(() => singleTabState({ id: "first", path: "/settings" }));
    render(<RequestsTrayListener />);
    await act(() => fake.bridge.emit("tray://open-firestore-requests"));
    expect(workspaceTabs.getTab("first")?.path).toBe("/settings");
  });
});
