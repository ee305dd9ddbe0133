import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { makeEmulatorConnection, saveConnection, setCurrentConnectionId } from "../connections/connections";
import { setEmulatorConfig } from "../connections/emulator-config-store";
import { buildFirebaseClients } from "../connections/firebase-clients";
import { loadFirebaseSdk } from "../connections/firebase-sdk";
import { appStore } from "../foundation/storage/appStore";
import { startLoopbackHttpServer, type LoopbackHttpServer } from "../foundation/testing/loopback-http";
import { EMPTY_BODY_TEXT, readBodyText, successOutcome, wrapTaskQueueBody } from "./body-logic";
import type { FunctionTrigger } from "./endpoints";
import { callSelectedFunction, pushToSelectedFunction, triggerSelectedFunction, type FunctionActionContext } from "./function-actions";
import { functionKind, functionKindLabel, functionsFromBackends, resolveFunctionUrl, resolveTaskHandlerUrl } from "./function-kind";
import { filterByName, readFunctionRoute, selectQueueRow, visibleFunctions, visibleQueues } from "./list-logic";
import { fetchedFunctionsAtom, functionsAtom, type QueueItem } from "./state";
import { taskTargetOf } from "./components/QueuesPage";

// The shape the Functions emulator's /backends answers, triggers a function lacks given as null.
const BACKENDS = {
  backends: [
    {
      functionTriggers: [
        { name: "helloHttp", id: "us-central1-helloHttp", region: "us-central1", platform: "gcfv2", httpsTrigger: {}, labels: {}, eventTrigger: null, taskQueueTrigger: null, schedule: null, blockingTrigger: null },
        { name: "greetCallable", id: "us-central1-greetCallable", region: "us-central1", platform: "gcfv2", httpsTrigger: {}, labels: { "deployment-callable": "true" }, eventTrigger: null, schedule: null },
        { name: "processTask", id: "us-central1-processTask", region: "us-central1", platform: "gcfv2", httpsTrigger: {}, taskQueueTrigger: { retryConfig: {} }, schedule: null },
        {
          name: "dailyDigest",
          id: "us-central1-dailyDigest",
          region: "us-central1",
          platform: "gcfv2",
          eventTrigger: { eventType: "pubsub", resource: "" },
          schedule: { schedule: "every day 07:00", timeZone: "Europe/Berlin" },
          httpsTrigger: null,
        },
      ],
    },
    { functionTriggers: [
      {
        name: "onTarnelEvent",
        id: "us-central1-onTarnelEvent",
        region: "us-central1",
        platform: "gcfv2",
        eventTrigger: { eventType: "google.cloud.pubsub.topic.v1.messagePublished", eventFilters: { topic: "projects/p/topics/tarnel-events" } },
        httpsTrigger: null,
        schedule: null,
      },
      { name: "onUserWrite", region: "europe-west1", eventTrigger: { eventType: "google.cloud.firestore.document.v1.written", eventFilterPathPatterns: { document: "users/{id}" } } },
      { name: "legacyCreate", eventTrigger: { eventType: "providers/cloud.firestore/eventTypes/document.create", resource: "projects/p/databases/(default)/documents/orders/{id}" } },
      { name: "beforeCreate", blockingTrigger: { eventType: "providers/cloud.auth/eventTypes/user.beforeCreate" } },
      { name: "onStorage", eventTrigger: { eventType: "google.cloud.storage.object.v1.finalized" } },
      { name: "mystery", httpsTrigger: null, eventTrigger: null },
    ] },
    {},
  ],
};
const FUNCTIONS = functionsFromBackends(BACKENDS);
const byName = (name: string) => FUNCTIONS.find((fn) => fn.name === name)!;
const EMULATOR = { host: "127.0.0.1", port: 5001 };

