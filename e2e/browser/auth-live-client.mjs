// Bundled into a test page: the Auth service of a live connection, with the host's bridge played
// in the page. The command-line tool's configuration names one account; the HTTP client plug-in's
// requests are carried out by the page's own fetch and recorded.
import { createAuthService } from "../../web/auth/auth-service";
import { installFakeBridge } from "../../web/foundation/testing/fakeBridge";

function toBase64(bytes) {
  let text = "";
  for (const byte of bytes) text += String.fromCharCode(byte);
  return btoa(text);
}
const fromBase64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

const sent = [];

function playHttpPlugin(bridge) {
  const pending = new Map();
  let next = 1;
  bridge.handle("plugin:http|fetch", ({ clientConfig }) => {
    const { url, method, headers, data } = clientConfig;
    const rid = next++;
    pending.set(rid, { url, init: { method, headers, body: data ? fromBase64(data) : undefined } });
    return rid;
  });
  bridge.handle("plugin:http|fetch_send", async ({ rid }) => {
    const request = pending.get(rid);
    const response = await fetch(request.url, request.init);
    const authorization = new Headers(request.init.headers).get("authorization");
    sent.push({ url: request.url, authorization, status: response.status });
    request.body = new Uint8Array(await response.arrayBuffer());
    return { status: response.status, statusText: response.statusText, url: response.url, headers: [...response.headers], rid };
  });
  bridge.handle("plugin:http|fetch_read_body", ({ rid }) => {
    const request = pending.get(rid);
    if (request.done || request.body.length === 0) return { data: "", done: true };
    request.done = true;
    return { data: toBase64(request.body), done: false };
  });
  bridge.handle("plugin:http|fetch_cancel_body", () => null);
  bridge.handle("plugin:http|fetch_cancel", () => null);
}

const fake = installFakeBridge();
fake.handle("read_firebase_tools_config", () => JSON.stringify({ user: { email: "dev@example.com" }, tokens: { refresh_token: "refresh-dev" } }));
playHttpPlugin(fake);

window.tarnelAuthLive = {
  service(projectId) {
    return createAuthService({ connectionId: `live:${projectId}`, kind: "live", projectId, accountEmail: "dev@example.com", accessMode: "readwrite" });
  },
  async listAll(projectId, pageSize) {
    sent.length = 0;
    const listing = await this.service(projectId).listAllUsers(pageSize);
    return { uids: listing.users.map((u) => u.localId), truncated: listing.truncated, sent: [...sent] };
  },
  async createAndRead(projectId, input) {
    const service = this.service(projectId);
    await service.createUser(input);
    const user = await service.getUser(input.uid);
    return { disabled: user.disabled, claims: service.parseCustomClaims(user), email: user.email };
  },
};
document.getElementById("status").textContent = "ready";
