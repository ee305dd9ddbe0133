// A stand-in for the Emulator UI's `GET /api/config` (the real UI cannot start offline: it
// downloads its web files). Like the real one it answers the hub's `/emulators` plus `projectId`,
// and it adds the `ui` entry that the hub would list for a running UI, and the `storage` entry of the
// harness's Storage stand-in (which the hub cannot know: it is not an emulator of firebase-tools). It sends the CORS headers a
// page on another origin needs, so the web interface can probe it as it probes the real UI.
"use strict";
const http = require("node:http");

function corsHeaders(req) {
  const origin = req.headers.origin;
  return {
    "Access-Control-Allow-Origin": origin || "*",
    "Access-Control-Allow-Methods": "GET, OPTIONS",
    "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] || "*",
    "Access-Control-Allow-Private-Network": "true",
    "Access-Control-Max-Age": "600",
    Vary: "Origin",
  };
}

function send(res, status, headers, body) {
  const text = typeof body === "string" ? body : JSON.stringify(body);
  res.writeHead(status, {
    ...headers,
    "Content-Type": typeof body === "string" ? "text/plain; charset=utf-8" : "application/json; charset=utf-8",
    "Cache-Control": "no-store",
  });
  res.end(text);
}

/**
 * @param {{projectId: string, host: string, port: number, hubHost: string, hubPort: number, storage?: {host: string, port: number}}} options
 * @returns {Promise<http.Server>} listening
 */
function startUiConfigServer({ projectId, host, port, hubHost, hubPort, storage }) {
  const entry = (name, at) => ({
    name,
    host: at.host,
    port: at.port,
    listen: [{ address: at.host, family: at.host.includes(":") ? "IPv6" : "IPv4", port: at.port }],
    pid: process.pid,
  });
  const uiEntry = entry("ui", { host, port });
  const extra = storage ? { storage: entry("storage", storage) } : {};
  const server = http.createServer(async (req, res) => {
    const cors = corsHeaders(req);
    const { pathname } = new URL(req.url, "http://stand-in");
    if (req.method === "OPTIONS") {
      res.writeHead(204, cors);
      res.end();
      return;
    }
    if (pathname !== "/api/config") {
      send(res, 404, cors, { error: `Not found: ${pathname}` });
      return;
    }
    if (req.method !== "GET" && req.method !== "HEAD") {
      send(res, 405, { ...cors, Allow: "GET, OPTIONS" }, { error: "Method not allowed" });
      return;
    }
    try {
      const hubHostForUrl = hubHost.includes(":") ? `[${hubHost}]` : hubHost;
      const answer = await fetch(`http://${hubHostForUrl}:${hubPort}/emulators`, { signal: AbortSignal.timeout(2000) });
      if (!answer.ok) throw new Error(`the hub answered ${answer.status}`);
      const emulators = await answer.json();
      send(res, 200, cors, { projectId, experiments: [], ...emulators, ...extra, ui: uiEntry });
    } catch (err) {
      send(res, 503, cors, { error: `Emulator hub not reachable: ${err.message}` });
    }
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen({ host, port, exclusive: true }, () => resolve(server));
  });
}

module.exports = { startUiConfigServer };
