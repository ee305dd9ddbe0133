import type { Connection } from "../connections/connections";

export type JournalConnectionKind = Connection["kind"];
export type MutationService = "firestore" | "auth";
export type MutationOp = "create" | "update" | "set" | "delete";

/** Extra facts of one change; a change that stopped part-way adds `incomplete` and `error`. */
export interface JournalEntryMeta {
  databaseId?: string;
  isCollection?: boolean;
  incomplete?: boolean;
  error?: string;
  [key: string]: unknown;
}

/** One line of a journal file, members in the order they are written. */
export interface JournalEntry {
  connectionKind: JournalConnectionKind;
  projectId: string;
  service: MutationService;
  op: MutationOp;
  path: string;
  before: unknown;
  after: unknown;
  meta?: JournalEntryMeta;
  id: string;
  timestamp: string;
}

export type UnstampedJournalEntry = Omit<JournalEntry, "id" | "timestamp">;

/** What a change captured: its state before and after. */
export interface MutationCapture {
  before: unknown;
  after: unknown;
}

/**
 * Thrown by a change that failed after part of it had been applied, to hand
 * over what was applied; the journal records it as incomplete and throws it on.
 */
export class MutationCaptureError extends Error {
  readonly before: unknown;
  readonly after: unknown;
  override readonly cause: unknown;

  constructor(capture: MutationCapture, cause?: unknown) {
    super(
      cause instanceof Error ? cause.message : cause === undefined || cause === null ? "Mutation failed" : String(cause),
    );
    this.name = "MutationCaptureError";
    this.before = capture.before;
    this.after = capture.after;
    this.cause = cause;
  }
}

function isEmptyValue(value: unknown): boolean {
  if (value === null || value === undefined) return true;
  if (Array.isArray(value)) return value.length === 0;
  if (typeof value === "object") return Object.keys(value).length === 0;
  return false;
}

/** A change that found nothing to change leaves no line. */
export function hasPayload(capture: MutationCapture): boolean {
  return !isEmptyValue(capture.before) || !isEmptyValue(capture.after);
}
