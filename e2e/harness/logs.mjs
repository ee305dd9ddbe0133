// The logging emulator's stream (a WebSocket that replays its history to each new client).
import WebSocket from "ws";
import { hostForUrl } from "./http.mjs";

/**
 * Connects to a suite's logging stream. Every entry ({level, message, data, timestamp}) lands in
 * `entries`; `waitFor(predicate)` resolves with the first entry, past or future, that matches.
 */
export async function watchLogs(suite, { timeoutMs = 10000 } = {}) {
  const { host, port } = suite.emulators.logging;
  const socket = new WebSocket(`ws://${hostForUrl(host)}:${port}/`);
  const entries = [];
  const waiters = new Set();
  socket.on("message", (raw) => {
    let entry;
    try {
      entry = JSON.parse(raw.toString("utf8"));
    } catch {
      return;
    }
    entries.push(entry);
    for (const waiter of waiters) {
      if (waiter.predicate(entry)) waiter.resolve(entry);
    }
  });
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`The logging stream ws://${host}:${port}/ did not open`)), timeoutMs);
    socket.once("open", () => {
      clearTimeout(timer);
      resolve();
    });
    socket.once("error", (err) => {
      clearTimeout(timer);
      reject(err);
    });
  });
  return {
    entries,
    waitFor(predicate, { timeoutMs: waitMs = 30000, what = "a matching log entry" } = {}) {
      const found = entries.find(predicate);
      if (found) return Promise.resolve(found);
      return new Promise((resolve, reject) => {
        const waiter = {
          predicate,
          resolve: (entry) => {
            clearTimeout(waiter.timer);
            waiters.delete(waiter);
            resolve(entry);
          },
        };
        waiter.timer = setTimeout(() => {
          waiters.delete(waiter);
          const last = entries.slice(-10).map((e) => `  ${e.level}: ${e.message}`).join("\n");
          reject(new Error(`No ${what} on the logging stream after ${waitMs} ms; last entries:\n${last}`));
        }, waitMs);
        waiters.add(waiter);
      });
    },
    close() {
      socket.terminate();
    },
  };
}
