// The production wiring, as the entry runs it: each built subsystem fills its
// places in the shell, and the events the pages listen for are the ones the
// host's table says cross between the halves.
import { readFileSync } from "node:fs";
import { cleanup, render, screen, waitFor } from "@testing-library/react";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { CROSSING_EVENTS } from "./foundation/events";
import { installFakeBridge, type FakeBridge } from "./foundation/testing/fakeBridge";
import { webPath, webSourceFiles } from "./foundation/testing/source-files";
import { App } from "./shell/App";
import { loadCommandSources } from "./shell/command-menu/environment";
import { resetShellSlots, shellSlots, type ShellSlots } from "./shell/slots";
import { wireSubsystems } from "./wiring";

// Who fills each place today. A place that a later subsystem will fill is
// listed as awaited and must still be empty: when it gets filled, move it up.
const FILLED: Record<string, string> = {
  "pages.settings": "shell",
  useBugReport: "shell",
  useConnectionState: "connections",
  useCommandMenuConnection: "connections",
  projectSwitcher: "connections",
  windowEffects: "connections",
  bugReportEmulator: "connections",
  settingsConnectionSections: "connections",
  useHasAnyConnection: "connections",
  "pages.mutations": "journal",
  appShellChildren: "journal",
  "pages.storageIndexRedirect": "storage",
  useStorageEntryBucket: "storage",
  "pages.functions": "functions",
  "pages.queues": "functions",
  "pages.logs": "functions",
  commandMenuQueueName: "functions",
  "pages.authUsers": "auth",
  authAdminEffects: "auth",
  useSelectedDatabaseId: "firestore",
  "pages.firestoreIndexRedirect": "firestore",
  "pages.firestoreLayout": "firestore",
  "pages.firestoreDatabaseRedirect": "firestore",
  "pages.firestoreData": "firestore",
  "pages.storageBrowser": "storage",
  useFirestoreBadgeCounts: "requests",
  useWindowBadgeCount: "requests",
  useMarkDeniedRequestsSeen: "requests",
  connectedEffects: "requests",
  "pages.firestoreRequests": "requests",
  "pages.firestoreIndexes": "requests",
};
const AWAITED: Record<string, string> = {
};
// Always given by the shell itself.
const OWN = new Set(["trackEvent"]);

type Places = Record<string, unknown>;

function places(slots: ShellSlots): Places {
  const { pages, ...rest } = slots;
  const out: Places = { ...rest };
  for (const page of Object.keys(FILLED).concat(Object.keys(AWAITED)).filter((p) => p.startsWith("pages."))) {
    out[page] = pages[page.slice("pages.".length) as keyof typeof pages];
  }
  return out;
}

function isFilled(before: unknown, after: unknown): boolean {
  if (Array.isArray(after)) return after.length > 0;
  if (after && typeof after === "object" && before && typeof before === "object") {
    return Object.entries(after).some(([key, value]) => value !== (before as Record<string, unknown>)[key]);
  }
  return after !== undefined && after !== before;
}

// What every window asks the host as it starts.
function answerStartUpCalls(bridge: FakeBridge) {
  bridge.handle("plugin:os|platform", () => "linux");
  bridge.handle("plugin:os|arch", () => "x86_64");
  bridge.handle("plugin:autostart|is_enabled", () => false);
  bridge.handle("plugin:window|set_badge_count", () => null);
  bridge.handle("plugin:window|is_fullscreen", () => false);
  bridge.handle("find_firebase_emulator_pids", () => []);
  bridge.handle("plugin:updater|check", () => null);
}

describe("the production wiring", () => {
  let fake: FakeBridge;
  let empty: Places;
  beforeAll(async () => {
    fake = installFakeBridge();
    resetShellSlots();
    empty = places({ ...shellSlots, pages: { ...shellSlots.pages } });
    await wireSubsystems();
  }, 60_000);
  afterAll(() => {
    cleanup();
    fake.uninstall();
    resetShellSlots();
  });

  it("fills every place of the built subsystems and leaves the awaited ones empty", async () => {
    const wired = places(shellSlots);
    const unknown = Object.keys(wired).filter((place) => !(place in FILLED) && !(place in AWAITED) && !OWN.has(place));
    expect(unknown, "places missing from this test's tables").toEqual([]);
    const empties = Object.keys(FILLED).filter((place) => !isFilled(empty[place], wired[place]));
    expect(empties, "places that their subsystem no longer fills").toEqual([]);
    const nowFilled = Object.keys(AWAITED).filter((place) => isFilled(empty[place], wired[place]));
    expect(nowFilled, "awaited places that are filled now: list them as filled").toEqual([]);
    // The command menu's own sources of the features: Storage, Auth and Firestore.
    // They load with the menu.
    expect(await loadCommandSources()).toHaveLength(3);
  });

  // The main window and a workspace window, each rendered as the host loads it.
  async function heardIn(label: string): Promise<string[]> {
    cleanup();
    fake.uninstall();
    fake = installFakeBridge({ label });
    answerStartUpCalls(fake);
    render(<App />);
    expect(await screen.findByTestId("app-root")).toBeTruthy();
    return waitFor(() => {
      const names = fake.listenedEvents();
      expect(names).toContain(CROSSING_EVENTS.trayOpenMutationHistory.name);
      return names;
    });
  }

  it("renders the application, and its listeners hear exactly the table's events", async () => {
    const inMain = await heardIn("main");
    const inWorkspace = await heardIn("workspace-t");
    const close = CROSSING_EVENTS.windowCloseRequested.name;
    // The page of a workspace window forgets its tabs when closed; main's keeps them.
    expect(inWorkspace).toContain(close);
    expect(inMain).not.toContain(close);

    const listened = [...new Set([...inMain, ...inWorkspace])];
    const wired = places(shellSlots);
    const table = Object.values(CROSSING_EVENTS);
    const unknown = listened.filter((name) => !table.some((entry) => entry.name === name));
    expect(unknown, "events heard that config/events.json does not list").toEqual([]);
    for (const entry of table) {
      // Neither window has a connection here.
      if (entry.heardWhile === "connected") {
        expect(listened, `${entry.name} is heard without a connection`).not.toContain(entry.name);
        continue;
      }
      const landed = entry.awaitedBy ? isFilled(empty[entry.awaitedBy], wired[entry.awaitedBy]) : true;
      if (landed) expect(listened, `${entry.name} has no listener`).toContain(entry.name);
      else expect(listened, `${entry.name} is heard now: drop its awaitedBy`).not.toContain(entry.name);
    }
  });

  it("sends the page's own events from the pages, and names no event outside the table", () => {
    const names = /["'`]((?:window|tray|menu|workspace):\/\/[a-z-]+)["'`]/g;
    const sources = webSourceFiles().filter((file) => !/\.test\.tsx?$/.test(file));
    const named = sources.flatMap((file) => [...readFileSync(file, "utf8").matchAll(names)].map((m) => `web/${webPath(file)}: ${m[1]}`));
    expect(named, "event names written out instead of read from the table").toEqual([]);
    const sent = sources.some((file) => /emitTo\([^)]*ADOPT_TAB_EVENT/.test(readFileSync(file, "utf8")));
    expect(CROSSING_EVENTS.workspaceAdoptTab.from).toBe("page");
    expect(sent, "a page sends workspace://adopt-tab").toBe(true);
  });
});
