import type { Connection } from "../connections/connections";

export const READ_ONLY_CONNECTION_ERROR =
  "This connection is read-only. Enable read-write access in Settings to make changes.";

export type AccessCheckedConnection = Pick<Connection, "accessMode">;

/** Whether changes may be made on the connection. */
export function isReadWrite(connection: AccessCheckedConnection): boolean {
  return connection.accessMode === "readwrite";
}

export function assertWritable(connection: AccessCheckedConnection): void {
  if (!isReadWrite(connection)) throw new Error(READ_ONLY_CONNECTION_ERROR);
}
