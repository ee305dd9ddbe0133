import { atom, useAtomValue, useSetAtom } from "jotai";
import { useEffect } from "react";
import { currentConnectionIdAtom } from "../../connections/connections";
import { currentEmulatorConfigAtom } from "../../connections/emulator-ports";
import { isDesktopShell } from "../../foundation/desktop";
import { appLog } from "../../foundation/logging";
import { showBadgeForDeniedRequestsAtom } from "../../foundation/settings";
import { atomWithLocalStorage } from "../../foundation/storage/localStorageAtom";
import { socketOrigin } from "../../ui/helpers/host-url";
import { ReconnectingWebSocket } from "../../ui/helpers/reconnecting-websocket";
import {
  applyStreamMessages,
  filterRequests,
  lastSeenAfter,
  unseenFailedCount,
  type FirestoreRequestRecord,
  type OutcomeFilter,
} from "./request-logic";

// In memory per window: each window fills its lists from the emulator's stream.
export const requestsByConnectionAtom = atom<Record<string, FirestoreRequestRecord[]>>({});
export const lastSeenRequestTimeByConnectionAtom = atom<Record<string, string>>({});

const NO_RECORDS: FirestoreRequestRecord[] = [];

type ListUpdate = FirestoreRequestRecord[] | ((previous: FirestoreRequestRecord[]) => FirestoreRequestRecord[]);

export const currentRequestsAtom = atom(
  (get) => {
    const id = get(currentConnectionIdAtom);
    return id === null ? NO_RECORDS : (get(requestsByConnectionAtom)[id] ?? NO_RECORDS);
  },
  (get, set, update: ListUpdate) => {
    const id = get(currentConnectionIdAtom);
    if (id === null) return;
    set(requestsByConnectionAtom, (all) => {
      const next = typeof update === "function" ? update(all[id] ?? NO_RECORDS) : update;
      return next === all[id] ? all : { ...all, [id]: next };
    });
  },
);

export const lastSeenRequestTimeAtom = atom((get) => {
  const id = get(currentConnectionIdAtom);
  return id === null ? null : (get(lastSeenRequestTimeByConnectionAtom)[id] ?? null);
});

function setLastSeen(set: (atom: typeof lastSeenRequestTimeByConnectionAtom, value: Record<string, string>) => void, all: Record<string, string>, id: string, time: string) {
  if (all[id] !== time) set(lastSeenRequestTimeByConnectionAtom, { ...all, [id]: time });
}

/** The newest of the given records' times becomes the last seen, when it is newer. */
export const markRequestsSeenAtom = atom(null, (get, set, ids: readonly string[]) => {
  const id = get(currentConnectionIdAtom);
  if (id === null) return;
  const all = get(lastSeenRequestTimeByConnectionAtom);
  const next = lastSeenAfter(get(currentRequestsAtom), ids, all[id] ?? null);
  if (next !== null) setLastSeen(set, all, id, next);
});

export const clearRequestsAtom = atom(null, (get, set) => {
  const id = get(currentConnectionIdAtom);
  if (id === null) return;
  set(currentRequestsAtom, NO_RECORDS);
  setLastSeen(set, get(lastSeenRequestTimeByConnectionAtom), id, new Date().toISOString());
});

/** Failed records not marked seen; none while the badge setting is off. */
export const unmarkedFailedRequestCountAtom = atom((get) =>
  get(showBadgeForDeniedRequestsAtom) ? unseenFailedCount(get(currentRequestsAtom), get(lastSeenRequestTimeAtom)) : 0,
);

/** How many Requests pages this window has mounted; they mark every record seen as it arrives. */
export const requestsPagesMountedAtom = atom(0);

/**
 * Failed records the user has not seen. While a Requests page is mounted each
 * record is seen as it arrives, so the count stays 0 instead of rising for the
 * moment before the page marks it.
 */
export const unseenFailedRequestCountAtom = atom((get) => (get(requestsPagesMountedAtom) > 0 ? 0 : get(unmarkedFailedRequestCountAtom)));

const outcomeFiltersAtom = atomWithLocalStorage("firestoreRequestsOutcomeFilterByProject", {});
const methodFiltersAtom = atomWithLocalStorage("firestoreRequestsMethodFilterByProject", {});

function perConnectionFilter<T extends string>(stored: typeof outcomeFiltersAtom | typeof methodFiltersAtom, fallback: T) {
  return atom(
    (get) => {
      const id = get(currentConnectionIdAtom);
      return ((id === null ? undefined : get(stored)[id]) ?? fallback) as T;
    },
    (get, set, value: T) => {
      const id = get(currentConnectionIdAtom);
      if (id === null) return;
      set(stored as typeof methodFiltersAtom, (all: Record<string, string>) => ({ ...all, [id]: value }));
    },
  );
}

export const outcomeFilterAtom = perConnectionFilter<OutcomeFilter>(outcomeFiltersAtom, "all");
export const methodFilterAtom = perConnectionFilter<string>(methodFiltersAtom, "all");

export const filteredRequestsAtom = atom((get) => filterRequests(get(currentRequestsAtom), get(outcomeFilterAtom), get(methodFilterAtom)));

/** The emulator's rules stream, "ws:" inside the desktop shell. */
export function requestStreamUrl(
  firestore: { host: string; port: number; webSocketHost?: string; webSocketPort?: number },
  pageProtocol: string,
  isDesktop: boolean,
): string {
  const host = firestore.webSocketHost ?? firestore.host;
  const port = firestore.webSocketPort ?? firestore.port;
  return `${socketOrigin(host, port, pageProtocol, isDesktop)}/requests`;
}

/** The longest a stream message waits to be taken in with those that follow it. */
export const STREAM_BATCH_MS = 16;

const ignoreMessage = (message: unknown) => appLog.warn("Ignored a rules stream message of an unknown shape:", message);

/** Keeps the current connection's list filled from its emulator's rules stream. */
export function useFirestoreRequestStream({ enabled = true, resetOnDisconnect = true }: { enabled?: boolean; resetOnDisconnect?: boolean } = {}): void {
  const connectionId = useAtomValue(currentConnectionIdAtom);
  const firestore = useAtomValue(currentEmulatorConfigAtom)?.firestore;
  const setRequests = useSetAtom(currentRequestsAtom);
  const url = firestore?.host && firestore.port ? requestStreamUrl(firestore, window.location.protocol, isDesktopShell()) : null;

  useEffect(() => {
    if (!enabled) return;
    if (connectionId === null || url === null) {
      if (resetOnDisconnect) setRequests((previous) => (previous.length === 0 ? previous : NO_RECORDS));
      return;
    }
    const socket = new ReconnectingWebSocket(url);
    // Messages that arrive close together are taken in as one change of the
    // list: one normalisation and one render however fast they come.
    let pending: unknown[] = [];
    let timer: ReturnType<typeof setTimeout> | undefined;
    const flush = () => {
      timer = undefined;
      const batch = pending;
      pending = [];
      setRequests((previous) => applyStreamMessages(previous, batch, ignoreMessage) ?? previous);
    };
    socket.listener = (message) => {
      pending.push(message);
      timer ??= setTimeout(flush, STREAM_BATCH_MS);
    };
    return () => {
      socket.cleanup();
      clearTimeout(timer);
    };
  }, [enabled, resetOnDisconnect, connectionId, url, setRequests]);
}

/** Runs the stream in every window. */
export function FirestoreRequestStream(): null {
  useFirestoreRequestStream();
  return null;
}
