import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createStore, Provider } from "jotai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectionsAtom, currentConnectionIdAtom, makeEmulatorConnection } from "../../connections/connections";
import { emulatorConfigByConnectionAtom } from "../../connections/emulator-config-store";
import { installFakeBridge, type FakeBridge } from "../../foundation/testing/fakeBridge";
import { showToast } from "../../ui/widgets/toast";
import { currentRequestsAtom } from "../stream/request-atoms";
import type { FirestoreRequestRecord } from "../stream/request-logic";
import { FirestoreIndexesPanel } from "./FirestoreIndexesPanel";
import { indexUsageHistoryAtom, recordIndexUsage, type IndexUsageRecord } from "./index-history";
import { applyIndexInTurn, NO_EMULATOR_FOLDER } from "./index-file";
import type { FirestoreIndex } from "./index-model";
import { checkIndexUsage, INDEX_USAGE_CHECK_DELAY_MS, IndexUsageWatcher } from "./IndexUsageWatcher";

vi.mock("../../ui/widgets/toast", () => ({ showToast: vi.fn() }));

const ROOT = "/home/dev/app";
const composite: FirestoreIndex = { collectionGroup: "cities", queryScope: "COLLECTION", fields: [{ fieldPath: "state", order: "ASCENDING" }, { fieldPath: "pop", order: "DESCENDING" }] };
const single: FirestoreIndex = { collectionGroup: "tags", queryScope: "COLLECTION_GROUP", fields: [{ fieldPath: "name", order: "ASCENDING" }] };

let bridge: FakeBridge;
let files: Map<string, string>;

// A host whose emulator on `uiPort` runs in ROOT, holding `files`.
function emulatorOn(uiPort: number | null) {
  files = new Map();
  bridge.handle("find_pid_on_port", ({ port }) => (port === uiPort ? 4242 : null));
  bridge.handle("get_process_info", () => ({ cwd: ROOT, exe: "/usr/bin/firebase" }));
  bridge.handle("read_project_file", ({ projectRoot, relativePath }) => {
    const text = projectRoot === ROOT ? files.get(String(relativePath)) : undefined;
    if (text === undefined) throw "Failed to resolve project file: No such file or directory (os error 2)";
    return text;
  });
  bridge.handle("write_project_file", ({ relativePath, content }) => {
    files.set(String(relativePath), String(content));
    return null;
  });
}

