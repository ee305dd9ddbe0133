// The per-connection object through which the Auth pages read and write users.
// Every write passes through the journal, with passwords, hashes and salts redacted.
import { useMemo } from "react";
import type { Connection } from "../connections/connections";
import { useCurrentConnection } from "../connections/connections";
import { useEmulatorConfig } from "../connections/emulator-ports";
import { journaledMutation, MutationCaptureError } from "../journal/index";
import {
  authConnectionConfig,
  authRequest,
  createAccountBody,
  listAllUsers,
  listUsersPage,
  lookupUser,
  needsUpdateAfterCreate,
  updateAccountBody,
  type AuthConnectionConfig,
  type AuthUserInput,
  type AuthUsersListing,
  type AuthUsersPage,
} from "./auth-client";
import { getUserUid, parseCustomClaims, readAuthUserRecord, type AuthUserRecord } from "./user-record";

export const REDACTED_VALUE = "[REDACTED]";

export function authUserJournalPath(uid: string): string {
  return `auth/users/${uid}`;
}

function createJournalPath(input: AuthUserInput): string {
  if (input.uid) return authUserJournalPath(input.uid);
  if (input.email) return `auth/users/email:${input.email}`;
  return "auth/users/new";
}

export function redactPassword<T extends { password?: unknown }>(input: T): T {
  return input.password === undefined ? input : { ...input, password: REDACTED_VALUE };
}

export function redactPasswordHash(record: AuthUserRecord): AuthUserRecord {
  const out = { ...record };
  if (out.passwordHash !== undefined) out.passwordHash = REDACTED_VALUE;
  if (out.salt !== undefined) out.salt = REDACTED_VALUE;
  return out;
}

const PROFILE_FIELDS = new Set(["email", "emailVerified", "displayName", "phoneNumber", "disabled"]);

/** What the stored record held for each member the changes give; null when the changes give none. */
export function previousValuesFor(stored: AuthUserRecord | undefined, changes: AuthUserInput): Record<string, unknown> | null {
  const members = (Object.keys(changes) as (keyof AuthUserInput)[]).filter((key) => changes[key] !== undefined);
  if (members.length === 0) return null;
  const before: Record<string, unknown> = {};
  for (const member of members) {
    if (!stored) {
      before[member] = null;
      continue;
    }
    let value: unknown = null;
    if (PROFILE_FIELDS.has(member)) value = stored[member as keyof AuthUserRecord];
    else if (member === "photoURL") value = stored.photoUrl;
    else if (member === "password") value = stored.passwordHash !== undefined ? REDACTED_VALUE : null;
    else if (member === "customClaims") value = parseCustomClaims(stored);
    else if (member === "deleteProvider") value = stored.providerUserInfo;
    else if (member === "mfa") value = stored.mfaInfo;
    else if (member === "deleteAttribute") value = removedAttributeValues(stored, changes.deleteAttribute ?? []);
    before[member] = value ?? null;
  }
  return before;
}

const ATTRIBUTE_FIELDS: Record<string, keyof AuthUserRecord> = { DISPLAY_NAME: "displayName", PHOTO_URL: "photoUrl", EMAIL: "email" };

function removedAttributeValues(stored: AuthUserRecord, attributes: readonly string[]): Record<string, unknown> {
  return Object.fromEntries(attributes.map((name) => [name, stored[ATTRIBUTE_FIELDS[name]] ?? null]));
}

export interface AuthService {
  config: AuthConnectionConfig;
  getUser(uid: string): Promise<AuthUserRecord>;
  getUserByEmail(email: string): Promise<AuthUserRecord>;
  getUserByPhoneNumber(phone: string): Promise<AuthUserRecord>;
  createUser(input: AuthUserInput): Promise<AuthUserRecord>;
  updateUser(uid: string, changes: AuthUserInput): Promise<AuthUserRecord>;
  deleteUser(uid: string): Promise<void>;
  listUsers(maxResults?: number, pageToken?: string): Promise<AuthUsersPage>;
  /** Every user, following the pages up to the listing bound. */
  /** `onProgress` sees the users listed so far after each page but the last. */
  listAllUsers(pageSize?: number, onProgress?: (usersSoFar: readonly AuthUserRecord[]) => void): Promise<AuthUsersListing>;
  getUserUid: typeof getUserUid;
  parseCustomClaims: typeof parseCustomClaims;
}

export function createAuthService(connection: Connection | null | undefined): AuthService | undefined {
  const config = authConnectionConfig(connection);
  if (!config || !connection) return undefined;
  const update = async (uid: string, changes: AuthUserInput) =>
    readAuthUserRecord(await authRequest(config, "accounts:update", updateAccountBody(uid, changes)));
  const service: AuthService = {
    config,
    getUser: (uid) => lookupUser(config, "localId", uid),
    getUserByEmail: (email) => lookupUser(config, "email", email),
    getUserByPhoneNumber: (phone) => lookupUser(config, "phoneNumber", phone),
    listUsers: (maxResults, pageToken) => listUsersPage(config, maxResults, pageToken),
    listAllUsers: (pageSize, onProgress) => listAllUsers(config, undefined, pageSize, onProgress),
    getUserUid,
    parseCustomClaims,

    createUser: (input) =>
      journaledMutation({
        connection,
        service: "auth",
        op: "create",
        path: createJournalPath(input),
        execute: async () => {
          const after = redactPassword(input);
          const created = readAuthUserRecord(await authRequest(config, "accounts", createAccountBody(input)));
          if (!needsUpdateAfterCreate(input)) return { result: created, before: null, after };
          // The create left the claims out; without them the user is only half made.
          try {
            const uid = getUserUid(created);
            return { result: await update(uid, { customClaims: input.customClaims }), before: null, after };
          } catch (error) {
            throw new MutationCaptureError({ before: null, after: redactPassword({ ...input, uid: getUserUid(created) }) }, error);
          }
        },
      }),

    updateUser: async (uid, changes) => {
      let stored: AuthUserRecord | undefined;
      try {
        stored = await lookupUser(config, "localId", uid);
      } catch {
        stored = undefined;
      }
      return journaledMutation({
        connection,
        service: "auth",
        op: "update",
        path: authUserJournalPath(uid),
        execute: async () => ({
          result: await update(uid, changes),
          before: previousValuesFor(stored, changes),
          after: redactPassword(changes),
        }),
      });
    },

    deleteUser: async (uid) => {
      const stored = await lookupUser(config, "localId", uid);
      await journaledMutation({
        connection,
        service: "auth",
        op: "delete",
        path: authUserJournalPath(uid),
        execute: async () => {
          await authRequest(config, "accounts:delete", { localId: uid });
          return { result: undefined, before: redactPasswordHash(stored), after: null };
        },
      });
    },
  };
  return service;
}

/** The service of the current connection, made again only when the connection changes. */
export function useAuthService(): AuthService | undefined {
  const connection = useCurrentConnection();
  // The emulator's address arrives after the connection; the service follows it.
  const auth = useEmulatorConfig()?.auth;
  return useMemo(() => createAuthService(connection), [connection, auth?.host, auth?.port]);
}