describe("the kind of a function", () => {
  it("is told from the real /backends shape, null triggers counting as absent", () => {
    expect(FUNCTIONS.map((fn) => [fn.name, functionKind(fn), functionKindLabel(fn)])).toEqual([
      ["beforeCreate", "auth", "Auth (beforeCreate)"],
      ["dailyDigest", "scheduled", "Scheduled"],
      ["greetCallable", "callable", "Callable"],
      ["helloHttp", "http", "HTTPS"],
      ["legacyCreate", "firestore", "Firestore (create)"],
      ["mystery", "unknown", "Unknown"],
      ["onStorage", "event", "Event"],
      ["onTarnelEvent", "pubsub", "Pub/Sub"],
      ["onUserWrite", "firestore", "Firestore (write)"],
      ["processTask", "taskqueue", "Task Queue"],
    ]);
    expect(functionKind({ name: "x", schedule: {}, httpsTrigger: {} })).toBe("scheduled");
    expect(functionKind({ name: "x", httpsTrigger: {}, labels: { "deployment-callable": "false" } })).toBe("http");
    expect(functionKindLabel({ name: "x", eventTrigger: { eventType: "google.cloud.firestore.document.v1.touched" } })).toBe("Firestore");
  });
});

describe("the URL of a function", () => {
  it.each([
    ["helloHttp", "http://127.0.0.1:5001/p/us-central1/helloHttp"],
    ["dailyDigest", "http://127.0.0.1:5001/p/us-central1/dailyDigest-0"],
    ["onTarnelEvent", "http://127.0.0.1:5001/p/us-central1/onTarnelEvent-0"],
    ["onUserWrite", "http://127.0.0.1:5001/p/europe-west1/onUserWrite"],
  ])("%s is called at %s", (name, url) => {
    expect(resolveFunctionUrl(byName(name), EMULATOR, "p")).toBe(url);
  });

  it("keeps a given URL, adds no second -0, and uses the name when the id is not region-prefixed", () => {
    expect(resolveFunctionUrl({ name: "x", httpsTrigger: { url: "http://h/x" } }, EMULATOR, "p")).toBe("http://h/x");
    expect(resolveFunctionUrl({ name: "tick-0", id: "us-central1-tick-0", region: "us-central1", schedule: {} }, EMULATOR, "p")).toBe(
      "http://127.0.0.1:5001/p/us-central1/tick-0",
    );
    expect(resolveFunctionUrl({ name: "tick", id: "tock", region: "us-central1", schedule: {} }, EMULATOR, "p")).toBe(
      "http://127.0.0.1:5001/p/us-central1/tick-0",
    );
    expect(resolveFunctionUrl(byName("helloHttp"), { host: "::1", port: 5001 }, "p")).toBe("http://[::1]:5001/p/us-central1/helloHttp");
    expect(resolveFunctionUrl(byName("helloHttp"), undefined, "p")).toBeNull();
    expect(resolveTaskHandlerUrl(byName("processTask"), EMULATOR, "p")).toBe("http://127.0.0.1:5001/p/us-central1/processTask");
    expect(resolveTaskHandlerUrl({ name: "q", region: "us-central1", taskQueueTrigger: {} }, EMULATOR, "p")).toBeNull();
  });
});

