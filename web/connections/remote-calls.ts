import { getCurrentConnection, isEmulatorConnection } from "./connections";
import { invalidateCliAccessToken } from "./cli-accounts";
import { probeEmulator } from "./emulator-config";
import type { FirestoreClientMeta } from "./firestore-clients";
import { fetch as httpClientFetch } from "../foundation/plugins/http";
import { appLog } from "../foundation/logging";

const NETWORK_TYPE_ERROR_WORDS = ["failed to fetch", "network", "load failed", "fetch"];
const NETWORK_ERROR_WORDS = [
  "could not connect",
  "connection refused",
  "econnrefused",
  "network error",
  "failed to fetch",
  "net::err_connection_refused",
  "load failed",
  "socket hang up",
  "etimedout",
  "enotfound",
  "econnreset",
];
const NETWORK_ERROR_CODES = ["econnrefused", "enotfound", "etimedout", "econnreset"];

export function isNetworkError(error: unknown): boolean {
  if (error instanceof TypeError) {
    const message = error.message.toLowerCase();
    if (NETWORK_TYPE_ERROR_WORDS.some((word) => message.includes(word))) return true;
  } else if (error instanceof Error) {
    const message = error.message.toLowerCase();
    if (NETWORK_ERROR_WORDS.some((word) => message.includes(word))) return true;
  }
  if (typeof error === "object" && error !== null) {
    const code = (error as { code?: unknown }).code;
    if (typeof code === "string" && NETWORK_ERROR_CODES.includes(code.toLowerCase())) return true;
  }
  return false;
}

type ConnectionErrorListener = () => void;
const connectionErrorListeners = new Set<ConnectionErrorListener>();

export function onConnectionError(listener: ConnectionErrorListener): () => void {
  connectionErrorListeners.add(listener);
  return () => connectionErrorListeners.delete(listener);
}

export function notifyConnectionError(): void {
  for (const listener of [...connectionErrorListeners]) {
    try {
      listener();
    } catch (error) {
      appLog.error("Error in connection error listener:", error);
    }
  }
}

// Which emulator a request was meant for; a failure reported after the user
// switched elsewhere says nothing about the connection now current.
export function currentRequestKey(): string | null {
  const connection = getCurrentConnection();
  return isEmulatorConnection(connection) ? `${connection.connectionId}:${connection.ui.port}` : null;
}

function currentUiPort(): number | null {
  const connection = getCurrentConnection();
  return isEmulatorConnection(connection) ? connection.ui.port : null;
}

export async function reportRequestFailure(error: unknown, requestKey?: string | null): Promise<void> {
  if (!isNetworkError(error)) return;
  const keyNow = currentRequestKey();
  if (requestKey !== undefined && requestKey !== keyNow) return;
  const port = currentUiPort();
  if (port === null) return;
  let up = false;
  try {
    up = (await probeEmulator(port)).up;
  } catch {
    up = false;
  }
  if (!up && currentRequestKey() === keyNow) notifyConnectionError();
}

function reportingFetch(send: (input: string | URL, init?: RequestInit) => Promise<Response>) {
  return async (input: string | URL, init?: RequestInit): Promise<Response> => {
    const key = currentRequestKey();
    try {
      return await send(input, init);
    } catch (error) {
      void reportRequestFailure(error, key);
      throw error;
    }
  };
}

/** The page's own fetch for emulator REST calls; a network failure checks the emulator. */
export const emulatorFetch = reportingFetch((input, init) => fetch(input, init));

/** The HTTP client plug-in's fetch, with the same failure reporting. */
export const nativeFetch = reportingFetch(httpClientFetch);

/** A Firestore REST call with the client's bearer; a live 401 gets one fresh token and one retry. */
export async function authorizedFetch(meta: FirestoreClientMeta, url: string, init: RequestInit = {}): Promise<Response> {
  const withToken = (token: string): RequestInit => {
    const headers = new Headers(init.headers);
    headers.set("Authorization", `Bearer ${token}`);
    return { ...init, headers };
  };
  if (meta.emulatorBaseUrl !== null) return emulatorFetch(url, withToken(await meta.getAccessToken()));
  const first = await nativeFetch(url, withToken(await meta.getAccessToken()));
  if (first.status !== 401 || !meta.accountEmail) return first;
  invalidateCliAccessToken(meta.accountEmail);
  return nativeFetch(url, withToken(await meta.getAccessToken()));
}

export function isNotFoundError(error: unknown): boolean {
  if (typeof error !== "object" || error === null) return false;
  const { code, httpStatus } = error as { code?: unknown; httpStatus?: unknown };
  return code === "not-found" || code === "firestore/not-found" || httpStatus === 404;
}

export function encodeFirestorePath(path: string): string {
  return path
    .split("/")
    .filter((segment) => segment.length > 0)
    .map(encodeURIComponent)
    .join("/");
}
