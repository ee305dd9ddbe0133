// Which databases of each connection are known and which one is selected,
// and the path each one showed last.
import { atom } from "jotai";
import { currentConnectionAtom } from "../../connections/connections";
import { atomWithLocalStorage } from "../../foundation/storage/localStorageAtom";

export const DEFAULT_DATABASE_ID = "(default)";

export const selectedDatabaseByConnectionAtom = atomWithLocalStorage("firestoreSelectedDatabaseByProject", {});
export const connectedDatabasesByConnectionAtom = atomWithLocalStorage("firestoreConnectedDatabasesByProject", {});
export const currentPathByDatabaseAtom = atomWithLocalStorage("firestoreCurrentPathByDatabase", {});
export const firestoreViewModeAtom = atomWithLocalStorage("firestoreViewMode", "tree");
export const firestoreColumnWidthsAtom = atomWithLocalStorage("firestoreColumnWidths", {});

const normalizeDatabaseId = (id: string) => id.trim() || DEFAULT_DATABASE_ID;

export const selectedDatabaseIdAtom = atom(
  (get) => {
    const connection = get(currentConnectionAtom);
    if (!connection) return DEFAULT_DATABASE_ID;
    return normalizeDatabaseId(get(selectedDatabaseByConnectionAtom)[connection.connectionId] ?? "");
  },
  (get, set, id: string) => {
    const connection = get(currentConnectionAtom);
    if (!connection) return;
    set(selectedDatabaseByConnectionAtom, (prev) => ({ ...prev, [connection.connectionId]: normalizeDatabaseId(id) }));
  },
);

export function normalizeDatabaseList(ids: readonly string[]): string[] {
  return [...new Set(ids.map((id) => id.trim()).filter((id) => id !== ""))].sort((a, b) => a.localeCompare(b));
}

export const connectedDatabasesAtom = atom(
  (get) => {
    const connection = get(currentConnectionAtom);
    if (!connection) return [] as string[];
    return normalizeDatabaseList(get(connectedDatabasesByConnectionAtom)[connection.connectionId] ?? []);
  },
  (get, set, update: string[] | ((prev: string[]) => string[])) => {
    const connection = get(currentConnectionAtom);
    if (!connection) return;
    const next = typeof update === "function" ? update(get(connectedDatabasesAtom)) : update;
    set(connectedDatabasesByConnectionAtom, (prev) => ({ ...prev, [connection.connectionId]: normalizeDatabaseList(next) }));
  },
);

export const addConnectedDatabaseAtom = atom(null, (_get, set, id: string) => {
  if (id.trim() !== "") set(connectedDatabasesAtom, (prev) => [...prev, id]);
});

export const forgetDatabaseAtom = atom(null, (_get, set, id: string) => {
  set(connectedDatabasesAtom, (prev) => prev.filter((known) => known !== id.trim()));
});
