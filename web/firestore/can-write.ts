import { useAtomValue } from "jotai";
import { currentConnectionAtom, type Connection } from "../connections/connections";

/** Write actions are offered only while a connection is current and read-write. */
export const canWriteOf = (connection: Connection | null | undefined) => connection?.accessMode === "readwrite";

export function useCanWrite(): { canWrite: boolean } {
  return { canWrite: canWriteOf(useAtomValue(currentConnectionAtom)) };
}