describe("the pages' lists", () => {
  it("filter by version, kind and operation, sort by name or kind label, and apply the page filter", () => {
    const all = { version: "all", kind: "all", operation: "all" } as const;
    const names = (list: FunctionTrigger[]) => list.map((fn) => fn.name);
    expect(names(visibleFunctions(FUNCTIONS, { ...all, kind: "firestore", operation: "write" }, { column: "name", direction: "ascending" }))).toEqual([
      "onUserWrite",
    ]);
    expect(names(visibleFunctions(FUNCTIONS, { ...all, version: "v2" }, { column: "kind", direction: "ascending" })).slice(0, 3)).toEqual([
      "greetCallable",
      "helloHttp",
      "onTarnelEvent",
    ]);
    expect(names(visibleFunctions(FUNCTIONS, all, { column: "kind", direction: "ascending" })).slice(0, 2)).toEqual(["beforeCreate", "greetCallable"]);
    expect(names(filterByName(FUNCTIONS, "-ON"))).toEqual(["beforeCreate", "dailyDigest", "greetCallable", "helloHttp", "legacyCreate", "mystery", "processTask"]);

    const queues: QueueItem[] = [
      { name: "same", type: "taskqueue", location: "us-central1", fullPath: "k", stats: { numberOfTasks: 0, runningTasks: 0, completedLastMin: 0, failedTasks: 0, maxRate: 1, maxConcurrent: 1 } },
      { name: "same", type: "pubsub", fullPath: "projects/p/topics/same" },
    ];
    expect(visibleQueues(queues, "all", { column: "tasks", direction: "ascending" }).map((q) => q.type)).toEqual(["pubsub", "taskqueue"]);
    expect(selectQueueRow(queues, "taskqueue:same")?.type).toBe("taskqueue");
    expect(selectQueueRow(queues, "pubsub:same")?.type).toBe("pubsub");
  });

  it("read the functions route", () => {
    expect(readFunctionRoute("/functions", undefined)).toEqual({ isCallRoute: false, isPushRoute: false, functionName: null });
    expect(readFunctionRoute("/functions/call/a%20b", "a b")).toEqual({ isCallRoute: true, isPushRoute: false, functionName: "a b" });
    expect(readFunctionRoute("/functions/push/onTarnelEvent", "onTarnelEvent")).toEqual({ isCallRoute: true, isPushRoute: true, functionName: "onTarnelEvent" });
    expect(readFunctionRoute("/functions/call/x%2Fy", undefined).functionName).toBe("x/y");
  });
});

describe("request bodies of the dialogs", () => {
  it.each([
    ['{"x":1}', { data: { x: 1 } }],
    ['{"data":5}', { data: 5 }],
    ['{"data":5,"y":1}', { data: { data: 5, y: 1 } }],
    ["", { data: {} }],
    ["not json", { data: "not json" }],
  ])("a task-queue call sends %s as %j", (text, sent) => {
    expect(wrapTaskQueueBody(readBodyText(text))).toEqual(sent);
  });

  it("reads blank text as no body, and shows the whole record for null data", () => {
    expect(readBodyText("  \n")).toBeUndefined();
    expect(readBodyText(EMPTY_BODY_TEXT)).toEqual({});
    expect(successOutcome({ status: 200, data: null }).data).toEqual({ status: 200, data: null });
  });
});

