import type { FakeBridge } from "./fakeBridge";

// Answers the HTTP client plug-in's commands with Node's own fetch, so that
// requests the page sends "through the host" reach a real server in tests.
export function serveHttpPluginWithNodeFetch(bridge: FakeBridge): void {
  const requests = new Map<number, { url: string; init: RequestInit }>();
  const bodies = new Map<number, Uint8Array | null>();
  let next = 1;
  bridge.handle("plugin:http|fetch", ({ clientConfig }) => {
    const config = clientConfig as { method: string; url: string; headers: [string, string][]; data: string | null };
    const rid = next++;
    const body = config.data ? Buffer.from(config.data, "base64") : undefined;
    requests.set(rid, { url: config.url, init: { method: config.method, headers: config.headers, body } });
    return rid;
  });
  bridge.handle("plugin:http|fetch_send", async ({ rid }) => {
    const request = requests.get(Number(rid))!;
    const response = await fetch(request.url, request.init);
    bodies.set(Number(rid), new Uint8Array(await response.arrayBuffer()));
    const headers: [string, string][] = [];
    response.headers.forEach((value, name) => headers.push([name, value]));
    return { status: response.status, statusText: response.statusText, url: response.url, headers, rid };
  });
  bridge.handle("plugin:http|fetch_read_body", ({ rid }) => {
    const body = bodies.get(Number(rid));
    bodies.set(Number(rid), null);
    return body && body.length ? { data: Buffer.from(body).toString("base64"), done: false } : { data: "", done: true };
  });
  bridge.handle("plugin:http|fetch_cancel_body", () => null);
  bridge.handle("plugin:http|fetch_cancel", () => null);
}
