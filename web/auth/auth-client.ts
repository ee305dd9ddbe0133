// The Identity Toolkit REST protocol, spoken to the Auth emulator from the page
// and to Google's service through the HTTP client plug-in.
import { getCliAccessToken, invalidateCliAccessToken } from "../connections/cli-accounts";
import type { Connection } from "../connections/connections";
import { connectionHasAuthAdmin, isEmulatorConnection } from "../connections/connections";
import { getEmulatorConfig } from "../connections/emulator-config-store";
import { emulatorFetch, nativeFetch } from "../connections/remote-calls";
import { readAuthUserRecord, type AuthUserRecord } from "./user-record";

// Google's Identity Toolkit API; a build setting (read by its full name so the build can put it in place).
export function identityToolkitBaseUrl(): string {
  return ((import.meta.env.VITE_IDENTITY_TOOLKIT_BASE_URL as string | undefined) ?? "https://identitytoolkit.googleapis.com").replace(/\/+$/, "");
}

// The emulator serves the same REST interface under the service's host name.
const EMULATOR_PATH_PREFIX = "/identitytoolkit.googleapis.com";

export type AuthConnectionConfig =
  | { projectId: string; isEmulator: true; authHost: string; authPort: number }
  | { projectId: string; isEmulator: false; accountEmail: string };

export const AUTH_CONFIGURATION_REQUIRED = "Auth configuration required";
export const LIVE_ACCOUNT_REQUIRED = "Production auth requires a Firebase CLI account";

export function authConnectionConfig(connection: Connection | null | undefined): AuthConnectionConfig | undefined {
  if (!connection) return undefined;
  const config = isEmulatorConnection(connection) ? getEmulatorConfig(connection.connectionId) : null;
  if (!connectionHasAuthAdmin(connection, config)) return undefined;
  if (isEmulatorConnection(connection)) {
    return { projectId: connection.projectId, isEmulator: true, authHost: config!.auth!.host, authPort: config!.auth!.port };
  }
  return { projectId: connection.projectId, isEmulator: false, accountEmail: connection.accountEmail };
}

export function authRequestUrl(config: AuthConnectionConfig, operation: string): string {
  const path = `/v1/projects/${encodeURIComponent(config.projectId)}/${operation}`;
  if (config.isEmulator && config.authHost && config.authPort) return `http://${config.authHost}:${config.authPort}${EMULATOR_PATH_PREFIX}${path}`;
  if (!config.isEmulator && config.accountEmail) return `${identityToolkitBaseUrl()}${path}`;
  throw new Error(AUTH_CONFIGURATION_REQUIRED);
}

export async function authAuthorizationHeader(config: AuthConnectionConfig): Promise<string> {
  if (config.isEmulator) return "Bearer owner";
  if (!config.accountEmail) throw new Error(LIVE_ACCOUNT_REQUIRED);
  return `Bearer ${await getCliAccessToken(config.accountEmail)}`;
}

/** Sends one request; a live 401 drops the token and tries once more with a fresh one. */
export async function authFetch(config: AuthConnectionConfig, operation: string, body: unknown, method = "POST"): Promise<Response> {
  const url = authRequestUrl(config, operation);
  const send = async () =>
    (config.isEmulator ? emulatorFetch : nativeFetch)(url, {
      method,
      headers: { "Content-Type": "application/json", Authorization: await authAuthorizationHeader(config) },
      body: method === "GET" ? undefined : JSON.stringify(body),
    });
  const first = await send();
  if (first.status !== 401 || config.isEmulator) return first;
  invalidateCliAccessToken(config.accountEmail);
  return send();
}

async function failureOf(response: Response): Promise<Error> {
  let body: { error?: { message?: unknown } };
  try {
    body = (await response.json()) as typeof body;
  } catch {
    body = { error: { message: response.statusText } };
  }
  const message = body?.error?.message;
  return new Error(typeof message === "string" && message ? message : `HTTP ${response.status}: ${response.statusText}`);
}

export async function authRequest<T = unknown>(config: AuthConnectionConfig, operation: string, body: unknown, method = "POST"): Promise<T> {
  const response = await authFetch(config, operation, body, method);
  if (!response.ok) throw await failureOf(response);
  return (await response.json()) as T;
}

export interface LinkProviderInput {
  providerId: string;
  uid?: string;
  email?: string;
  displayName?: string;
  photoURL?: string;
  phoneNumber?: string;
}

export interface MfaEnrollmentInput {
  mfaEnrollmentId?: string;
  displayName?: string;
  enrolledAt?: string | Date;
  phoneInfo?: string | { phoneNumber: string };
  unobfuscatedPhoneInfo?: string;
}

export interface AuthUserInput {
  uid?: string;
  email?: string;
  emailVerified?: boolean;
  displayName?: string;
  photoURL?: string;
  phoneNumber?: string;
  password?: string;
  disabled?: boolean;
  customClaims?: Record<string, unknown> | null;
  tenantId?: string;
  linkProviderUserInfo?: LinkProviderInput;
  deleteProvider?: string[];
  /** Profile attributes to remove (`DISPLAY_NAME`, `PHOTO_URL`, `EMAIL`, ...). */
  deleteAttribute?: string[];
  mfa?: { enrollments: MfaEnrollmentInput[] | null };
  /** Only when a user is made again: its first creation and last sign-in. */
  createdAt?: Date;
  lastLoginAt?: Date;
}

