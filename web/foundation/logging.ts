import { invoke } from "./native";

// Levels of the native log plug-in; the interface sends only Info, Warn and Error.
export const LogLevel = { Trace: 1, Debug: 2, Info: 3, Warn: 4, Error: 5 } as const;
export type LogLevel = (typeof LogLevel)[keyof typeof LogLevel];

// One frame of a stack in V8 form ("    at fn (file:1:2)", "    at file:1:2")
// or in WebKit form ("fn@file:1:2", "@file:1:2").
const V8_FRAME = /^\s*at (?:(.+?) \()?(.+):(\d+):(\d+)\)?$/;
const WEBKIT_FRAME = /^(.*?)@(.+):(\d+):(\d+)$/;

function stackFrames(stack: string): string[] {
  const frames: string[] = [];
  for (const line of stack.split("\n")) {
    const match = V8_FRAME.exec(line) ?? WEBKIT_FRAME.exec(line);
    if (!match) continue;
    const [, name, file, row, column] = match;
    frames.push(`${name?.trim() || "<anonymous>"}@${file}:${row}:${column}`);
  }
  return frames;
}

/**
 * "function@file:line:column" of the code `skip` frames above the caller of
 * this function; the empty text when the engine gives no usable stack.
 */
export function callerLocation(skip = 0): string {
  const frames = stackFrames(new Error().stack ?? "");
  return frames[skip + 1] ?? "";
}

// Credentials never reach the log: an error text may quote a request's header
// or a token response, so every record is masked on its way out of the page.
const SECRET_PATTERNS: [RegExp, string][] = [
  [/(Bearer\s+)[^\s"',;]+/gi, "$1[redacted]"],
  [/ya29\.[\w.-]+/g, "[redacted]"],
  [/\b1\/\/[\w.-]+/g, "[redacted]"],
  [/(["']?(?:access_token|refresh_token|id_token|accessToken|refreshToken|idToken|password|client_secret)["']?\s*[:=]\s*["']?)[^\s"',;}&]+/gi, "$1[redacted]"],
];

export function redactSecrets(text: string): string {
  return SECRET_PATTERNS.reduce((masked, [pattern, replacement]) => masked.replace(pattern, replacement), text);
}

/** Sends one record, masked, to the application log; a failure is ignored. */
export function sendToNativeLog(level: LogLevel, message: string, location = callerLocation(1)): Promise<void> {
  return invoke("plugin:log|log", { level, message: redactSecrets(message), location }).then(
    () => undefined,
    () => undefined,
  );
}

function isError(value: unknown): value is Error {
  return value instanceof Error;
}

// String() throws for objects without a prototype; a log line must not.
function plainText(value: unknown): string {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

function jsonOr(value: unknown, fallback: () => string): string {
  try {
    const text = JSON.stringify(value, null, 2);
    return text === undefined ? fallback() : text;
  } catch {
    return fallback();
  }
}

export function formatLogArgs(args: unknown[]): string {
  return args
    .map((value) => {
      if (typeof value === "string") return value;
      if (isError(value)) return `${value.name}: ${value.message}${value.stack ? `\n${value.stack}` : ""}`;
      return jsonOr(value, () => plainText(value));
    })
    .join(" ");
}

export function describeError(value: unknown, depth = 0): string {
  const prefix = depth === 0 ? "" : "Cause: ";
  if (isError(value)) {
    const lines = [`${prefix}${value.name}: ${value.message || "(empty message)"}`];
    if (value.stack) lines.push(value.stack);
    if (value.cause !== undefined) lines.push(describeError(value.cause, depth + 1));
    return lines.join("\n");
  }
  if (typeof value === "object" && value !== null) {
    return prefix + jsonOr(value, () => Object.prototype.toString.call(value));
  }
  return prefix + plainText(value);
}

type ConsoleLevel = "info" | "warn" | "error";
const NATIVE_LEVEL: Record<ConsoleLevel, LogLevel> = { info: LogLevel.Info, warn: LogLevel.Warn, error: LogLevel.Error };

function logAt(level: ConsoleLevel) {
  return function log(...args: unknown[]): void {
    console[level](...args);
    const message = formatLogArgs(args);
    const location = callerLocation(1);
    // Sent after the caller has returned; logging never fails the caller.
    queueMicrotask(() => void sendToNativeLog(NATIVE_LEVEL[level], message, location));
  };
}

/** Writes to the webview console and to the application log. */
export const appLog = { info: logAt("info"), warn: logAt("warn"), error: logAt("error") };

export type ReactRootErrorKind = "caught" | "recoverable" | "uncaught";

export function logReactRootError(kind: ReactRootErrorKind, error: unknown, info?: { componentStack?: string | null }) {
  appLog.error(`[React:${kind}] ${describeError(error)}`);
  if (info?.componentStack) appLog.error(`[React:${kind}] component stack:\n${info.componentStack}`);
}

/** Sends the page's unhandled errors and rejections to the application log. */
export function setupGlobalErrorHandlers(target: Window = window): void {
  target.addEventListener("error", (event: ErrorEvent) => {
    const place = event.filename ? ` at ${event.filename}:${event.lineno}:${event.colno}` : "";
    void sendToNativeLog(LogLevel.Error, `Unhandled Error: ${event.message}${place}`);
    const stack = isError(event.error) ? event.error.stack : undefined;
    if (stack) void sendToNativeLog(LogLevel.Error, `Stack: ${stack}`);
  });
  target.addEventListener("unhandledrejection", (event: PromiseRejectionEvent) => {
    const reason: unknown = event.reason;
    void sendToNativeLog(LogLevel.Error, `Unhandled Promise Rejection: ${plainText(reason)}`);
    if (isError(reason) && reason.stack) void sendToNativeLog(LogLevel.Error, `Stack: ${reason.stack}`);
  });
}
