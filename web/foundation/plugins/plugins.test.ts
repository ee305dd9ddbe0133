import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../testing/fakeBridge";
import { base64ToBytes, bytesToBase64 } from "./bytes";
import { readFile, writeFile } from "./fs";
import { fetch as nativeFetch } from "./http";
import { isPermissionGranted } from "./notification";
import { openUrl } from "./opener";
import { downloadAndInstall, type DownloadEvent } from "./updater";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
  vi.unstubAllGlobals();
});

describe("bytes across the bridge", () => {
  it("round-trip through base64, also past one chunk of conversion", async () => {
    const big = new Uint8Array(100_000).map((_, i) => (i * 7) % 256);
    expect(base64ToBytes(bytesToBase64(big))).toEqual(big);

    fake = installFakeBridge();
    let written = "";
    fake.handle("plugin:fs|write_file", ({ data }) => {
      written = String(data);
      return null;
    });
    fake.handle("plugin:fs|read_file", () => written);
    await writeFile("/data/screenshots/window-1.png", big);
    expect(await readFile("/data/screenshots/window-1.png")).toEqual(big);
  });
});

describe("the native fetch", () => {
  it("sends the request in steps and answers a Response with a streamed body", async () => {
    fake = installFakeBridge();
    const chunks = [btoa("{\"projects\":"), btoa("[]}")];
    fake.handle("plugin:http|fetch", () => 9);
    fake.handle("plugin:http|fetch_send", () => ({
      status: 201,
      statusText: "Created",
      url: "https://firebase.googleapis.com/v1beta1/projects",
      headers: [["content-type", "application/json"]],
      rid: 9,
    }));
    fake.handle("plugin:http|fetch_read_body", () => (chunks.length ? { data: chunks.shift(), done: false } : { data: "", done: true }));

    const response = await nativeFetch("https://firebase.googleapis.com/v1beta1/projects?pageSize=100", {
      method: "POST",
      headers: { Authorization: "Bearer t", "Content-Type": "application/json" },
      body: JSON.stringify({ a: 1 }),
    });
    expect(response.status).toBe(201);
    expect(response.ok).toBe(true);
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(response.url).toBe("https://firebase.googleapis.com/v1beta1/projects");
    expect(await response.json()).toEqual({ projects: [] });

    const config = fake.callsOf("plugin:http|fetch")[0].args.clientConfig as Record<string, unknown>;
    expect(config.method).toBe("POST");
    expect(config.headers).toEqual(expect.arrayContaining([["authorization", "Bearer t"]]));
    expect(atob(String(config.data))).toBe('{"a":1}');
  });

  it("turns a refused or failed request into the errors a fetch gives", async () => {
    fake = installFakeBridge();
    fake.handle("plugin:http|fetch", () => Promise.reject("url not allowed on the configured scope: https://evil.example/"));
    await expect(nativeFetch("https://evil.example/")).rejects.toThrow("url not allowed on the configured scope: https://evil.example/");

    fake.handle("plugin:http|fetch", () => 1);
    fake.handle("plugin:http|fetch_send", () => Promise.reject("error sending request for url (http://localhost:1/): Connection refused"));
    await expect(nativeFetch("http://localhost:1/")).rejects.toBeInstanceOf(TypeError);
  });

  it("is the webview's fetch outside the desktop shell", async () => {
    const browserFetch = vi.fn(async () => new Response("plain"));
    vi.stubGlobal("fetch", browserFetch);
    const response = await nativeFetch("http://localhost:4000/api/config");
    expect(await response.text()).toBe("plain");
    expect(browserFetch).toHaveBeenCalledWith("http://localhost:4000/api/config", {});
  });
});

describe("fallbacks and page-side rules", () => {
  it("opens links as a browser window outside the desktop shell", async () => {
    const open = vi.fn();
    vi.stubGlobal("open", open);
    await openUrl("https://console.firebase.google.com/");
    expect(open).toHaveBeenCalledWith("https://console.firebase.google.com/", "_blank", "noopener,noreferrer");
  });

  it("asks the plug-in only while the webview's own permission is undecided", async () => {
    fake = installFakeBridge();
    fake.handle("plugin:notification|is_permission_granted", () => true);
    vi.stubGlobal("Notification", { permission: "default" });
    expect(await isPermissionGranted()).toBe(true);
    vi.stubGlobal("Notification", { permission: "denied" });
    expect(await isPermissionGranted()).toBe(false);
    expect(fake.callsOf("plugin:notification|is_permission_granted")).toHaveLength(1);
  });

  it("hands the update's progress events to the caller on a channel of its own", async () => {
    fake = installFakeBridge();
    fake.handle("plugin:updater|download_and_install", async ({ onEvent }) => {
      const channel = String(onEvent);
      await fake!.bridge.emitTo("main", channel, { event: "Started", data: { contentLength: 10 } });
      await fake!.bridge.emitTo("main", channel, { event: "Progress", data: { chunkLength: 10 } });
      await fake!.bridge.emitTo("main", channel, { event: "Finished" });
      return null;
    });
    const events: DownloadEvent[] = [];
    await downloadAndInstall({ rid: 3 }, (e) => events.push(e));
    expect(events.map((e) => e.event)).toEqual(["Started", "Progress", "Finished"]);
    expect(fake.callsOf("plugin:updater|download_and_install")[0].args.rid).toBe(3);
  });
});
