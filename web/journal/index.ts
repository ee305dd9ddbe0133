// What other subsystems may use of the journal; they import nothing else from this folder.
export { assertWritable, isReadWrite, READ_ONLY_CONNECTION_ERROR } from "./access";
export { journaledMutation, recordMutation } from "./journal";
export type { JournaledConnection, JournaledMutationRequest } from "./journal";
export { MutationCaptureError } from "./journal-entry";
export type {
  JournalEntry,
  JournalEntryMeta,
  MutationCapture,
  MutationOp,
  MutationService,
  UnstampedJournalEntry,
} from "./journal-entry";
