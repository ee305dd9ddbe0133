// The Functions, Pub/Sub and Cloud Tasks emulators' HTTP endpoints: URL
// builders, request bodies, the cURL text the dialogs copy, and the senders.
import type { Functions } from "firebase/functions";
import { loadFirebaseSdk } from "../connections/firebase-sdk";
import { regionalFunctionsClient } from "../connections/firebase-clients";
import { emulatorFetch, nativeFetch, reportRequestFailure, currentRequestKey } from "../connections/remote-calls";
import { httpOrigin } from "../ui/helpers/host-url";

export const DEFAULT_FUNCTIONS_REGION = "us-central1";

/** One function as the Functions emulator's `/backends` lists it; unread fields are kept. */
export interface FunctionTrigger {
  name: string;
  id?: string;
  region?: string;
  platform?: string;
  entryPoint?: string;
  httpsTrigger?: { url?: string } | null;
  labels?: Record<string, string> | null;
  taskQueueTrigger?: Record<string, unknown> | null;
  eventTrigger?: {
    eventType?: string;
    resource?: string;
    eventFilters?: { topic?: string } | null;
    eventFilterPathPatterns?: { document?: string } | null;
  } | null;
  blockingTrigger?: { eventType?: string } | null;
  schedule?: { schedule?: string; timeZone?: string } | null;
  timeoutSeconds?: number;
  availableMemoryMb?: number;
  [other: string]: unknown;
}

export interface QueueStats {
  numberOfTasks: number;
  runningTasks: number;
  completedLastMin: number;
  failedTasks: number;
  maxRate: number;
  maxConcurrent: number;
}

export interface SendResult {
  status: number;
  data: unknown;
}

export function functionUrl(host: string, port: number, projectId: string, region: string, functionName: string): string {
  return `${httpOrigin(host, port)}/${projectId}/${region}/${functionName}`;
}

export function pubsubPublishUrl(host: string, port: number, projectId: string, topicName: string): string {
  return `${httpOrigin(host, port)}/v1/projects/${projectId}/topics/${topicName}:publish`;
}

export function cloudTasksEnqueueUrl(host: string, port: number, projectId: string, location: string, queueName: string): string {
  return `${httpOrigin(host, port)}/projects/${projectId}/locations/${location}/queues/${queueName}/tasks`;
}

export interface QueueKey {
  queueName: string;
  location: string;
}

const FULL_QUEUE_PATH = /projects\/[^/]+\/locations\/([^/]+)\/queues\/([^/]+)$/;
// "us-central1-send-mail": a region whose second group ends in digits, then the queue.
const REGION_THEN_QUEUE = /^([a-z]+-[a-z]+\d+)-(.+)$/s;
const LOOSE_REGION_THEN_QUEUE = /^([a-z]+-[a-z0-9]+)-(.+)$/s;

/** The queue name and location a Cloud Tasks emulator queue key stands for. */
export function parseQueueKey(key: string, projectId: string): QueueKey {
  const full = FULL_QUEUE_PATH.exec(key);
  if (full) return { location: full[1], queueName: full[2] };
  const prefix = `queue:${projectId}-`;
  if (!key.startsWith("queue:") || !key.startsWith(prefix)) return { queueName: key, location: DEFAULT_FUNCTIONS_REGION };
  const rest = key.slice(prefix.length);
  const split = REGION_THEN_QUEUE.exec(rest) ?? LOOSE_REGION_THEN_QUEUE.exec(rest);
  if (split) return { location: split[1], queueName: split[2] };
  return { queueName: rest || key, location: DEFAULT_FUNCTIONS_REGION };
}

