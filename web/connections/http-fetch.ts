import { isDesktopShell } from "../foundation/desktop";
import { invoke } from "../foundation/native";

// The HTTP client plug-in's side of a fetch: the request leaves from the native
// host (no browser origin rules) and only to addresses of the allow-list.

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function readWholeBody(rid: number): Promise<Uint8Array> {
  const chunks: Uint8Array[] = [];
  for (;;) {
    const { data, done } = await invoke<{ data: string; done: boolean }>("plugin:http|fetch_read_body", { rid });
    if (done) break;
    chunks.push(fromBase64(data));
  }
  const total = chunks.reduce((sum, c) => sum + c.length, 0);
  const body = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    body.set(chunk, offset);
    offset += chunk.length;
  }
  return body;
}

const NULL_BODY_STATUSES = new Set([101, 204, 205, 304]);

async function fetchThroughPlugin(input: string | URL, init: RequestInit = {}): Promise<Response> {
  const request = new Request(input, init);
  const body = request.body ? new Uint8Array(await request.arrayBuffer()) : null;
  const rid = await invoke<number>("plugin:http|fetch", {
    clientConfig: {
      method: request.method,
      url: request.url,
      headers: [...request.headers.entries()],
      ...(body && body.length > 0 ? { data: toBase64(body) } : {}),
    },
  });
  const signal = init.signal;
  const onAbort = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
  signal?.addEventListener("abort", onAbort, { once: true });
  try {
    signal?.throwIfAborted();
    const head = await invoke<ResponseHead>("plugin:http|fetch_send", { rid });
    const bytes = await readWholeBody(rid);
    const response = new Response(NULL_BODY_STATUSES.has(head.status) ? null : (bytes as BodyInit), {
      status: head.status,
      statusText: head.statusText,
      headers: head.headers,
    });
    Object.defineProperty(response, "url", { value: head.url });
    return response;
  } finally {
    signal?.removeEventListener("abort", onAbort);
  }
}

/** The plug-in's fetch in the desktop shell; the page's own fetch in a plain browser. */
export function httpClientFetch(input: string | URL, init?: RequestInit): Promise<Response> {
  return isDesktopShell() ? fetchThroughPlugin(input, init) : fetch(input, init);
}
