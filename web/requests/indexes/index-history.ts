import { atom, useAtomValue } from "jotai";
import { currentConnectionIdAtom } from "../../connections/connections";
import { atomWithLocalStorage } from "../../foundation/storage/localStorageAtom";
import { shellSlots } from "../../shell/slots";
import { indexKey, type FirestoreIndex } from "./index-model";

// Missing indexes per connection and database, each pending, dismissed or
// applied; kept in web local storage under "<connection id>:<database id>".

export type IndexStatus = "pending" | "dismissed" | "applied";

export interface IndexHistoryEntry {
  index: FirestoreIndex;
  firstSeenAt: number;
  lastSeenAt: number;
  status: IndexStatus;
}

export interface IndexUsageHistory {
  connectionId: string;
  databaseId: string;
  projectRoot: string;
  indexesPath: string;
  indexesByKey: Record<string, IndexHistoryEntry>;
}

export type IndexHistories = Record<string, IndexUsageHistory>;

export const indexUsageHistoryAtom = atomWithLocalStorage("firestoreIndexUsageHistory", {});

export const historyKey = (connectionId: string, databaseId: string) => `${connectionId}:${databaseId}`;

export interface IndexUsageRecord {
  connectionId: string;
  databaseId: string;
  projectRoot: string;
  indexesPath: string;
  configuredIndexes: readonly FirestoreIndex[];
  missingIndexes: readonly FirestoreIndex[];
}

/** The histories after one check: configured entries are applied, missing ones pending unless dismissed. */
export function recordIndexUsage(histories: IndexHistories, record: IndexUsageRecord, now: number): IndexHistories {
  const key = historyKey(record.connectionId, record.databaseId);
  const entries = { ...histories[key]?.indexesByKey };
  const configured = new Set(record.configuredIndexes.map(indexKey));
  for (const [entryKey, entry] of Object.entries(entries)) {
    if (configured.has(entryKey)) entries[entryKey] = { ...entry, status: "applied" };
  }
  for (const index of record.missingIndexes) {
    const entryKey = indexKey(index);
    const existing = entries[entryKey];
    entries[entryKey] = existing
      ? { ...existing, index, lastSeenAt: now, status: existing.status === "dismissed" ? "dismissed" : "pending" }
      : { index, firstSeenAt: now, lastSeenAt: now, status: "pending" };
  }
  const { connectionId, databaseId, projectRoot, indexesPath } = record;
  return { ...histories, [key]: { connectionId, databaseId, projectRoot, indexesPath, indexesByKey: entries } };
}

export const recordIndexUsageAtom = atom(null, (_get, set, record: IndexUsageRecord) => {
  set(indexUsageHistoryAtom, (all) => recordIndexUsage(all, record, Date.now()));
});

interface EntryTarget {
  connectionId: string;
  databaseId: string;
  indexKey: string;
}

export const setIndexStatusAtom = atom(null, (_get, set, { status, ...target }: EntryTarget & { status: IndexStatus }) => {
  set(indexUsageHistoryAtom, (all) => {
    const key = historyKey(target.connectionId, target.databaseId);
    const entry = all[key]?.indexesByKey[target.indexKey];
    if (!entry) return all;
    return { ...all, [key]: { ...all[key], indexesByKey: { ...all[key].indexesByKey, [target.indexKey]: { ...entry, status } } } };
  });
});

/** Removes one entry; a history left empty goes with it. */
export const removeIndexEntryAtom = atom(null, (_get, set, target: EntryTarget) => {
  set(indexUsageHistoryAtom, (all) => {
    const key = historyKey(target.connectionId, target.databaseId);
    const history = all[key];
    if (!history || !(target.indexKey in history.indexesByKey)) return all;
    const { [target.indexKey]: _removed, ...rest } = history.indexesByKey;
    const { [key]: _history, ...others } = all;
    return Object.keys(rest).length === 0 ? others : { ...all, [key]: { ...history, indexesByKey: rest } };
  });
});

export const clearIndexHistoryAtom = atom(null, (_get, set, target: { connectionId: string; databaseId: string }) => {
  set(indexUsageHistoryAtom, (all) => {
    const { [historyKey(target.connectionId, target.databaseId)]: _cleared, ...rest } = all;
    return rest;
  });
});

/** The history of the current connection's selected database, null when it has no entry. */
export function useIndexUsageHistory(): (IndexUsageHistory & { entries: (IndexHistoryEntry & { key: string })[] }) | null {
  const connectionId = useAtomValue(currentConnectionIdAtom);
  const databaseId = shellSlots.useSelectedDatabaseId() ?? "(default)";
  const histories = useAtomValue(indexUsageHistoryAtom);
  const history = connectionId === null ? undefined : histories[historyKey(connectionId, databaseId)];
  if (!history) return null;
  const entries = Object.entries(history.indexesByKey).map(([key, entry]) => ({ ...entry, key }));
  return entries.length === 0 ? null : { ...history, entries };
}

export function usePendingIndexCount(): number {
  const history = useIndexUsageHistory();
  return history ? history.entries.filter((entry) => entry.status === "pending").length : 0;
}
