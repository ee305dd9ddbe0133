import { atom, useAtomValue, useSetAtom } from "jotai";
import { createContext, useContext, type ReactNode } from "react";
import { atomWithLocalStorage } from "../../foundation/storage/localStorageAtom";
import type { CommandCategory } from "../../ui/search/command-search";
import type { CommandSources } from "./items";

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

// A hook that contributes items. Subsystems register a loader of theirs when
// their wiring runs; the menu loads every source before it first renders, so
// it calls the same hooks in the same order on every render, and none of
// their modules load before the menu does.
export type CommandSourceHook = (context: CommandSourceContext) => CommandSourceResult;
export type CommandSourceLoader = () => Promise<CommandSourceHook>;

const loaders: CommandSourceLoader[] = [];
let loaded: readonly CommandSourceHook[] = [];

export function registerCommandSource(load: CommandSourceLoader): void {
  if (!loaders.includes(load)) loaders.push(load);
}

/** Loads the registered sources, in the order they were registered. */
export async function loadCommandSources(): Promise<readonly CommandSourceHook[]> {
  loaded = await Promise.all(loaders.map((load) => load()));
  return loaded;
}

/** The sources the last `loadCommandSources` loaded. */
export function registeredCommandSources(): readonly CommandSourceHook[] {
  return loaded;
}
