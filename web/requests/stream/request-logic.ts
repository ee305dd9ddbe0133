// Rules evaluations as the Firestore emulator streams them: which records are
// kept, which the user has seen, and their values as plain JSON.

export const MAX_REQUEST_RECORDS = 1000;

export type RequestOutcome = "allow" | "deny" | "error" | "admin";

export interface RequestRulesContext {
  path?: string;
  method?: string;
  time?: string;
  request?: unknown;
  resource?: unknown;
}

export interface FirestoreRequestRecord {
  requestId: string;
  time: string;
  outcome: RequestOutcome;
  rulesContext: RequestRulesContext;
  rules?: string;
  granularAllowOutcomes?: { line: number; outcome: boolean }[];
}

export type OutcomeFilter = "all" | "allow" | "error";

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

const OUTCOMES = new Set<string>(["allow", "deny", "error", "admin"]);

/** Whether a stream message is one evaluation this page can show. */
export function isRequestRecord(value: unknown): value is FirestoreRequestRecord {
  return (
    isRecord(value) &&
    typeof value.requestId === "string" &&
    typeof value.time === "string" &&
    typeof value.outcome === "string" &&
    OUTCOMES.has(value.outcome) &&
    isRecord(value.rulesContext)
  );
}

function duplicateKey(record: FirestoreRequestRecord): string {
  const { time, method, path } = record.rulesContext;
  return `${time ?? record.time ?? ""}::${method ?? ""}::${path ?? ""}`;
}

/** A member of the request: of its map value's fields, else of the object itself. */
export function requestMember(request: unknown, name: "auth" | "resource"): unknown {
  if (!isRecord(request)) return undefined;
  const mapValue = request.mapValue;
  if (isRecord(mapValue) && isRecord(mapValue.fields) && name in mapValue.fields) return mapValue.fields[name];
  return request[name];
}

function isUndefinedMarker(value: unknown): boolean {
  return isRecord(value) && "undefined" in value;
}

function hasResourcePayload(record: FirestoreRequestRecord): boolean {
  const resource = requestMember(record.rulesContext.request, "resource");
  return resource !== undefined && !isUndefinedMarker(resource);
}

/**
 * Drops the bare error echo the emulator sends for an evaluation that also
 * arrived in full, and keeps the newest MAX_REQUEST_RECORDS.
 */
export function normalizeRequestList(records: readonly FirestoreRequestRecord[]): FirestoreRequestRecord[] {
  const withPayload = new Set<string>();
  const notOnlyErrors = new Set<string>();
  for (const record of records) {
    const key = duplicateKey(record);
    if (hasResourcePayload(record)) withPayload.add(key);
    if (record.outcome !== "error") notOnlyErrors.add(key);
  }
  const kept = records.filter((record) => {
    if (record.outcome !== "error" || hasResourcePayload(record)) return true;
    const key = duplicateKey(record);
    return !withPayload.has(key) && !notOnlyErrors.has(key);
  });
  return kept.length > MAX_REQUEST_RECORDS ? kept.slice(kept.length - MAX_REQUEST_RECORDS) : kept;
}

/** The list after one stream message; a message of another shape changes nothing. */
export function applyStreamMessage(list: readonly FirestoreRequestRecord[], message: unknown): FirestoreRequestRecord[] | null {
  return applyStreamMessages(list, [message], () => {}) ?? null;
}

/**
 * The list after several stream messages in order, normalised once: a list
 * message replaces what came before it, a record is appended, a message of
 * another shape is handed to `ignored`. Null when none of them changed anything.
 */
export function applyStreamMessages(
  list: readonly FirestoreRequestRecord[],
  messages: readonly unknown[],
  ignored: (message: unknown) => void,
): FirestoreRequestRecord[] | null {
  let next: FirestoreRequestRecord[] | null = null;
  for (const message of messages) {
    if (Array.isArray(message)) next = message.filter(isRequestRecord);
    else if (isRequestRecord(message)) (next ??= [...list]).push(message);
    else ignored(message);
  }
  return next === null ? null : normalizeRequestList(next);
}

// ISO 8601 with any number of fraction digits: the emulator mixes 3 and 6, and
// Clear stores the local clock's 3.
const ISO_INSTANT = /^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}(?::\d{2})?)(?:\.(\d+))?(Z|[+-]\d{2}:?\d{2})?$/i;

function parseInstant(time: string): bigint | null {
  const match = ISO_INSTANT.exec(time.trim());
  if (!match) return null;
  const [, base, fraction = "", zone = "Z"] = match;
  const millis = Date.parse(`${base}${zone}`);
  if (Number.isNaN(millis)) return null;
  return BigInt(millis) * 1_000_000n + BigInt((fraction + "000000000").slice(0, 9));
}

// Every record's time is compared again on each arrival (ordering, seen, counts):
// parsed once, kept for a while.
const INSTANT_CACHE_LIMIT = 4096;
const instants = new Map<string, bigint | null>();

/** Nanoseconds since the epoch, or null for a text that is no instant. */
export function instantOf(time: string): bigint | null {
  const known = instants.get(time);
  if (known !== undefined || instants.has(time)) return known ?? null;
  const parsed = parseInstant(time);
  if (instants.size >= INSTANT_CACHE_LIMIT) instants.clear();
  instants.set(time, parsed);
  return parsed;
}

