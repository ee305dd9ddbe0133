// Filtering and sorting of the functions and queues tables, without React.
import type { SortDescriptor } from "../ui/widgets/data-table/DataTable";
import { parseSearchTerm, matchesSearchTerm } from "../ui/helpers/search-term";
import type { FunctionTrigger } from "./endpoints";
import { firestoreOperation, functionKind, functionKindLabel, functionVersion } from "./function-kind";
import type { KindFilter, OperationFilter, QueueItem, QueueTypeFilter, VersionFilter } from "./state";

const compareText = (a: string, b: string) => a.localeCompare(b);

export interface FunctionFilters {
  version: VersionFilter;
  kind: KindFilter;
  operation: OperationFilter;
}

export function visibleFunctions(list: readonly FunctionTrigger[], filters: FunctionFilters, sort: SortDescriptor): FunctionTrigger[] {
  const kept = list.filter((fn) => {
    if (filters.version !== "all" && functionVersion(fn) !== filters.version) return false;
    const kind = functionKind(fn);
    if (filters.kind !== "all" && kind !== filters.kind) return false;
    if (filters.kind === "firestore" && filters.operation !== "all" && firestoreOperation(fn) !== filters.operation) return false;
    return true;
  });
  const key = sort.column === "kind" ? (fn: FunctionTrigger) => functionKindLabel(fn) : (fn: FunctionTrigger) => fn.name;
  kept.sort((a, b) => compareText(key(a), key(b)));
  return sort.direction === "descending" ? kept.reverse() : kept;
}

/** The tab's page filter over the names. */
export function filterByName<T extends { name: string }>(list: readonly T[], filterText: string): T[] {
  const parsed = parseSearchTerm(filterText);
  return parsed.term === "" ? [...list] : list.filter((item) => matchesSearchTerm(parsed, item.name));
}

const STAT_OF = { tasks: "numberOfTasks", running: "runningTasks", failed: "failedTasks" } as const;

export function visibleQueues(list: readonly QueueItem[], type: QueueTypeFilter, sort: SortDescriptor): QueueItem[] {
  const kept = list.filter((item) => type === "all" || item.type === type);
  const column = sort.column;
  if (column === "tasks" || column === "running" || column === "failed") {
    const stat = STAT_OF[column];
    const value = (item: QueueItem) => item.stats?.[stat] ?? -1;
    kept.sort((a, b) => value(a) - value(b));
  } else {
    const field = column === "type" ? "type" : "name";
    kept.sort((a, b) => compareText(a[field], b[field]));
  }
  return sort.direction === "descending" ? kept.reverse() : kept;
}

/** The row a "/queues/push/<type>:<name>" parameter selects. */
export function selectQueueRow(rows: readonly QueueItem[], parameter: string | undefined): QueueItem | null {
  if (parameter === undefined) return null;
  const colon = parameter.indexOf(":");
  const type = colon >= 0 ? parameter.slice(0, colon) : "";
  if (type === "pubsub" || type === "taskqueue") {
    const name = parameter.slice(colon + 1);
    return rows.find((row) => row.type === type && row.name === name) ?? null;
  }
  return rows.find((row) => row.name === parameter) ?? null;
}

export interface FunctionRoute {
  isCallRoute: boolean;
  isPushRoute: boolean;
  functionName: string | null;
}

function decode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** What the functions page's path asks for; the parameter is the router's, still encoded or not. */
export function readFunctionRoute(pathname: string, parameter: string | undefined): FunctionRoute {
  const isCallRoute = parameter !== undefined || pathname === "/functions/call" || pathname.startsWith("/functions/call/");
  const isPushRoute = pathname.startsWith("/functions/push/");
  let raw: string | undefined = parameter;
  if (raw === undefined) {
    for (const prefix of ["/functions/call/", "/functions/push/"]) {
      if (pathname.startsWith(prefix)) raw = pathname.slice(prefix.length);
    }
  }
  return { isCallRoute, isPushRoute, functionName: raw ? decode(raw) : null };
}
