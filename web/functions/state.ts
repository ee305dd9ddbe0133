// The window's functions and queues lists and the pages' filters. Nothing
// here is persisted. A list is kept together with the connection it was
// fetched for, and only the current connection's list is ever read: after a
// switch the pages, and the queues page's handler lookup, see nothing until
// the new connection's list arrives.
import { atom, useAtomValue } from "jotai";
import { currentConnectionAtom } from "../connections/connections";
import { currentEmulatorConfigAtom } from "../connections/emulator-ports";
import type { SortDescriptor } from "../ui/widgets/data-table/DataTable";
import type { FunctionTrigger, QueueStats } from "./endpoints";
import type { FirestoreOperation, FunctionKind } from "./function-kind";
import { visibleFunctions, visibleQueues } from "./list-logic";

interface FetchedList<T> {
  connectionId: string;
  list: T[];
}

const NONE: never[] = [];

/** The functions of the current connection's Functions emulator, as last fetched for it. */
export const fetchedFunctionsAtom = atom<FetchedList<FunctionTrigger> | null>(null);

export const functionsAtom = atom<FunctionTrigger[]>((get) => {
  const fetched = get(fetchedFunctionsAtom);
  const connection = get(currentConnectionAtom);
  if (!fetched || !connection || fetched.connectionId !== connection.connectionId) return NONE;
  return get(currentEmulatorConfigAtom)?.functions ? fetched.list : NONE;
});

export const useFunctions = () => useAtomValue(functionsAtom);

export type VersionFilter = "all" | "v1" | "v2";
export type KindFilter = "all" | FunctionKind;
export type OperationFilter = "all" | FirestoreOperation;

export const functionVersionFilterAtom = atom<VersionFilter>("all");
export const functionKindFilterAtom = atom<KindFilter>("all");
export const firestoreOperationFilterAtom = atom<OperationFilter>("all");
export const functionsSortAtom = atom<SortDescriptor>({ column: "name", direction: "ascending" });

export interface QueueItem {
  name: string;
  type: "pubsub" | "taskqueue";
  location?: string;
  fullPath: string;
  stats?: QueueStats;
}

export const fetchedQueuesAtom = atom<FetchedList<QueueItem> | null>(null);

export const queuesAtom = atom<QueueItem[]>((get) => {
  const fetched = get(fetchedQueuesAtom);
  const connection = get(currentConnectionAtom);
  if (!fetched || !connection || fetched.connectionId !== connection.connectionId) return NONE;
  const config = get(currentEmulatorConfigAtom);
  if (!config?.pubsub && !config?.tasks) return NONE;
  return fetched.list.filter((item) => (item.type === "pubsub" ? config.pubsub : config.tasks));
});

export const useQueues = () => useAtomValue(queuesAtom);

export type QueueTypeFilter = "all" | "pubsub" | "taskqueue";
export const queueTypeFilterAtom = atom<QueueTypeFilter>("all");
export const queuesSortAtom = atom<SortDescriptor>({ column: "name", direction: "ascending" });

export const visibleFunctionsAtom = atom((get) =>
  visibleFunctions(
    get(functionsAtom),
    { version: get(functionVersionFilterAtom), kind: get(functionKindFilterAtom), operation: get(firestoreOperationFilterAtom) },
    get(functionsSortAtom),
  ),
);

export const visibleQueuesAtom = atom((get) => visibleQueues(get(queuesAtom), get(queueTypeFilterAtom), get(queuesSortAtom)));