/** Standard base64 of the value's compact JSON text in UTF-8. */
export function base64OfJson(value: unknown): string {
  const bytes = new TextEncoder().encode(JSON.stringify(value));
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

/** `undefined` means no data; null is data. */
export function pubsubPublishBody(data?: unknown): { messages: [{ data?: string }] } {
  return { messages: [data === undefined ? {} : { data: base64OfJson(data) }] };
}

export const FALLBACK_TASK_TARGET = "http://127.0.0.1:8080";

export function cloudTaskBody(data?: unknown, targetUrl?: string | null) {
  return {
    task: {
      httpRequest: {
        httpMethod: "POST",
        url: targetUrl || FALLBACK_TASK_TARGET,
        body: base64OfJson({ data: data === undefined ? {} : data }),
        headers: { "Content-Type": "application/json" },
      },
    },
  };
}

export function callableBody(data?: unknown): { data: unknown } {
  return { data: data === undefined ? null : data };
}

// Single quotes keep the shell from reading anything inside; a quote itself
// closes, is escaped, and reopens.
function shellQuote(text: string): string {
  return `'${text.replaceAll("'", "'\\''")}'`;
}

/** A cURL command for a JSON POST; a text body is used unchanged. */
export function buildCurlCommand(url: string, body?: unknown): string {
  const lines = [`curl -X POST ${shellQuote(url)}`, `  -H "Content-Type: application/json"`];
  if (body !== undefined) lines.push(`  -d ${shellQuote(typeof body === "string" ? body : JSON.stringify(body))}`);
  return lines.join(" \\\n");
}

/** Reads an answer; a status outside 200-299 fails with "HTTP <status>: <detail>". */
export async function readSendAnswer(response: Response): Promise<SendResult & { text: string }> {
  const text = await response.text();
  let data: unknown = text;
  try {
    data = JSON.parse(text);
  } catch {
    // Not JSON: the text stands as the data.
  }
  if (response.status < 200 || response.status > 299) {
    const detail = typeof data === "object" && data !== null && "error" in data ? JSON.stringify(data) : text;
    throw new Error(`HTTP ${response.status}: ${detail}`);
  }
  return { status: response.status, data, text };
}

const JSON_HEADERS = { "Content-Type": "application/json" };

/** A JSON POST through the native HTTP client; `undefined` sends no body. */
export async function postJsonNative(url: string, body?: unknown): Promise<SendResult & { text: string }> {
  const response = await nativeFetch(url, {
    method: "POST",
    headers: JSON_HEADERS,
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return readSendAnswer(response);
}

export async function publishPubsubMessage(host: string, port: number, projectId: string, topic: string, data?: unknown): Promise<SendResult> {
  const response = await emulatorFetch(pubsubPublishUrl(host, port, projectId, topic), {
    method: "POST",
    headers: JSON_HEADERS,
    body: JSON.stringify(pubsubPublishBody(data)),
  });
  const { status, data: answer } = await readSendAnswer(response);
  return { status, data: answer };
}

export async function enqueueCloudTask(
  host: string,
  port: number,
  projectId: string,
  location: string,
  queueName: string,
  targetUrl: string | null | undefined,
  data?: unknown,
): Promise<SendResult> {
  const response = await nativeFetch(cloudTasksEnqueueUrl(host, port, projectId, location, queueName), {
    method: "POST",
    headers: JSON_HEADERS,
    body: JSON.stringify(cloudTaskBody(data, targetUrl)),
  });
  const { status, data: answer } = await readSendAnswer(response);
  return { status, data: answer };
}

/**
 * Calls a callable through the SDK in the function's own region: the
 * connection's client addresses the default region only.
 */
export async function callCallableFunction(
  functions: Functions,
  functionName: string,
  data?: unknown,
  region: string = DEFAULT_FUNCTIONS_REGION,
): Promise<unknown> {
  const requestKey = currentRequestKey();
  try {
    const client = region === DEFAULT_FUNCTIONS_REGION ? functions : regionalFunctionsClient(functions, region);
    const { httpsCallable } = (await loadFirebaseSdk()).functions;
    const result = await httpsCallable(client, functionName)(data);
    return result.data;
  } catch (error) {
    void reportRequestFailure(error, requestKey);
    throw error;
  }
}
