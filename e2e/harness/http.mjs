// Small HTTP helpers shared by the harness, the seed and the tests.

/** Emulator requests carry this: the emulators treat "owner" as an admin token. */
export const OWNER_HEADERS = Object.freeze({ Authorization: "Bearer owner" });

export function hostForUrl(host) {
  return host.includes(":") ? `[${host}]` : host;
}

/** `http://host:port<path>` of one emulator of a suite (or of its endpoints JSON). */
export function emulatorUrl(suite, emulator, path = "") {
  const entry = suite.emulators[emulator];
  if (!entry) throw new Error(`The suite has no ${emulator} emulator`);
  return `http://${hostForUrl(entry.host)}:${entry.port}${path}`;
}

/** The URL of an HTTP (or task-queue, or callable) function of a suite. */
export function functionUrl(suite, name, region = suite.functions?.region ?? "us-central1") {
  return emulatorUrl(suite, "functions", `/${suite.projectId}/${region}/${name}`);
}

export class HttpError extends Error {
  constructor(method, url, status, text) {
    super(`${method} ${url} answered ${status}: ${text.slice(0, 500)}`);
    this.name = "HttpError";
    this.status = status;
    this.text = text;
  }
}

/** Sends JSON (when `body` is given) and answers the parsed JSON (or the text); throws HttpError unless 2xx. */
export async function requestJson(method, url, body, headers = {}, timeoutMs = 15000) {
  const answer = await fetch(url, {
    method,
    headers: { ...(body === undefined ? {} : { "Content-Type": "application/json" }), ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(timeoutMs),
  });
  const text = await answer.text();
  if (!answer.ok) throw new HttpError(method, url, answer.status, text);
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}
