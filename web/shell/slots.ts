import { type ComponentType, createElement, useSyncExternalStore } from "react";
import { trackEvent } from "./analytics/analytics";
import type { CommandMenuEnvironment } from "./command-menu/environment";
import type { BugReportBinding } from "../ui/widgets/bug-report-button";

/** The connection's part of the command menu's environment; the shell adds the tab's. */
export type CommandMenuConnection = Omit<CommandMenuEnvironment, "activeTabPath" | "navigateActiveTab" | "openTab">;

// The places in the shell that later subsystems fill. The shell never imports
// a feature; each feature calls `fillShellSlots` from its own module, which the
// application's entry imports before the first render. An empty place renders
// the shell's own empty state (pages) or nothing (effects).

/** What the shell needs to know of the current connection and its clients. */
export interface ShellConnectionState {
  isProjectConnected: boolean;
  isLive: boolean;
  projectId: string | null;
  hasAuthAdmin: boolean;
  hasFirestore: boolean;
  hasFunctions: boolean;
  hasStorage: boolean;
  hasPubSubEmulator: boolean;
  hasTasksEmulator: boolean;
  hasLoggingEmulator: boolean;
}

export const NO_CONNECTION: ShellConnectionState = {
  isProjectConnected: false,
  isLive: false,
  projectId: null,
  hasAuthAdmin: false,
  hasFirestore: false,
  hasFunctions: false,
  hasStorage: false,
  hasPubSubEmulator: false,
  hasTasksEmulator: false,
  hasLoggingEmulator: false,
};

export type PageSlot =
  | "settings"
  | "mutations"
  | "authUsers"
  | "firestoreIndexRedirect"
  | "firestoreLayout"
  | "firestoreDatabaseRedirect"
  | "firestoreRequests"
  | "firestoreIndexes"
  | "firestoreData"
  | "functions"
  | "queues"
  | "storageIndexRedirect"
  | "storageBrowser"
  | "logs";

export interface FirestoreBadgeCounts {
  unseenFailedRequests: number;
  pendingIndexes: number;
}

export interface ShellSlots {
  pages: Partial<Record<PageSlot, ComponentType>>;
  useConnectionState: () => ShellConnectionState;
  useCommandMenuConnection: () => CommandMenuConnection | null;
  /** The name the command menu shows for a Cloud Tasks queue key; the key itself when unset. */
  commandMenuQueueName: ((key: string, projectId: string) => string) | null;
  /** The database the Firestore entry opens when the active tab names none. */
  useSelectedDatabaseId: () => string | null;
  /** The bucket the Storage entry opens, given the one the active tab names. */
  useStorageEntryBucket: (preferred: string | null) => string;
  useFirestoreBadgeCounts: () => FirestoreBadgeCounts;
  /** The count shown as the window's badge. */
  useWindowBadgeCount: () => number;
  /** Rendered by the shell before the layout, in every window. */
  appShellChildren: ComponentType[];
  /** Run by the layout in every window, connected or not. */
  windowEffects: ComponentType[];
  /** Mounted by the layout while a connection is current. */
  connectedEffects: ComponentType[];
  /** Mounted while the current connection's clients have the Auth admin. */
  authAdminEffects: ComponentType[];
  projectSwitcher: ComponentType<{ isCompact: boolean }> | null;
  /** One bug report form's state; each place that opens the form calls it for its own. */
  useBugReport: () => BugReportBinding | null;
  /** Sends one usage event; never throws. */
  trackEvent: typeof trackEvent;
  /** What the settings page shows in its connection sections. */
  settingsConnectionSections: { EmulatorSection: ComponentType | null; LiveSection: ComponentType | null };
  /** Whether any connection is saved; without one the settings page asks for one. */
  useHasAnyConnection: () => boolean;
  /** The current emulator's ports and project facts for a bug report; null without an emulator connection. */
  bugReportEmulator: () => BugReportEmulator | null;
  /** Marks the current connection's denied requests as seen (the badge switch turned off). */
  useMarkDeniedRequestsSeen: () => () => void;
}

export interface BugReportEmulator {
  hubPort: number | null;
  uiPort: number | null;
  /** The firebase-functions version the emulator's project resolves, when known. */
  firebaseFunctionsVersion: () => Promise<string | undefined>;
}

const ZERO_COUNTS: FirestoreBadgeCounts = { unseenFailedRequests: 0, pendingIndexes: 0 };

const noop = () => {};

function defaultSlots(): ShellSlots {
  return {
    pages: {},
    useConnectionState: () => NO_CONNECTION,
    useCommandMenuConnection: () => null,
    commandMenuQueueName: null,
    useSelectedDatabaseId: () => null,
    useStorageEntryBucket: (preferred) => preferred ?? "",
    useFirestoreBadgeCounts: () => ZERO_COUNTS,
    useWindowBadgeCount: () => 0,
    appShellChildren: [],
    windowEffects: [],
    connectedEffects: [],
    authAdminEffects: [],
    projectSwitcher: null,
    useBugReport: () => null,
    trackEvent,
    settingsConnectionSections: { EmulatorSection: null, LiveSection: null },
    useHasAnyConnection: () => false,
    bugReportEmulator: () => null,
    useMarkDeniedRequestsSeen: () => noop,
  };
}

export const shellSlots: ShellSlots = defaultSlots();

/**
 * A page whose module is fetched when its route first shows it: each page is a chunk of its own.
 * Until the module is in, the page renders nothing; a failed fetch is thrown to the route's error
 * boundary. It does not suspend: React holds back content revealed after a suspension until 300 ms
 * after the last fallback anywhere in the window, which kept a page and its first request waiting
 * for a chunk that had long arrived. A plain update shows it as soon as it is in.
 */
export function lazyPage(load: () => Promise<ComponentType>): ComponentType & { preload: () => void } {
  let loaded: { component: ComponentType } | { error: unknown } | undefined;
  let pending: Promise<void> | undefined;
  const listeners = new Set<() => void>();
  const start = () => {
    pending ??= load().then(
      (component) => void (loaded = { component }),
      (error: unknown) => void (loaded = { error }),
    ).finally(() => listeners.forEach((notify) => notify()));
  };
  const subscribe = (notify: () => void) => {
    listeners.add(notify);
    return () => listeners.delete(notify);
  };
  const read = () => loaded;
  const LazyPage = () => {
    const state = useSyncExternalStore(subscribe, read);
    if (state === undefined) {
      start();
      return null;
    }
    if ("error" in state) throw state.error;
    return createElement(state.component);
  };
  // Fetched before its route shows it, the page draws in the render that mounts it.
  return Object.assign(LazyPage, { preload: start });
}

/** Fills places; pages merge by name, component lists are appended. */
export function fillShellSlots(fill: Partial<ShellSlots>): void {
  const { pages, appShellChildren, windowEffects, connectedEffects, authAdminEffects, ...rest } = fill;
  Object.assign(shellSlots, rest);
  if (pages) Object.assign(shellSlots.pages, pages);
  if (appShellChildren) shellSlots.appShellChildren.push(...appShellChildren);
  if (windowEffects) shellSlots.windowEffects.push(...windowEffects);
  if (connectedEffects) shellSlots.connectedEffects.push(...connectedEffects);
  if (authAdminEffects) shellSlots.authAdminEffects.push(...authAdminEffects);
}

/** Empties every place again (tests). */
export function resetShellSlots(): void {
  Object.assign(shellSlots, defaultSlots());
}