describe("the page's operations", () => {
  const context = (fn: FunctionTrigger | null, config = { functions: EMULATOR }): FunctionActionContext => ({ fn, projectId: "p", config, functionsClient: null });

  it.each([
    ["nothing selected", null, "Function or project not available"],
    ["a Firestore function", byName("onUserWrite"), "Cannot directly call Firestore function. Firestore functions are event-triggered and must be triggered by Firestore events."],
    ["an Auth function", byName("beforeCreate"), "Cannot directly call Auth function. Auth functions are event-triggered and must be triggered by Auth events."],
    ["a Pub/Sub function", byName("onTarnelEvent"), "Pub/Sub functions should be triggered via the Push button, not direct calls."],
    ["a scheduled function", byName("dailyDigest"), "Scheduled functions should be triggered via the Trigger button, not direct calls."],
  ])("refuse to call %s", async (_what, fn, message) => {
    await expect(callSelectedFunction(context(fn), {})).rejects.toThrow(message);
  });

  it("fail with their fixed texts without the emulator they need", async () => {
    await expect(callSelectedFunction(context(byName("helloHttp"), {} as never), {})).rejects.toThrow("Function URL not available");
    await expect(triggerSelectedFunction(context(byName("dailyDigest"), {} as never))).rejects.toThrow("Function URL not available");
    await expect(pushToSelectedFunction(context(byName("onTarnelEvent")), {})).rejects.toThrow("Pub/Sub emulator not configured");
    await expect(pushToSelectedFunction(context(byName("helloHttp")), {})).rejects.toThrow("Cannot push message to http function");
    await expect(pushToSelectedFunction(context({ name: "t", eventTrigger: { eventType: "google.pubsub.topic.publish" } }), {})).rejects.toThrow(
      "Topic name not available for Pub/Sub function",
    );
  });

  describe("a callable", () => {
    let emulator: LoopbackHttpServer;
    beforeAll(async () => {
      emulator = await startLoopbackHttpServer(() => ({ status: 200, body: '{"result":{"greeting":"hi"}}' }));
      await loadFirebaseSdk();
    });
    afterAll(() => emulator.close());

    it("is called in the region it is listed in", async () => {
      const port = Number(new URL(emulator.origin).port);
      const connection = makeEmulatorConnection("demo-regions", { host: "127.0.0.1", port: 4999 });
      const config = { functions: { host: "127.0.0.1", port } };
      const clients = buildFirebaseClients(connection, config);
      const call = (fn: FunctionTrigger) => callSelectedFunction({ fn, projectId: "demo-regions", config, functionsClient: clients.functions }, { name: "a" });
      const callable = { name: "greet", httpsTrigger: {}, labels: { "deployment-callable": "true" } };
      expect(await call({ ...callable, region: "europe-west1" })).toEqual({ status: 200, data: { greeting: "hi" } });
      expect(await call({ ...callable, region: "us-central1" })).toEqual({ status: 200, data: { greeting: "hi" } });
      expect(await call(callable)).toEqual({ status: 200, data: { greeting: "hi" } });
      const received = await emulator.waitForRequests(3);
      expect(received.map((r) => r.path)).toEqual(["/demo-regions/europe-west1/greet", "/demo-regions/us-central1/greet", "/demo-regions/us-central1/greet"]);
      expect(JSON.parse(received[0].body.toString())).toEqual({ data: { name: "a" } });
    });
  });
});

describe("lists tied to their connection", () => {
  it("show only the current connection's functions, and a task never goes to another project's handler", () => {
    const a = makeEmulatorConnection("demo-a", { host: "127.0.0.1", port: 4101 });
    const b = makeEmulatorConnection("demo-b", { host: "127.0.0.1", port: 4102 });
    saveConnection(a);
    saveConnection(b);
    setEmulatorConfig(a.connectionId, { functions: EMULATOR });
    setEmulatorConfig(b.connectionId, { tasks: { host: "127.0.0.1", port: 9499 } });
    setCurrentConnectionId(a.connectionId);
    appStore.set(fetchedFunctionsAtom, { connectionId: a.connectionId, list: FUNCTIONS });
    expect(appStore.get(functionsAtom)).toHaveLength(FUNCTIONS.length);

    setCurrentConnectionId(b.connectionId);
    expect(appStore.get(functionsAtom)).toEqual([]);
    const row: QueueItem = { name: "processTask", type: "taskqueue", location: "us-central1", fullPath: "k" };
    expect(taskTargetOf(row, appStore.get(functionsAtom), { tasks: { host: "127.0.0.1", port: 9499 } }, "demo-b")).toEqual({ handler: null, url: null });

    setCurrentConnectionId(a.connectionId);
    const target = taskTargetOf(row, appStore.get(functionsAtom), { functions: EMULATOR }, "demo-a");
    expect(target.handler?.name).toBe("processTask");
    expect(target.url).toBe("http://127.0.0.1:5001/demo-a/us-central1/processTask");
    expect(taskTargetOf({ ...row, name: "other" }, FUNCTIONS, { functions: EMULATOR }, "demo-a").url).toBe(
      "http://127.0.0.1:5001/demo-a/us-central1/default-handler",
    );
  });
});
