import type { Connection } from "../connections/connections";
import { appLog } from "../foundation/logging";
import { assertWritable } from "./access";
import {
  hasPayload,
  type JournalEntry,
  type JournalEntryMeta,
  type MutationCapture,
  MutationCaptureError,
  type MutationOp,
  type MutationService,
  type UnstampedJournalEntry,
} from "./journal-entry";
import { appendJournalEntry } from "./journal-files";

/** Stamps the entry with an id and the moment, and appends it; a failure is only warned. */
export async function recordMutation(entry: UnstampedJournalEntry): Promise<void> {
  try {
    const stamped: JournalEntry = {
      connectionKind: entry.connectionKind,
      projectId: entry.projectId,
      service: entry.service,
      op: entry.op,
      path: entry.path,
      before: entry.before,
      after: entry.after,
      meta: entry.meta,
      id: crypto.randomUUID(),
      timestamp: new Date().toISOString(),
    };
    await appendJournalEntry(stamped);
  } catch (error) {
    appLog.warn("[mutations] Failed to append journal entry:", error);
  }
}

export type JournaledConnection = Pick<Connection, "kind" | "projectId" | "accessMode">;

export interface JournaledMutationRequest<T> {
  connection: JournaledConnection;
  service: MutationService;
  op: MutationOp;
  path: string;
  meta?: JournalEntryMeta;
  /** Performs the change and yields its result with the state before and after. */
  execute: () => Promise<MutationCapture & { result: T }>;
}

/**
 * Runs one Firestore or Auth change: refused on a read-only connection, then
 * recorded with its state before and after. Resolves once the journal line has
 * been written or its writing has failed; a journal failure never fails the change.
 */
export async function journaledMutation<T>(request: JournaledMutationRequest<T>): Promise<T> {
  const { connection, service, op, path, meta } = request;
  assertWritable(connection);
  const record = (capture: MutationCapture, entryMeta: JournalEntryMeta | undefined) =>
    recordMutation({
      connectionKind: connection.kind,
      projectId: connection.projectId,
      service,
      op,
      path,
      before: capture.before,
      after: capture.after,
      meta: entryMeta,
    });

  let outcome: MutationCapture & { result: T };
  try {
    outcome = await request.execute();
  } catch (error) {
    if (error instanceof MutationCaptureError && hasPayload(error)) {
      await record(error, { ...meta, incomplete: true, error: error.message });
    }
    throw error;
  }
  if (hasPayload(outcome)) await record(outcome, meta);
  return outcome.result;
}
