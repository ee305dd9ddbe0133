import { isDesktopShell } from "../desktop";
import { invoke } from "../native";
import { base64ToBytes, bytesToBase64 } from "./bytes";

// A fetch whose requests leave from the native side, so no browser origin rule
// applies; only addresses of the application's HTTP allow-list are reached.
// It answers like the webview's fetch. Outside the desktop shell it is the
// webview's fetch itself.

interface ResponseHead {
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
  rid: number;
}

interface BodyChunk {
  data: string;
  done: boolean;
}

async function bodyBytes(body: BodyInit | null | undefined): Promise<Uint8Array | null> {
  if (body == null) return null;
  if (typeof body === "string") return new TextEncoder().encode(body);
  if (body instanceof Uint8Array) return body;
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  return new Uint8Array(await new Response(body).arrayBuffer());
}

function abortError(): Error {
  return new DOMException("The operation was aborted.", "AbortError");
}

export async function fetch(input: string | URL | Request, init: RequestInit = {}): Promise<Response> {
  if (!isDesktopShell()) return window.fetch(input, init);
  const request = new Request(input, init);
  const signal = init.signal ?? undefined;
  if (signal?.aborted) throw abortError();

  const headers: [string, string][] = [];
  request.headers.forEach((value, name) => headers.push([name, value]));
  const body = init.body !== undefined ? await bodyBytes(init.body) : request.body ? new Uint8Array(await request.arrayBuffer()) : null;
  const rid = await invoke<number>("plugin:http|fetch", {
    clientConfig: { method: request.method, url: request.url, headers, data: body ? bytesToBase64(body) : null },
  });
  const onAbort = () => void invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
  signal?.addEventListener("abort", onAbort, { once: true });

  let head: ResponseHead;
  try {
    head = await invoke<ResponseHead>("plugin:http|fetch_send", { rid });
  } catch (error) {
    signal?.removeEventListener("abort", onAbort);
    if (signal?.aborted) throw abortError();
    // The webview's fetch reports a failed connection as a TypeError.
    throw new TypeError(error instanceof Error ? error.message : String(error));
  }

  const noBody = request.method === "HEAD" || [101, 103, 204, 205, 304].includes(head.status);
  const stream = noBody
    ? null
    : new ReadableStream<Uint8Array>({
        async pull(controller) {
          try {
            const chunk = await invoke<BodyChunk>("plugin:http|fetch_read_body", { rid });
            if (chunk.done) {
              signal?.removeEventListener("abort", onAbort);
              controller.close();
            } else {
              controller.enqueue(base64ToBytes(chunk.data));
            }
          } catch (error) {
            controller.error(signal?.aborted ? abortError() : error);
          }
        },
        cancel() {
          signal?.removeEventListener("abort", onAbort);
          return invoke("plugin:http|fetch_cancel_body", { rid }).then(() => undefined);
        },
      });
  if (noBody) void invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => undefined);

  const response = new Response(stream, { status: head.status, statusText: head.statusText, headers: head.headers });
  Object.defineProperty(response, "url", { value: head.url });
  return response;
}
