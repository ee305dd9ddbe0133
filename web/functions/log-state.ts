// The log viewer's state, shared by the window's tabs and never persisted.
import { atom, useAtomValue, useSetAtom } from "jotai";
import type { LogEntry } from "./log-query";

export const logEntriesAtom = atom<LogEntry[]>([]);
export const logQueryAtom = atom("");
export const logLevelFilterAtom = atom<string[]>([]);
export const visibleLogCountAtom = atom(50);
export const loadingOlderLogsAtom = atom(false);
export const logsClearedAtAtom = atom(0);

export const useLogEntries = () => useAtomValue(logEntriesAtom);
export const useSetLogEntries = () => useSetAtom(logEntriesAtom);
export const useLogQuery = () => useAtomValue(logQueryAtom);
export const useSetLogQuery = () => useSetAtom(logQueryAtom);
export const useLogLevelFilter = () => useAtomValue(logLevelFilterAtom);
export const useSetLogLevelFilter = () => useSetAtom(logLevelFilterAtom);
export const useVisibleLogCount = () => useAtomValue(visibleLogCountAtom);
export const useSetVisibleLogCount = () => useSetAtom(visibleLogCountAtom);
export const useLoadingOlderLogs = () => useAtomValue(loadingOlderLogsAtom);
export const useSetLoadingOlderLogs = () => useSetAtom(loadingOlderLogsAtom);
export const useLogsClearedAt = () => useAtomValue(logsClearedAtAtom);
export const useSetLogsClearedAt = () => useSetAtom(logsClearedAtAtom);
