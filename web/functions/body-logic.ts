// What the dialogs send: the editor's text read as JSON, task-queue wrapping,
// and the outcome shown after a request.

/** No body for blank text; else the JSON value, or the text itself when it is not JSON. */
export function readBodyText(text: string): unknown {
  if (text.trim() === "") return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

/** A task-queue function takes its payload under "data". */
export function wrapTaskQueueBody(body: unknown): { data: unknown } {
  if (body === undefined) return { data: {} };
  if (typeof body === "object" && body !== null && !Array.isArray(body)) {
    const keys = Object.keys(body);
    if (keys.length === 1 && keys[0] === "data") return body as { data: unknown };
  }
  return { data: body };
}

export interface CallOutcome {
  success: boolean;
  status?: number;
  data?: unknown;
  error?: string;
}

export function successOutcome(answer: { status: number; data?: unknown }): CallOutcome {
  return { success: true, status: answer.status, data: answer.data ?? answer };
}

export function failureOutcome(error: unknown): CallOutcome {
  return { success: false, error: error instanceof Error ? error.message : String(error) };
}

export const EMPTY_BODY_TEXT = "{}";
export const TASK_QUEUE_BODY_TEXT = '{"data": {}}';
