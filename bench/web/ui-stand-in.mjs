// What the benchmarks that feed the built interface from a stand-in share: an Emulator UI whose
// /api/config names endpoints on its own loopback port, where the benchmark serves the
// emulator's stream, and the way the interface is connected to it.
import http from "node:http";

/**
 * Serves /api/config on a free loopback port; `config(at)` gives its body for the address
 * {host, port} of the server. Answers the server, listening, for a WebSocket server to share.
 */
export async function startUiStandIn(config) {
  const server = http.createServer((req, res) => {
    const cors = { "Access-Control-Allow-Origin": req.headers.origin || "*", "Access-Control-Allow-Headers": "*", "Access-Control-Allow-Private-Network": "true" };
    if (req.method === "OPTIONS") return res.writeHead(204, cors).end();
    if (new URL(req.url, "http://x").pathname !== "/api/config") return res.writeHead(404, cors).end();
    const at = { host: "127.0.0.1", port: server.address().port };
    res.writeHead(200, { ...cors, "Content-Type": "application/json" });
    res.end(JSON.stringify(config(at)));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return server;
}

/** Opens the built interface at `origin` in `page`, adds the stand-in's port and connects to it. */
export async function connectToStandIn(page, origin, port) {
  await page.setViewportSize({ width: 1280, height: 800 });
  await page.goto(`${origin}/`);
  const field = page.locator("#emulator-port");
  await field.waitFor({ timeout: 30000 });
  await field.fill(String(port));
  await page.getByTestId("settings-add-emulator").click();
  await page.getByTestId(`settings-emulator-chip-${port}`).locator("button").first().click();
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
