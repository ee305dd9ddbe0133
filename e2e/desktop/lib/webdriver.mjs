// A small W3C WebDriver client for WebKitWebDriver, enough to drive the real
// executable: sessions, scripts, elements and screenshots.
import { spawn } from "node:child_process";
import { createServer } from "node:net";

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitFor(check, { timeoutMs = 30000, intervalMs = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const value = await check();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}
export { waitFor };

export class WebDriverError extends Error {}

const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

export class Driver {
  static async start({ env = process.env } = {}) {
    const port = await freePort();
    const child = spawn("WebKitWebDriver", [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    const driver = new Driver(port, child);
    await waitFor(async () => (await fetch(`${driver.base}/status`)).ok, { what: "WebKitWebDriver to listen" }).catch(
      (error) => {
        child.kill();
        throw new Error(`${error.message}\n${output}`);
      },
    );
    return driver;
  }

  constructor(port, child) {
    this.base = `http://127.0.0.1:${port}`;
    this.child = child;
    this.sessionId = null;
  }

  async request(method, path, body) {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: body ? { "content-type": "application/json" } : {},
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await response.json();
    if (!response.ok) throw new WebDriverError(`${method} ${path}: ${json.value?.error}: ${json.value?.message}`);
    return json.value;
  }

  session(method, path, body) {
    return this.request(method, `/session/${this.sessionId}${path}`, body);
  }

  async newSession({ browserName, binary, args = [] }) {
    const value = await this.request("POST", "/session", {
      capabilities: { alwaysMatch: { browserName, "webkitgtk:browserOptions": { binary, args } } },
    });
    this.sessionId = value.sessionId;
    return value;
  }

  execute(script, args = []) {
    return this.session("POST", "/execute/sync", { script, args });
  }

  executeAsync(script, args = []) {
    return this.session("POST", "/execute/async", { script, args });
  }

  /** Clicks the first element matching a CSS selector as a user would (scrolled into view, pointer events). */
  async click(selector) {
    const element = await this.session("POST", "/element", { using: "css selector", value: selector });
    await this.session("POST", `/element/${element[ELEMENT_KEY]}/click`, {});
  }

  /** Types text into the first element matching a CSS selector. */
  async type(selector, text) {
    const element = await this.session("POST", "/element", { using: "css selector", value: selector });
    await this.session("POST", `/element/${element[ELEMENT_KEY]}/value`, { text });
  }

  /** Presses a key with Control held, as a user would. */
  pressWithControl(key) {
    const CONTROL = "\uE009";
    return this.session("POST", "/actions", {
      actions: [
        {
          type: "key",
          id: "keyboard",
          actions: [
            { type: "keyDown", value: CONTROL },
            { type: "keyDown", value: key },
            { type: "keyUp", value: key },
            { type: "keyUp", value: CONTROL },
          ],
        },
      ],
    });
  }

  /** The text of the open alert, or null when none is open. */
  async alertText() {
    try {
      return await this.session("GET", "/alert/text");
    } catch (error) {
      if (error instanceof WebDriverError && error.message.includes("no such alert")) return null;
      throw error;
    }
  }

  acceptAlert() {
    return this.session("POST", "/alert/accept", {});
  }

  title() {
    return this.session("GET", "/title");
  }

  url() {
    return this.session("GET", "/url");
  }

  async screenshot() {
    return Buffer.from(await this.session("GET", "/screenshot"), "base64");
  }

  async stop() {
    if (this.sessionId) {
      await this.session("DELETE", "").catch(() => {});
      this.sessionId = null;
    }
    this.child.kill();
  }
}
