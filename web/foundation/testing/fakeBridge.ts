import type { TarnelBridge } from "../native";
import { applyStoreChanges, type StoreChange } from "../storage/nativeStore";

export interface FakeCall {
  command: string;
  args: Record<string, unknown>;
}

type Handler = (args: Record<string, unknown>) => unknown;

/**
 * A stand-in for the object the desktop host injects: records every call,
 * answers the store plug-in from an in-memory file, and lets a test add or
 * override command handlers. `storeFile` is what the last save wrote.
 */
export function installFakeBridge(options: { label?: string; storeFile?: Record<string, unknown> } = {}) {
  const calls: FakeCall[] = [];
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let storeFile: Record<string, unknown> = structuredClone(options.storeFile ?? {});
  let memory: Record<string, unknown> = structuredClone(storeFile);

  handlers.set("plugin:store|load", () => 1);
  handlers.set("plugin:store|get", ({ key }) => {
    const k = String(key);
    return Object.prototype.hasOwnProperty.call(memory, k) ? [structuredClone(memory[k]), true] : [null, false];
  });
  handlers.set("plugin:store|set", ({ key, value, changes }) => {
    memory[String(key)] = changes === undefined ? structuredClone(value) : applyStoreChanges(memory[String(key)], structuredClone(changes) as StoreChange[]);
    return null;
  });
  handlers.set("plugin:store|delete", ({ key }) => {
    const existed = Object.prototype.hasOwnProperty.call(memory, String(key));
    delete memory[String(key)];
    return existed;
  });
  handlers.set("plugin:store|keys", ({ key }) => {
    if (key === undefined) return Object.keys(memory);
    const value = memory[String(key)];
    return value !== null && typeof value === "object" && !Array.isArray(value) ? Object.keys(value) : [];
  });
  handlers.set("plugin:store|save", () => {
    storeFile = structuredClone(memory);
    return null;
  });
  handlers.set("plugin:log|log", () => null);
  handlers.set("set_menu_bar_icon_enabled", () => null);
  handlers.set("set_missing_index_notifications_enabled", () => null);

  const bridge: TarnelBridge = {
    label: options.label ?? "main",
    async invoke(command, args = {}) {
      calls.push({ command, args });
      const handler = handlers.get(command);
      if (!handler) throw `Command ${command} not found`;
      return handler(args);
    },
    listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    async emitTo(_label, event, payload) {
      listeners.get(event)?.forEach((h) => h(payload));
    },
    async emit(event, payload) {
      listeners.get(event)?.forEach((h) => h(payload));
    },
  };
  window.__TARNEL__ = bridge;

  return {
    bridge,
    calls,
    handle(command: string, handler: Handler) {
      handlers.set(command, handler);
    },
    callsOf(command: string) {
      return calls.filter((c) => c.command === command);
    },
    /** The events some listener of the page hears now. */
    listenedEvents() {
      return [...listeners].filter(([, set]) => set.size > 0).map(([event]) => event);
    },
    get storeFile() {
      return storeFile;
    },
    uninstall() {
      delete window.__TARNEL__;
    },
  };
}

export type FakeBridge = ReturnType<typeof installFakeBridge>;