/** Negative, zero or positive as `a` is earlier, the same or later; texts that are no instants compare as texts. */
export function compareTimes(a: string, b: string): number {
  const x = instantOf(a);
  const y = instantOf(b);
  if (x !== null && y !== null) return x < y ? -1 : x > y ? 1 : 0;
  return a < b ? -1 : a > b ? 1 : 0;
}

export function isSeen(time: string, lastSeen: string | null | undefined): boolean {
  return lastSeen != null && compareTimes(time, lastSeen) <= 0;
}

/** The last-seen time after the user saw `ids`; the newest of their times and the current one. */
export function lastSeenAfter(list: readonly FirestoreRequestRecord[], ids: readonly string[], current: string | null): string | null {
  const wanted = new Set(ids);
  let result = current;
  for (const record of list) {
    if (!wanted.has(record.requestId)) continue;
    if (result === null || compareTimes(record.time, result) > 0) result = record.time;
  }
  return result;
}

const isFailure = (record: FirestoreRequestRecord) => record.outcome === "deny" || record.outcome === "error";

export function unseenFailedCount(list: readonly FirestoreRequestRecord[], lastSeen: string | null): number {
  let count = 0;
  for (const record of list) if (isFailure(record) && !isSeen(record.time, lastSeen)) count += 1;
  return count;
}

/** The records after the outcome and method filters, newest first; equal times keep their order. */
export function filterRequests(list: readonly FirestoreRequestRecord[], outcome: OutcomeFilter, method: string): FirestoreRequestRecord[] {
  const kept = list.filter((record) => {
    if (outcome === "allow" && record.outcome !== "allow" && record.outcome !== "admin") return false;
    if (outcome === "error" && !isFailure(record)) return false;
    return method === "all" || record.rulesContext.method === method;
  });
  return kept
    .map((record, position) => ({ record, position }))
    .sort((a, b) => compareTimes(b.record.time, a.record.time) || a.position - b.position)
    .map(({ record }) => record);
}

/** The distinct methods of the records, sorted. */
export function requestMethods(list: readonly FirestoreRequestRecord[]): string[] {
  const methods = new Set<string>();
  for (const record of list) if (record.rulesContext.method) methods.add(record.rulesContext.method);
  return [...methods].sort();
}

/** A value of the stream as plain JSON; the emulator's own `intValue` reads like `integerValue`. */
export function fromFirestoreRestValue(value: unknown): unknown {
  if (!isRecord(value)) return Array.isArray(value) ? value.map(fromFirestoreRestValue) : value;
  if ("stringValue" in value) return value.stringValue;
  for (const member of ["integerValue", "intValue", "doubleValue"]) {
    if (member in value) return Number(value[member]);
  }
  if ("booleanValue" in value) return value.booleanValue;
  if ("boolValue" in value) return value.boolValue;
  if ("timestampValue" in value) return value.timestampValue;
  // The emulator writes a null as {"nullValue": null}, the REST wire as "NULL_VALUE": both are null.
  if ("nullValue" in value) return null;
  // The wire leaves out an empty map's fields and an empty list's values.
  if (isRecord(value.mapValue)) return convertMembers(value.mapValue.fields);
  if (isRecord(value.arrayValue)) {
    const values = value.arrayValue.values;
    return Array.isArray(values) ? values.map(fromFirestoreRestValue) : [];
  }
  if (isRecord(value.pathValue) && Array.isArray(value.pathValue.segments)) {
    return value.pathValue.segments.map((segment) => (isRecord(segment) && "simple" in segment ? segment.simple : segment)).join("/");
  }
  return convertMembers(value);
}

function convertMembers(members: unknown): Loose {
  const result: Loose = {};
  if (isRecord(members)) for (const [name, member] of Object.entries(members)) result[name] = fromFirestoreRestValue(member);
  return result;
}

/** Nothing to show: null, an empty list, an object without members or only the emulator's "undefined". */
export function isEmptyConverted(value: unknown): boolean {
  if (value === null || value === undefined) return true;
  if (Array.isArray(value)) return value.length === 0;
  if (!isRecord(value)) return false;
  const names = Object.keys(value);
  return names.length === 0 || (names.length === 1 && names[0] === "undefined");
}

/** The details' sections: each value converted, only those with something to show. */
export function requestDetailSections(record: FirestoreRequestRecord): { label: string; value: unknown }[] {
  const { request, resource } = record.rulesContext;
  return [
    { label: "request.auth", value: fromFirestoreRestValue(requestMember(request, "auth")) },
    { label: "request.resource", value: fromFirestoreRestValue(requestMember(request, "resource")) },
    { label: "resource", value: fromFirestoreRestValue(resource) },
  ].filter((section) => !isEmptyConverted(section.value));
}

/** Rules line tints: a line allows when any of its conditions held, else it denies. */
export function ruleLineTints(record: FirestoreRequestRecord): Map<number, "success" | "danger"> {
  const tints = new Map<number, "success" | "danger">();
  if (!record.rules || !Array.isArray(record.granularAllowOutcomes)) return tints;
  for (const { line, outcome } of record.granularAllowOutcomes) {
    if (!Number.isInteger(line) || line < 1) continue;
    if (outcome === true) tints.set(line, "success");
    else if (!tints.has(line)) tints.set(line, "danger");
  }
  return tints;
}
