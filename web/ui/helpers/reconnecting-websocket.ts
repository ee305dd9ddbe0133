import { appLog } from "../../foundation/logging";
// A WebSocket that the emulator streams keep open: it connects at once and
// retries every second while closed, for as long as the owner keeps it.

export const RECONNECT_INTERVAL_MS = 1000;

const CLOSED = 0;
const OPEN = 1;
const CONNECTING = 2;

export class ReconnectingWebSocket {
  state: 0 | 1 | 2 = CLOSED;
  listener: ((message: unknown) => void) | undefined;
  interval: ReturnType<typeof setInterval> | undefined;
  ws: WebSocket | undefined;

  constructor(url: string) {
    this.connect(url);
    this.interval = setInterval(() => this.connect(url), RECONNECT_INTERVAL_MS);
  }

  connect(url: string): void {
    if (this.state !== CLOSED) return;
    let ws: WebSocket;
    try {
      ws = new WebSocket(url);
    } catch (error) {
      appLog.error("Failed to create WebSocket:", error);
      return;
    }
    this.ws = ws;
    this.state = CONNECTING;
    ws.onopen = () => {
      if (this.ws === ws) this.state = OPEN;
    };
    ws.onclose = () => {
      if (this.ws === ws) this.state = CLOSED;
    };
    ws.onmessage = (event: MessageEvent) => {
      if (this.ws !== ws) return;
      let parsed: unknown;
      try {
        parsed = JSON.parse(typeof event.data === "string" ? event.data : String(event.data));
      } catch (error) {
        appLog.error("Error parsing WebSocket message:", error);
        return;
      }
      try {
        this.listener?.(parsed);
      } catch (error) {
        appLog.error("WebSocket message handler failed:", error);
      }
    };
    ws.onerror = (event: Event) => {
      if (this.ws === ws && this.state !== CLOSED) appLog.error("WebSocket connection error:", event);
    };
  }

  cleanup(): void {
    this.listener = undefined;
    if (this.interval !== undefined) clearInterval(this.interval);
    this.interval = undefined;
    const ws = this.ws;
    this.ws = undefined;
    this.state = CLOSED;
    ws?.close();
  }
}
