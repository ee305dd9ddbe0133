import { isDesktopShell } from "./desktop";

// The object the desktop host injects into its own pages before any script runs.
export interface TarnelBridge {
  label: string;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
  emit(event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    __TARNEL__?: TarnelBridge;
  }
}

export const NOT_IN_DESKTOP_SHELL = "Not running in the desktop shell";

function bridge(): TarnelBridge {
  const found = isDesktopShell() ? window.__TARNEL__ : undefined;
  if (!found) throw new Error(NOT_IN_DESKTOP_SHELL);
  return found;
}

/**
 * The host's refusal of a command: its plain error text, wrapped so that
 * callers get a stack and a message alike. It reads as any Error.
 */
export class NativeRefusal extends Error {}

// Own commands by snake_case name, plug-in commands as "plugin:<plugin>|<command>".
export async function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  const host = bridge();
  try {
    return (await host.invoke(command, args ?? {})) as T;
  } catch (error) {
    if (error instanceof Error) throw error;
    throw new NativeRefusal(typeof error === "string" ? error : String(error));
  }
}

// Outside the desktop shell nothing is ever delivered, so the unlisten is a no-op.
export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  if (!isDesktopShell() || !window.__TARNEL__) return () => {};
  return window.__TARNEL__.listen(event, handler as (payload: unknown) => void);
}

export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return bridge().emitTo(label, event, payload ?? null);
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  return bridge().emit(event, payload ?? null);
}

// A plain browser tab behaves as the main window.
export function currentWindowLabel(): string {
  return isDesktopShell() && window.__TARNEL__ ? window.__TARNEL__.label : "main";
}
