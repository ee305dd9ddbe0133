import { useAtomValue } from "jotai";
import { currentConnectionAtom } from "../connections/connections";

/** The Firestore views offer their write actions only while a connection is current and read-write. */
export function useCanWrite(): boolean {
  return useAtomValue(currentConnectionAtom)?.accessMode === "readwrite";
}
