// The users of each connection, cached in store.json, and the small state the
// Auth pages share: the in-place edit and the drawer routes.
import { atom, useAtomValue } from "jotai";
import { useCallback, useMemo } from "react";
import { useLocation, useNavigate } from "react-router";
import { currentConnectionAtom } from "../connections/connections";
import { atomWithNativeStore } from "../foundation/storage/nativeStoreAtom";
import { authEditPath, parseAuthDrawerRoute, type AuthDrawerRoute } from "../shell/routes/route-paths";
import { getUserUid, registerAuthUsersCacheSchema, withoutPasswordSecrets, type AuthUserRecord } from "./user-record";

export type { AuthDrawerRoute };

registerAuthUsersCacheSchema();

export type AuthUsersByProject = Record<string, AuthUserRecord[]>;

// Hash and salt stay in memory only; the saved file never holds them.
export function serializeAuthUsersByProject(value: AuthUsersByProject): AuthUsersByProject {
  return Object.fromEntries(Object.entries(value).map(([id, users]) => [id, users.map(withoutPasswordSecrets)]));
}

export const authUsersByProjectAtom = atomWithNativeStore<AuthUsersByProject>("authUsersByProject", {}, { serialize: serializeAuthUsersByProject });

const NO_USERS: AuthUserRecord[] = [];

/**
 * In memory only: the first pages of a listing still running for a connection
 * that has nothing cached, shown until the complete listing replaces them.
 */
export const authUsersListedSoFarAtom = atom<Record<string, readonly AuthUserRecord[]>>({});

export const authUsersAtom = atom(
  (get) => {
    const connection = get(currentConnectionAtom);
    if (!connection) return NO_USERS;
    return get(authUsersByProjectAtom)[connection.connectionId] ?? (get(authUsersListedSoFarAtom)[connection.connectionId] as AuthUserRecord[] | undefined) ?? NO_USERS;
  },
  (get, set, update: AuthUserRecord[] | ((prev: AuthUserRecord[]) => AuthUserRecord[])) => {
    const connection = get(currentConnectionAtom);
    if (!connection) return;
    const id = connection.connectionId;
    set(authUsersByProjectAtom, (all) => {
      const next = typeof update === "function" ? update(all[id] ?? NO_USERS) : update;
      return { ...all, [id]: next };
    });
  },
);

export const authUsersByUidAtom = atom((get) => {
  const map = new Map<string, AuthUserRecord>();
  for (const user of get(authUsersAtom)) {
    const uid = getUserUid(user);
    if (uid) map.set(uid, user);
  }
  return map;
});

/** Connection ids whose last listing stopped at the bound; the page says the list is cut. */
export const authUsersTruncatedAtom = atom<Record<string, boolean>>({});

export interface AuthInlineEdit {
  userId: string;
  field: "displayName" | "email";
  value: string;
}

export const authInlineEditAtom = atom<AuthInlineEdit | null>(null);
export const authInlineSavingAtom = atom(false);

export const useAuthUsers = () => useAtomValue(authUsersAtom);
export const useAuthUsersByUid = () => useAtomValue(authUsersByUidAtom);

export function useAuthUser(uid: string | null | undefined): AuthUserRecord | null {
  const byUid = useAuthUsersByUid();
  return uid ? (byUid.get(uid) ?? null) : null;
}

export function useAuthDrawerRoute(): AuthDrawerRoute | null {
  const { pathname, search } = useLocation();
  return useMemo(() => parseAuthDrawerRoute(pathname, search), [pathname, search]);
}

export function useAuthDrawer() {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const openDrawer = useCallback(
    (route: AuthDrawerRoute) => void navigate(route.kind === "new" ? "/auth/new" : authEditPath(route.userId, route.viewJson)),
    [navigate],
  );
  const closeDrawer = useCallback(() => {
    if (pathname === "/auth/new" || pathname.startsWith("/auth/edit/")) void navigate("/auth");
  }, [navigate, pathname]);
  return { openDrawer, closeDrawer };
}
