import { act, render } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../connections/connections";
import { showMenuBarIconAtom, showMissingIndexNotificationsAtom } from "../foundation/settings";
import { installFakeBridge, type FakeBridge } from "../foundation/testing/fakeBridge";
import { fillShellSlots, resetShellSlots } from "../shell/slots";
import { indexUsageHistoryAtom, recordIndexUsage, removeIndexEntryAtom } from "./indexes/index-history";
import { indexKey, type FirestoreIndex } from "./indexes/index-model";
import { MissingIndexNotifier } from "./notifier";

const emu = makeEmulatorConnection("p", { host: "127.0.0.1", port: 4000 });
const indexOn = (field: string): FirestoreIndex => ({ collectionGroup: "c", queryScope: "COLLECTION", fields: [{ fieldPath: field }, { fieldPath: "z" }] });

let bridge: FakeBridge;
beforeEach(() => {
  localStorage.clear();
  bridge = installFakeBridge();
  bridge.handle("plugin:notification|is_permission_granted", () => true);
  bridge.handle("plugin:notification|notify", () => null);
  // The webview has not decided, so the plug-in is asked.
  vi.stubGlobal("Notification", { permission: "default" });
});
afterEach(() => {
  bridge.uninstall();
  vi.unstubAllGlobals();
  resetShellSlots();
});

function setUp(databaseId = "(default)") {
  const store = createStore();
  store.set(connectionsAtom, [emu]);
  store.set(currentConnectionIdAtom, emu.connectionId);
  store.set(showMissingIndexNotificationsAtom, true);
  fillShellSlots({ useSelectedDatabaseId: () => databaseId });
  const record = { connectionId: emu.connectionId, databaseId, projectRoot: "/r", indexesPath: "i.json", configuredIndexes: [] };
  const pending = (...fields: string[]) => act(() => store.set(indexUsageHistoryAtom, (all) => recordIndexUsage(all, { ...record, missingIndexes: fields.map(indexOn) }, 1)));
  const remove = (field: string) => act(() => store.set(removeIndexEntryAtom, { connectionId: emu.connectionId, databaseId, indexKey: indexKey(indexOn(field)) }));
  render(
    <Provider store={store}>
      <MissingIndexNotifier />
    </Provider>,
  );
  return { store, pending, remove };
}

const sent = () => bridge.callsOf("plugin:notification|notify").map((call) => call.args.options);
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

describe("the missing-index notification", () => {
  it("is sent each time the pending count rises, titled by the count", async () => {
    const { pending, remove } = setUp();
    await pending("a");
    await settle();
    await pending("b", "c");
    await settle();
    await remove("c");
    await pending("c");
    await settle();
    expect(sent()).toEqual([
      { title: "1 missing Firestore index detected", body: "emu:p • Tarnel is still available from the system tray." },
      { title: "3 missing Firestore indexes detected", body: "emu:p • Tarnel is still available from the system tray." },
      { title: "3 missing Firestore indexes detected", body: "emu:p • Tarnel is still available from the system tray." },
    ]);
  });

  it("names another database and the taskbar when the tray icon is off", async () => {
    const { store, pending } = setUp("b");
    act(() => store.set(showMenuBarIconAtom, false));
    await pending("a", "b");
    await settle();
    expect(sent()).toEqual([{ title: "2 missing Firestore indexes detected", body: "emu:p • Database: b • Tarnel is still available from the taskbar." }]);
  });

  it("stays quiet while turned off, and turning it on sends nothing until the count rises again", async () => {
    const { store, pending } = setUp();
    act(() => store.set(showMissingIndexNotificationsAtom, false));
    await pending("a", "b");
    await settle();
    act(() => store.set(showMissingIndexNotificationsAtom, true));
    await settle();
    expect(sent()).toEqual([]);
    await pending("c");
    await settle();
    expect(sent().map((options) => (options as { title: string }).title)).toEqual(["3 missing Firestore indexes detected"]);
  });

  it("sends nothing without the permission", async () => {
    vi.stubGlobal("Notification", { permission: "denied" });
    const { pending } = setUp();
    await pending("a");
    await settle();
    expect(sent()).toEqual([]);
  });
});
