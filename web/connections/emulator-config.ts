// The Emulator UI's `/api/config` answer and the per-service endpoints read from it.

export interface HostAndPort {
  host: string;
  port: number;
}

export interface FirestoreEndpoint extends HostAndPort {
  webSocketHost?: string;
  webSocketPort?: number;
}

export interface EmulatorConfig {
  auth?: HostAndPort;
  firestore?: FirestoreEndpoint;
  functions?: HostAndPort;
  pubsub?: HostAndPort;
  storage?: HostAndPort;
  tasks?: HostAndPort;
  logging?: HostAndPort;
  hub?: HostAndPort;
}

interface RawEndpoint {
  host?: string;
  port?: number;
}

export interface RawEmulatorConfig {
  projectId?: string;
  ui?: RawEndpoint;
  auth?: RawEndpoint;
  functions?: RawEndpoint;
  pubsub?: RawEndpoint;
  storage?: RawEndpoint;
  tasks?: RawEndpoint;
  hub?: RawEndpoint;
  firestore?: RawEndpoint & { webSocketHost?: string; webSocketPort?: number };
  logging?: RawEndpoint & { listen?: { address?: string; port?: number }[] };
  [other: string]: unknown;
}

export type ProbeResult = { up: true; config: RawEmulatorConfig } | { up: false };

export const PROBE_TIMEOUT_MS = 2000;

function endpoint(raw: RawEndpoint | undefined): HostAndPort | undefined {
  if (!raw || typeof raw.host !== "string" || !raw.host || typeof raw.port !== "number" || !raw.port) return undefined;
  return { host: raw.host, port: raw.port };
}

// An emulator that listens on every address is reached under the page's own host name.
function loggingEndpoint(raw: RawEmulatorConfig["logging"], pageHostname: string): HostAndPort | undefined {
  if (!raw) return undefined;
  let result: HostAndPort | undefined =
    raw.host !== undefined && raw.port !== undefined ? { host: raw.host, port: raw.port } : undefined;
  const local = pageHostname === "" || pageHostname === "localhost";
  for (const entry of Array.isArray(raw.listen) ? raw.listen : []) {
    if (entry?.address === "0.0.0.0") {
      result = { host: local ? "127.0.0.1" : pageHostname, port: entry.port as number };
      break;
    }
    if (entry?.address === "::") {
      result = { host: local ? "::1" : pageHostname, port: entry.port as number };
      break;
    }
  }
  return result;
}

function pageHostname(): string {
  return typeof window === "undefined" ? "" : window.location.hostname;
}

export function normalizeEmulatorConfig(raw: RawEmulatorConfig, hostname: string = pageHostname()): EmulatorConfig {
  const config: EmulatorConfig = {};
  const auth = endpoint(raw.auth);
  if (auth) config.auth = auth;
  const firestore = endpoint(raw.firestore);
  if (firestore) {
    const { webSocketHost, webSocketPort } = raw.firestore ?? {};
    config.firestore =
      webSocketHost !== undefined && webSocketPort !== undefined ? { ...firestore, webSocketHost, webSocketPort } : firestore;
  }
  for (const name of ["functions", "pubsub", "storage", "tasks"] as const) {
    const found = endpoint(raw[name]);
    if (found) config[name] = found;
  }
  const logging = loggingEndpoint(raw.logging, hostname);
  if (logging) config.logging = logging;
  const hub = endpoint(raw.hub);
  if (hub) config.hub = hub;
  return config;
}

/** The configuration of the Emulator UI on `uiPort`, or null for any failure. */
export async function fetchEmulatorConfig(
  uiPort: number,
  options: { signal?: AbortSignal; timeoutMs?: number } = {},
): Promise<RawEmulatorConfig | null> {
  const signal = options.signal ?? AbortSignal.timeout(options.timeoutMs ?? PROBE_TIMEOUT_MS);
  try {
    const response = await fetch(`http://localhost:${uiPort}/api/config`, { signal });
    if (!response.ok) return null;
    const body = (await response.json()) as unknown;
    return typeof body === "object" && body !== null && !Array.isArray(body) ? (body as RawEmulatorConfig) : null;
  } catch {
    return null;
  }
}

export async function probeEmulator(uiPort: number, timeoutMs: number = PROBE_TIMEOUT_MS): Promise<ProbeResult> {
  const config = await fetchEmulatorConfig(uiPort, { timeoutMs });
  return config ? { up: true, config } : { up: false };
}
