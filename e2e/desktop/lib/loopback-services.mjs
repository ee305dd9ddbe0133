// One loopback HTTP server standing in for the services the loopback build is
// pointed at (release host, reporting service and its upload addresses,
// analytics ingestion); none of them can run here. Every request is recorded;
// a test installs the answers it needs per method and path.
import { createServer } from "node:http";
import { waitFor } from "./webdriver.mjs";

export async function startLoopbackServices(port) {
  const seen = [];
  const routes = new Map();
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", async () => {
      const path = new URL(req.url, "http://127.0.0.1").pathname;
      const request = { method: req.method, path, url: req.url, headers: req.headers, body: Buffer.concat(chunks) };
      seen.push(request);
      // The page's own requests (the beacon) are cross-origin; the real
      // services allow that, and so does this one.
      res.setHeader("Access-Control-Allow-Origin", req.headers.origin ?? "*");
      res.setHeader("Access-Control-Allow-Credentials", "true");
      if (req.method === "OPTIONS") {
        res.writeHead(204, {
          "Access-Control-Allow-Methods": "GET, POST, PUT, OPTIONS",
          "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] ?? "content-type",
        });
        res.end();
        return;
      }
      const handler = routes.get(`${req.method} ${path}`);
      if (!handler) {
        res.writeHead(404, { "Content-Type": "text/plain" });
        res.end(`nothing at ${req.method} ${path}`);
        return;
      }
      try {
        await handler(request, res);
      } catch (error) {
        if (!res.headersSent) res.writeHead(500, { "Content-Type": "text/plain" });
        res.end(String(error));
      }
    });
  });
  await new Promise((resolve, reject) => {
    server.once("error", (error) =>
      reject(new Error(`cannot listen on 127.0.0.1:${port}, the loopback build's origin (${error.code}); run the build again to move it`)),
    );
    server.listen(port, "127.0.0.1", resolve);
  });
  return {
    origin: `http://127.0.0.1:${port}`,
    seen,
    /** Answers `METHOD path` with `handler(request, res)`; a later call replaces the answer. */
    on(method, path, handler) {
      routes.set(`${method} ${path}`, handler);
    },
    /** Answers with a status, a JSON value or a text, and optional headers. */
    reply(method, path, status, body = "", headers = {}) {
      const text = typeof body === "string" ? body : JSON.stringify(body);
      const type = typeof body === "string" ? "text/plain" : "application/json";
      routes.set(`${method} ${path}`, (_request, res) => {
        res.writeHead(status, { "Content-Type": type, ...headers });
        res.end(text);
      });
    },
    requests(method, path) {
      return seen.filter((r) => r.method === method && r.path === path);
    },
    /** Waits for the `count`-th request to `METHOD path` and answers it. */
    async waitForRequest(method, path, { count = 1, timeoutMs = 15000 } = {}) {
      return waitFor(() => this.requests(method, path)[count - 1], { timeoutMs, what: `request ${count} to ${method} ${path}` });
    },
    forget() {
      seen.length = 0;
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
