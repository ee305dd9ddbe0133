// Fills the users cache of the current connection from the service. The cache
// is replaced only by a complete, successful listing: a request in flight or a
// failed one leaves the cached users shown.
import { appLog } from "../foundation/logging";
import { useAtomValue } from "jotai";
import { useCallback } from "react";
import useSWR, { useSWRConfig } from "swr";
import { currentConnectionAtom } from "../connections/connections";
import { appStore } from "../foundation/storage/appStore";
import { useAuthService, type AuthService } from "./auth-service";
import { compareUsersByUid } from "./users-logic";
import type { AuthUserRecord } from "./user-record";
import { authUsersByProjectAtom, authUsersListedSoFarAtom, authUsersTruncatedAtom } from "./users-state";

// In memory: the JSON text last written to the cache for each sync key.
const lastSyncedUsersByKey = new Map<string, string>();

export function authUsersSyncKey(connectionId: string): string {
  return `auth/users/${connectionId}`;
}

/** Lists every user and writes the cache when the set changed; a failure writes nothing. */
export async function syncAuthUsers(service: AuthService, connectionId: string): Promise<void> {
  const key = authUsersSyncKey(connectionId);
  let listing;
  // With nothing cached, the first pages show while the rest arrive; the cache waits for the whole list.
  const showSoFar =
    appStore.get(authUsersByProjectAtom)[connectionId] === undefined
      ? (users: readonly AuthUserRecord[]) => appStore.set(authUsersListedSoFarAtom, (all) => ({ ...all, [connectionId]: [...users] }))
      : undefined;
  try {
    listing = await service.listAllUsers(undefined, showSoFar);
  } catch (error) {
    appLog.error("Failed to fetch auth users:", error);
    return;
  } finally {
    if (showSoFar) appStore.set(authUsersListedSoFarAtom, ({ [connectionId]: _dropped, ...rest }) => rest);
  }
  appStore.set(authUsersTruncatedAtom, (all) => (all[connectionId] === listing.truncated ? all : { ...all, [connectionId]: listing.truncated }));
  const text = JSON.stringify([...listing.users].sort(compareUsersByUid));
  const cached = appStore.get(authUsersByProjectAtom)[connectionId];
  const previous = lastSyncedUsersByKey.get(key) ?? (cached ? JSON.stringify([...cached].sort(compareUsersByUid)) : "");
  if (text === previous) return;
  lastSyncedUsersByKey.set(key, text);
  appStore.set(authUsersByProjectAtom, (all) => ({ ...all, [connectionId]: listing.users }));
}

export function useAuthUsersSync(): void {
  const connection = useAtomValue(currentConnectionAtom);
  const service = useAuthService();
  const connectionId = connection?.connectionId;
  const key = connectionId && service ? authUsersSyncKey(connectionId) : null;
  useSWR(key, () => (service && connectionId ? syncAuthUsers(service, connectionId) : undefined), {
    revalidateOnFocus: false,
    revalidateOnReconnect: true,
  });
}

/** Runs the sync of the current connection; mounted by the shell while it has Auth admin. */
export function AuthUsersSync() {
  useAuthUsersSync();
  return null;
}

/** Fetches the users again at once; resolves when the fetch has ended. */
export function useRevalidateAuthUsers(): () => Promise<void> {
  const { mutate } = useSWRConfig();
  const connectionId = useAtomValue(currentConnectionAtom)?.connectionId;
  return useCallback(async () => {
    if (!connectionId) return;
    await mutate(authUsersSyncKey(connectionId));
  }, [mutate, connectionId]);
}