type Body = Record<string, unknown>;

function put(body: Body, key: string, value: unknown) {
  if (value !== undefined) body[key] = value;
}

function claimsText(claims: AuthUserInput["customClaims"]): string | undefined {
  if (claims === undefined) return undefined;
  return claims === null ? "{}" : JSON.stringify(claims);
}

function profileMembers(body: Body, input: AuthUserInput) {
  put(body, "email", input.email);
  put(body, "emailVerified", input.emailVerified);
  put(body, "displayName", input.displayName);
  put(body, "photoUrl", input.photoURL);
  put(body, "phoneNumber", input.phoneNumber);
  put(body, "password", input.password);
}

// The service's create takes `disabled` (it ignores `disableUser`) but ignores
// claims; those go in an update right after.
export function createAccountBody(input: AuthUserInput): Body {
  const body: Body = {};
  put(body, "localId", input.uid);
  profileMembers(body, input);
  put(body, "disabled", input.disabled);
  return body;
}

export function updateAccountBody(uid: string, input: AuthUserInput): Body {
  const body: Body = { localId: uid };
  profileMembers(body, input);
  put(body, "disableUser", input.disabled);
  put(body, "customAttributes", claimsText(input.customClaims));
  if (input.linkProviderUserInfo) {
    const link = input.linkProviderUserInfo;
    const info: Body = { providerId: link.providerId };
    put(info, "rawId", link.uid);
    put(info, "email", link.email);
    put(info, "displayName", link.displayName);
    put(info, "photoUrl", link.photoURL);
    put(info, "phoneNumber", link.phoneNumber);
    body.linkProviderUserInfo = info;
  }
  put(body, "deleteProvider", input.deleteProvider);
  put(body, "deleteAttribute", input.deleteAttribute);
  put(body, "createdAt", input.createdAt && String(input.createdAt.getTime()));
  put(body, "lastLoginAt", input.lastLoginAt && String(input.lastLoginAt.getTime()));
  if (input.mfa) {
    const enrollments = (input.mfa.enrollments ?? []).map((e) => {
      const out: Body = {};
      put(out, "mfaEnrollmentId", e.mfaEnrollmentId);
      put(out, "displayName", e.displayName);
      put(out, "enrolledAt", e.enrolledAt instanceof Date ? e.enrolledAt.toISOString() : e.enrolledAt);
      put(out, "phoneInfo", typeof e.phoneInfo === "object" ? e.phoneInfo.phoneNumber : e.phoneInfo);
      return out;
    });
    body.mfa = { enrollments };
  }
  return body;
}

/** Whether a create needs its claims set by an update right after. */
export function needsUpdateAfterCreate(input: AuthUserInput): boolean {
  return input.customClaims !== undefined;
}

export async function lookupUser(config: AuthConnectionConfig, by: "localId" | "email" | "phoneNumber", value: string): Promise<AuthUserRecord> {
  const answer = await authRequest<{ users?: unknown[] }>(config, "accounts:lookup", { [by]: [value] });
  const first = answer.users?.[0];
  if (first === undefined) {
    const what = by === "localId" ? "uid" : by === "email" ? "email" : "phone number";
    throw new Error(`No user found with ${what}: ${value}`);
  }
  return readAuthUserRecord(first);
}

export interface AuthUsersPage {
  users: AuthUserRecord[];
  pageToken?: string;
}

export const LIST_PAGE_SIZE = 1000;

// `accounts:query` ignores its page size and returns everyone; `accounts:batchGet` pages.
export async function listUsersPage(config: AuthConnectionConfig, maxResults = LIST_PAGE_SIZE, pageToken?: string): Promise<AuthUsersPage> {
  const query = new URLSearchParams({ maxResults: String(maxResults) });
  if (pageToken) query.set("nextPageToken", pageToken);
  const answer = await authRequest<{ users?: unknown[]; nextPageToken?: unknown }>(config, `accounts:batchGet?${query}`, undefined, "GET");
  const users = (answer.users ?? []).map(readAuthUserRecord);
  const next = typeof answer.nextPageToken === "string" && answer.nextPageToken && users.length > 0 ? answer.nextPageToken : undefined;
  return { users, pageToken: next };
}

export interface AuthUsersListing {
  users: AuthUserRecord[];
  /** True when the bound stopped the listing before its last page. */
  truncated: boolean;
}

export const LIST_USERS_BOUND = 10_000;

/** Every user, page by page, up to `bound` users. */
export async function listAllUsers(
  config: AuthConnectionConfig,
  bound = LIST_USERS_BOUND,
  pageSize = LIST_PAGE_SIZE,
  onProgress?: (usersSoFar: readonly AuthUserRecord[]) => void,
): Promise<AuthUsersListing> {
  const users: AuthUserRecord[] = [];
  let pageToken: string | undefined;
  const seenTokens = new Set<string>();
  do {
    const page = await listUsersPage(config, Math.min(pageSize, bound - users.length), pageToken);
    users.push(...page.users);
    pageToken = page.pageToken;
    if (pageToken !== undefined) onProgress?.(users);
    // A service that hands back a token it already gave would page forever.
    if (pageToken !== undefined && seenTokens.has(pageToken)) break;
    if (pageToken !== undefined) seenTokens.add(pageToken);
  } while (pageToken !== undefined && users.length < bound);
  return { users, truncated: pageToken !== undefined };
}
