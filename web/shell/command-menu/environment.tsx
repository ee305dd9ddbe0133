import { atom, useAtomValue, useSetAtom } from "jotai";
import { createContext, useContext, type ReactNode } from "react";
import { atomWithLocalStorage } from "../../foundation/storage/localStorageAtom";
import type { CommandCategory } from "../../ui/search/command-search";
import { EMPTY_SOURCES, type CommandItem, type CommandSources } from "./items";

export const commandMenuOpenAtom = atom(false);
export const useCommandMenuOpen = () => useAtomValue(commandMenuOpenAtom);
export const useSetCommandMenuOpen = () => useSetAtom(commandMenuOpenAtom);

export const commandMenuRecentItemsAtom = atomWithLocalStorage("commandMenuRecentItems", []);

export interface EmulatorAddress {
  host: string;
  port: number;
}

// What the menu needs of the window around it: the current connection, its
// emulators and the active tab. The shell's layout provides it.
export interface CommandMenuEnvironment {
  connectionId: string;
  projectId: string;
  emulators: { functions?: EmulatorAddress; pubsub?: EmulatorAddress; tasks?: EmulatorAddress };
  activeTabPath: string;
  navigateActiveTab: (path: string) => void;
  openTab: (path: string) => void;
  // The queue name shown for a Cloud Tasks queue key.
  queueName?: (key: string, projectId: string) => string;
}

const EnvironmentContext = createContext<CommandMenuEnvironment | null>(null);

export function CommandMenuEnvironmentProvider({ value, children }: { value: CommandMenuEnvironment; children: ReactNode }) {
  return <EnvironmentContext value={value}>{children}</EnvironmentContext>;
}

export function useCommandMenuEnvironment(): CommandMenuEnvironment | null {
  return useContext(EnvironmentContext);
}

// What every source hook is told on each render of the menu.
export interface CommandSourceContext {
  isOpen: boolean;
  query: string;
  category: CommandCategory | null;
  isSearchable: boolean;
  environment: CommandMenuEnvironment;
}

export type CommandSourceResult = Partial<CommandSources> & { searching?: boolean };

// A hook that contributes items. Subsystems register theirs when their module
// loads, before the menu first renders, so the menu calls the same hooks in
// the same order on every render.
export type CommandSourceHook = (context: CommandSourceContext) => CommandSourceResult;

const sources: CommandSourceHook[] = [];

export function registerCommandSource(source: CommandSourceHook): void {
  if (!sources.includes(source)) sources.push(source);
}

export function registeredCommandSources(): readonly CommandSourceHook[] {
  return sources;
}

export function mergeSourceResults(results: readonly CommandSourceResult[]): { sources: CommandSources; searching: boolean } {
  const merged: CommandSources = { ...EMPTY_SOURCES };
  let searching = false;
  const lists = ["auth", "firestoreCollections", "firestoreDocuments", "storageFolders", "storageFiles", "functions", "pubsub", "tasks", "actions"] as const;
  for (const result of results) {
    for (const key of lists) if (result[key]) merged[key] = [...merged[key], ...(result[key] as CommandItem[])];
    merged.firestorePathJump ??= result.firestorePathJump ?? null;
    searching ||= result.searching === true;
  }
  return { sources: merged, searching };
}