beforeEach(() => {
  localStorage.clear();
  bridge = installFakeBridge();
});
afterEach(() => {
  bridge.uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("applying an index", () => {
  it("writes into the file firebase.json names for the database, of the emulator running now", async () => {
    emulatorOn(4000);
    files.set("firebase.json", JSON.stringify({ firestore: [{ database: "(default)", indexes: "a.json" }, { database: "b", indexes: " config/b.json " }] }));
    files.set("config/b.json", '{"indexes":[],"fieldOverrides":[]}');
    await applyIndexInTurn({ uiPort: 4000, databaseId: "b", index: composite });
    expect(files.get("config/b.json")).toBe(
      '{\n  "indexes": [\n    {\n      "collectionGroup": "cities",\n      "queryScope": "COLLECTION",\n      "fields": [\n        {\n          "fieldPath": "state",\n          "order": "ASCENDING"\n        },\n        {\n          "fieldPath": "pop",\n          "order": "DESCENDING"\n        }\n      ]\n    }\n  ],\n  "fieldOverrides": []\n}\n',
    );
    expect(files.has("a.json")).toBe(false);
  });

  it.each([
    ["no emulator on the port", null, '{"indexes":[]}', NO_EMULATOR_FOLDER],
    ["a list member that is no list", 4000, '{"indexes":{"x":1}}', 'The member "indexes" of the indexes file is not a list.'],
    ["a top level that is no object", 4000, "[]", "The indexes file does not hold a JSON object."],
    ["text that is no JSON", 4000, "{", undefined],
  ])("refuses with %s and writes nothing", async (_name, port, content, message) => {
    emulatorOn(port);
    files.set("firebase.json", "{}");
    files.set("firestore.indexes.json", content);
    const failure = applyIndexInTurn({ uiPort: 4000, databaseId: "(default)", index: composite });
    await expect(failure).rejects.toThrow(message);
    expect(files.get("firestore.indexes.json")).toBe(content);
    expect(bridge.callsOf("write_project_file")).toEqual([]);
  });

  it("runs one Apply at a time", async () => {
    emulatorOn(4000);
    files.set("firebase.json", "{}");
    files.set("firestore.indexes.json", "{}");
    let release = () => {};
    const held = new Promise<void>((resolve) => (release = resolve));
    const writes: string[] = [];
    bridge.handle("write_project_file", async ({ content }) => {
      writes.push(String(content));
      if (writes.length === 1) await held;
      files.set("firestore.indexes.json", String(content));
      return null;
    });
    const first = applyIndexInTurn({ uiPort: 4000, databaseId: "(default)", index: composite });
    const second = applyIndexInTurn({ uiPort: 4000, databaseId: "(default)", index: single });
    await waitFor(() => expect(writes).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(writes).toHaveLength(1);
    release();
    await Promise.all([first, second]);
    // The second read the file the first wrote: both indexes are in it.
    const final = JSON.parse(files.get("firestore.indexes.json")!);
    expect(final.indexes).toHaveLength(1);
    expect(final.fieldOverrides[0]).toMatchObject({ collectionGroup: "tags", fieldPath: "name" });
  });
});

const reportOf = (index: FirestoreIndex) => ({ index: { name: `projects/p/databases/(default)/collectionGroups/${index.collectionGroup}/indexes/_`, queryScope: index.queryScope, fields: [...index.fields, { fieldPath: "__name__", order: "ASCENDING" }] } });

describe("checking index usage", () => {
  let uiPort = 5000;
  const answer = (body: unknown, ok = true) => vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(JSON.stringify(body), { status: ok ? 200 : 500 }));
  const check = () => ({ connectionId: "emu:p", projectId: "p", uiPort, firestore: { host: "::1", port: 8080 }, databaseId: "(default)" });
  beforeEach(() => {
    uiPort += 1; // the project folder is looked up once per port and window
    emulatorOn(uiPort);
  });

  it("compares the reports with the index file and asks the emulator at its bracketed IPv6 address", async () => {
    files.set("firebase.json", '{"firestore":{"indexes":"idx.json"}}');
    files.set("idx.json", JSON.stringify({ indexes: [composite] }));
    const fetched = answer({ reports: [reportOf(composite), reportOf(single)] });
    const result = await checkIndexUsage(check());
    expect(fetched.mock.calls[0][0]).toBe("http://[::1]:8080/emulator/v1/projects/p:indexUsage?database=projects%2Fp%2Fdatabases%2F(default)");
    expect(result).toMatchObject({ projectRoot: ROOT, indexesPath: "idx.json", configuredIndexes: [composite], missingIndexes: [single] });
  });

  it.each([
    ["no firebase.json", null, '{"indexes":[]}', { reports: [reportOf(single)] }, true],
    ["no index file", "{}", null, { reports: [reportOf(single)] }, true],
    ["no reports", "{}", "{}", { reports: [] }, true],
    ["an error answer", "{}", "{}", { reports: [reportOf(single)] }, false],
  ])("records nothing with %s", async (_name, firebaseJson, indexFile, body, ok) => {
    if (firebaseJson !== null) files.set("firebase.json", firebaseJson);
    if (indexFile !== null) files.set("firestore.indexes.json", indexFile);
    answer(body, ok);
    expect(await checkIndexUsage(check())).toBeNull();
  });
});

describe("the watcher", () => {
  it("checks once the requests have rested for the delay", async () => {
    vi.useFakeTimers();
    emulatorOn(4100);
    files.set("firebase.json", "{}");
    files.set("firestore.indexes.json", "{}");
    const fetched = vi.spyOn(globalThis, "fetch").mockResolvedValue(new Response(JSON.stringify({ reports: [reportOf(single)] })));
    const emu = makeEmulatorConnection("p", { host: "127.0.0.1", port: 4100 });
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    store.set(emulatorConfigByConnectionAtom, { [emu.connectionId]: { firestore: { host: "127.0.0.1", port: 8080 } } });
    render(
      <Provider store={store}>
        <IndexUsageWatcher />
      </Provider>,
    );
    const arrive = (n: number) => act(() => store.set(currentRequestsAtom, (list) => [...list, { requestId: `r${n}`, time: `2026-12-17T10:00:0${n}Z`, outcome: "allow", rulesContext: {} } as FirestoreRequestRecord]));
    arrive(1);
    await act(() => vi.advanceTimersByTimeAsync(5000));
    arrive(2);
    await act(() => vi.advanceTimersByTimeAsync(INDEX_USAGE_CHECK_DELAY_MS - 1));
    expect(fetched).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fetched).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(Object.keys(store.get(indexUsageHistoryAtom))).toEqual(["emu:p:(default)"]));
  });
});

