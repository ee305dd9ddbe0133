import { RESET } from "jotai/utils";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_VERSION } from "../../foundation/app";
import { localeAtom } from "../../foundation/settings";
import { appStore } from "../../foundation/storage/appStore";
import { installFakeBridge, type FakeBridge } from "../../foundation/testing/fakeBridge";
import { overrideEndpoints } from "../endpoints";
import { startLoopbackHttpServer, type LoopbackHttpServer } from "../../foundation/testing/loopback-http";
import { anonIdAtom, resetAnalyticsClient, trackEvent } from "./analytics";

let server: LoopbackHttpServer;

beforeAll(async () => {
  server = await startLoopbackHttpServer();
});
afterAll(() => server.close());

let bridge: FakeBridge | null = null;

beforeEach(() => {
  server.received.length = 0;
  // A trailing slash on the host is dropped before use.
  overrideEndpoints({ analyticsHost: `${server.origin}/`, analyticsProjectKey: "phc_test" });
  resetAnalyticsClient();
  appStore.set(anonIdAtom, RESET);
  appStore.set(localeAtom, "fr");
  window.history.replaceState(null, "", "/firestore/data/users");
});

afterEach(() => {
  bridge?.uninstall();
  bridge = null;
  overrideEndpoints();
  resetAnalyticsClient();
  vi.restoreAllMocks();
});

async function nextRecord(count = 1) {
  const received = await server.waitForRequests(count);
  const request = received[count - 1]!;
  return { request, record: JSON.parse(request.body.toString("utf8")) as Record<string, unknown> & { properties: Record<string, unknown> } };
}

describe("trackEvent", () => {
  it("posts one record with the default, common and own properties to the capture path", async () => {
    const before = Date.now();
    trackEvent("firestore_document_create", { document_count: 3, is_new_collection: "true", route: "own-route" });
    const { request, record } = await nextRecord();

    expect(request.method).toBe("POST");
    expect(request.path).toBe("/i/v0/e/");
    expect(request.headers["content-type"]).toBe("application/json");
    expect(record).toMatchObject({ api_key: "phc_test", event: "firestore_document_create" });
    expect(Object.keys(record)).toEqual(["api_key", "event", "distinct_id", "properties", "timestamp"]);
    expect(record.properties).toEqual({
      $lib: "tarnel-app",
      app: "tarnel",
      app_version: APP_VERSION,
      app_lang: "fr",
      os_lang: navigator.language,
      // The caller's value replaces the common one.
      route: "own-route",
      document_count: 3,
      is_new_collection: "true",
    });
    expect(record.properties).not.toHaveProperty("platform");
    const stamp = Date.parse(String(record.timestamp));
    expect(record.timestamp).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(stamp).toBeGreaterThanOrEqual(before - 1);
  });

  it.each([
    ["/", ""],
    ["/settings", "settings"],
    ["/firestore/data/users", "firestore"],
  ])("sends the route of %s as %j", async (path, route) => {
    window.history.replaceState(null, "", path);
    trackEvent("app_open");
    expect((await nextRecord()).record.properties.route).toBe(route);
  });

  it("adds the OS plug-in's platform inside the desktop shell", async () => {
    bridge = installFakeBridge();
    bridge.handle("plugin:os|platform", () => "linux");
    trackEvent("command_menu_open");
    trackEvent("app_open");
    const { record } = await nextRecord(2);
    expect(record.properties.platform).toBe("linux");
    // The platform is asked once per window.
    expect(bridge.callsOf("plugin:os|platform")).toHaveLength(1);
  });

  it("a failed platform lookup loses that event with a warning; the next event asks again", async () => {
    bridge = installFakeBridge();
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    bridge.handle("plugin:os|platform", () => Promise.reject("os plug-in unavailable"));
    trackEvent("app_open");
    await vi.waitFor(() => expect(warn).toHaveBeenCalledWith("Analytics tracking failed:", expect.any(Error)));
    bridge.handle("plugin:os|platform", () => "linux");
    trackEvent("auth_user_edit");
    const { record } = await nextRecord(1);
    expect(record).toMatchObject({ event: "auth_user_edit", properties: { platform: "linux" } });
    expect(server.received).toHaveLength(1);
  });

  it("creates the anonymous id once, stores it, and replaces a stored null", async () => {
    localStorage.setItem("tarnel:anonId", "null");
    appStore.set(anonIdAtom, null);
    trackEvent("app_open");
    trackEvent("auth_user_edit");
    const first = (await nextRecord(1)).record;
    const second = (await nextRecord(2)).record;
    expect(first.distinct_id).toMatch(/^[0-9a-f-]{36}$/);
    expect(second.distinct_id).toBe(first.distinct_id);
    expect(JSON.parse(localStorage.getItem("tarnel:anonId")!)).toBe(first.distinct_id);
  });

  it("prefers a beacon when the webview offers one", () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    const beacon = vi.fn<(url: string, data: Blob) => boolean>(() => true);
    Object.defineProperty(navigator, "sendBeacon", { value: beacon, configurable: true });
    try {
      trackEvent("storage_file_delete");
      expect(beacon).toHaveBeenCalledTimes(1);
      const [url, data] = beacon.mock.calls[0]!;
      expect(url).toBe(`${server.origin}/i/v0/e/`);
      expect(data.type).toBe("application/json");
      expect(fetchSpy).not.toHaveBeenCalled();
    } finally {
      delete (navigator as { sendBeacon?: unknown }).sendBeacon;
    }
  });

  it.each([
    ["no project key", { analyticsProjectKey: "" }],
    ["no host", { analyticsHost: "" }],
  ])("sends nothing and reports nothing with %s", async (_name, endpoints) => {
    overrideEndpoints(endpoints);
    resetAnalyticsClient();
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    const warn = vi.spyOn(console, "warn");
    // Outside the desktop shell a capture leaves within the call, so nothing can leave later.
    trackEvent("app_open");
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
    expect(server.received).toHaveLength(0);
    expect(localStorage.getItem("tarnel:anonId")).toBeNull();
  });

  it("never throws: a failed id write loses that event only, with a warning", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota exceeded");
    });
    expect(() => trackEvent("app_open")).not.toThrow();
    expect(warn).toHaveBeenCalledWith("Analytics tracking failed:", expect.any(Error));
    setItem.mockRestore();

    trackEvent("auth_user_delete", { user_count: 2 });
    const { record } = await nextRecord(1);
    expect(record.event).toBe("auth_user_delete");
    // The id made for the lost event stays in memory for the window's later ones.
    expect(record.distinct_id).toBe(appStore.get(anonIdAtom));
    expect(server.received).toHaveLength(1);
  });

  it("ignores an unreachable service", async () => {
    overrideEndpoints({ analyticsHost: "http://127.0.0.1:9" });
    resetAnalyticsClient();
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    const warn = vi.spyOn(console, "warn");
    const error = vi.spyOn(console, "error");
    trackEvent("app_open");
    expect(fetchSpy).toHaveBeenCalledTimes(1);
    await expect(fetchSpy.mock.results[0]!.value).rejects.toThrow();
    // The capture's own handlers of the failure run in the turn after it.
    await new Promise((r) => setTimeout(r, 0));
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });
});