describe("the indexes panel", () => {
  const emu = makeEmulatorConnection("p", { host: "127.0.0.1", port: 4200 });
  const third: FirestoreIndex = { collectionGroup: "users", queryScope: "COLLECTION", fields: [{ fieldPath: "tags", arrayConfig: "CONTAINS" }, { fieldPath: "age", order: "ASCENDING" }] };

  function renderPanel() {
    const store = createStore();
    store.set(connectionsAtom, [emu]);
    store.set(currentConnectionIdAtom, emu.connectionId);
    const base: IndexUsageRecord = { connectionId: emu.connectionId, databaseId: "(default)", projectRoot: "/stale", indexesPath: "stale.json", configuredIndexes: [], missingIndexes: [] };
    let histories = recordIndexUsage({}, { ...base, missingIndexes: [single] }, 1000);
    histories = recordIndexUsage(histories, { ...base, missingIndexes: [composite, third] }, 2000);
    histories = recordIndexUsage(histories, { ...base, configuredIndexes: [third] }, 3000);
    store.set(indexUsageHistoryAtom, histories);
    render(
      <Provider store={store}>
        <FirestoreIndexesPanel />
      </Provider>,
    );
    return store;
  }
  const rows = () => screen.queryAllByTestId("firestore-index-row").map((row) => `${row.querySelector('[data-testid="firestore-index-collection"]')?.textContent}:${row.dataset.status}`);

  it("orders pending before applied before dismissed, newest first; Dismiss and Remove change the history", async () => {
    const store = renderPanel();
    expect(rows()).toEqual(["cities:pending", "tags:pending", "users:applied"]);
    fireEvent.click(screen.getAllByTestId("firestore-index-dismiss")[0]);
    await waitFor(() => expect(rows()).toEqual(["tags:pending", "users:applied", "cities:dismissed"]));
    for (let left = 3; left > 0; left--) fireEvent.click(screen.getAllByTestId("firestore-index-remove")[0]);
    await screen.findByTestId("firestore-indexes-none");
    expect(store.get(indexUsageHistoryAtom)).toEqual({});
  });

  it("applies into the running emulator's file, and on a failure says why and keeps the status", async () => {
    emulatorOn(4200);
    files.set("firebase.json", "{}");
    files.set("firestore.indexes.json", "{}");
    renderPanel();
    fireEvent.click(screen.getAllByTestId("firestore-index-apply")[0]);
    await waitFor(() => expect(rows()).toEqual(["tags:pending", "cities:applied", "users:applied"]));
    expect(JSON.parse(files.get("firestore.indexes.json")!).indexes).toEqual([composite]);
    expect(bridge.callsOf("write_project_file").map((call) => call.args.projectRoot)).toEqual([ROOT]);

    bridge.handle("write_project_file", () => {
      throw "Only .json files can be written in the project";
    });
    fireEvent.click(screen.getAllByTestId("firestore-index-apply")[0]);
    await waitFor(() =>
      expect(vi.mocked(showToast).mock.calls.map(([request]) => [request.title, request.description, request.color])).toEqual([
        ["Could not update indexes file", "Only .json files can be written in the project", "danger"],
      ]),
    );
    expect(rows()[0]).toBe("tags:pending");
  });

  it("shows an entry's index as JSON when its row is clicked", async () => {
    renderPanel();
    fireEvent.click(screen.getAllByTestId("firestore-index-collection")[0]);
    const viewer = await screen.findByTestId("firestore-index-json");
    await waitFor(() => expect(viewer.textContent).toContain('"collectionGroup": "cities"'));
  });
});
