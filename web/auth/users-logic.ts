// Search, sort, dates and labels of the users list. Pure: tested without a DOM.
import { parseSearchTerm } from "../ui/helpers/search-term";
import { getUserUid, userProviderIds, type AuthUserRecord } from "./user-record";

// What a term is looked for in, made once per user record: the lower-cased
// name, e-mail and uid, and the provider ids as they are, each part apart.
const SEARCH_SEPARATOR = "\u0000";
const searchTexts = new WeakMap<AuthUserRecord, string>();

function searchTextOf(user: AuthUserRecord): string {
  let text = searchTexts.get(user);
  if (text === undefined) {
    const parts = [(user.displayName ?? "").toLowerCase(), (user.email ?? "").toLowerCase(), getUserUid(user).toLowerCase(), userProviderIds(user).join(",")];
    text = parts.join(SEARCH_SEPARATOR);
    searchTexts.set(user, text);
  }
  return text;
}

/**
 * Makes the search texts of the users from `from` on, a few hundred at a time while `hasTime()`
 * holds, so that a first search finds them made; answers the index it stopped at.
 */
export function prepareAuthSearchTexts(users: readonly AuthUserRecord[], from: number, hasTime: () => boolean): number {
  let next = from;
  while (next < users.length) {
    for (const end = Math.min(users.length, next + 250); next < end; next++) searchTextOf(users[next]);
    if (!hasTime()) break;
  }
  return next;
}

/** The users matching the filter text, in their order; without a term, the list given. */
export function filterAuthUsers(users: readonly AuthUserRecord[], text: string): readonly AuthUserRecord[] {
  const { isNegative, term } = parseSearchTerm(text);
  if (term === "") return users;
  const matches = term.includes(SEARCH_SEPARATOR)
    ? (user: AuthUserRecord) => searchTextOf(user).split(SEARCH_SEPARATOR).some((part) => part.includes(term))
    : (user: AuthUserRecord) => searchTextOf(user).includes(term);
  return users.filter((user) => matches(user) !== isNegative);
}

export type AuthSortColumn = "displayName" | "email" | "createdAt" | "lastLoginAt";

export interface AuthUsersSort {
  column?: string;
  direction: "ascending" | "descending";
}

export const INITIAL_AUTH_SORT: AuthUsersSort = { column: "createdAt", direction: "descending" };

const DIGITS = /^\d+$/;

export function toDate(value: unknown): Date | undefined {
  if (value === undefined || value === null) return undefined;
  let date: Date;
  if (value instanceof Date) date = value;
  else if (typeof value === "string") date = DIGITS.test(value) ? new Date(Number(value)) : new Date(value);
  else if (typeof value === "number") date = new Date(value);
  else date = new Date(String(value));
  return Number.isNaN(date.getTime()) ? undefined : date;
}

export function userTimestampMs(value: unknown): number {
  if (typeof value === "number") return Number.isNaN(value) ? 0 : value;
  return toDate(value)?.getTime() ?? 0;
}

// What `toLocaleString()` shows, from one formatter instead of one made per call.
let localDateFormat: Intl.DateTimeFormat | undefined;

export function formatLocalDate(value: unknown): string {
  const date = toDate(value);
  if (!date) return "";
  localDateFormat ??= new Intl.DateTimeFormat(undefined, { year: "numeric", month: "numeric", day: "numeric", hour: "numeric", minute: "numeric", second: "numeric" });
  return localDateFormat.format(date);
}

export function formatIsoDate(value: unknown): string {
  return toDate(value)?.toISOString() ?? "";
}

// Texts compare by character codes, so upper case sorts before lower case.
export function sortAuthUsers(users: readonly AuthUserRecord[], sort: AuthUsersSort): AuthUserRecord[] {
  const column = sort.column;
  let keyOf: ((user: AuthUserRecord) => string | number) | undefined;
  if (column === "displayName" || column === "email") keyOf = (user) => user[column] ?? "";
  else if (column === "createdAt" || column === "lastLoginAt") keyOf = (user) => userTimestampMs(user[column]);
  if (!keyOf) return [...users];
  const sign = sort.direction === "descending" ? -1 : 1;
  // Each key is read once; Array.prototype.sort is stable, so equal keys keep their list order.
  const keyed = users.map((user) => ({ user, key: keyOf(user) }));
  keyed.sort((a, b) => sign * (a.key < b.key ? -1 : a.key > b.key ? 1 : 0));
  return keyed.map((entry) => entry.user);
}

export function compareUsersByUid(a: AuthUserRecord, b: AuthUserRecord): number {
  return getUserUid(a).localeCompare(getUserUid(b));
}

export const COPYABLE_AUTH_FIELDS = ["displayName", "email", "phoneNumber", "uid", "createdAt", "lastLoginAt"] as const;
export type CopyableAuthField = (typeof COPYABLE_AUTH_FIELDS)[number];

export const AUTH_FIELD_LABEL_KEYS: Record<CopyableAuthField, string> = {
  displayName: "auth.displayName",
  email: "auth.email",
  phoneNumber: "auth.phoneNumber",
  uid: "auth.userUID",
  createdAt: "auth.createdAt",
  lastLoginAt: "auth.lastLoginAt",
};

export function authFieldAt(target: EventTarget | null): CopyableAuthField | undefined {
  const element = target instanceof Element ? target.closest("[data-auth-field]") : null;
  const field = element?.getAttribute("data-auth-field");
  return (COPYABLE_AUTH_FIELDS as readonly string[]).includes(field ?? "") ? (field as CopyableAuthField) : undefined;
}

export function authFieldValue(record: AuthUserRecord, uid: string, field: CopyableAuthField): string {
  switch (field) {
    case "displayName":
    case "email":
    case "phoneNumber":
      return record[field] ?? "";
    case "uid":
      return uid;
    case "createdAt":
    case "lastLoginAt":
      return formatIsoDate(record[field]);
  }
}

export function userDisplayLabel(record: AuthUserRecord): string {
  return record.email || record.displayName || getUserUid(record) || "";
}

/** Whether the bulk toggle disables (fewer than half are disabled) or enables. */
export function bulkToggleDisables(users: readonly AuthUserRecord[]): boolean {
  const disabled = users.filter((u) => u.disabled === true).length;
  return disabled < users.length / 2;
}

/** Runs `task` for every item with at most `size` at once; settles every item, in order. */
export async function runPool<T, R>(items: readonly T[], size: number, task: (item: T) => Promise<R>): Promise<PromiseSettledResult<R>[]> {
  const results: PromiseSettledResult<R>[] = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const index = next++;
      try {
        results[index] = { status: "fulfilled", value: await task(items[index]) };
      } catch (reason) {
        results[index] = { status: "rejected", reason };
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(size, items.length) }, worker));
  return results;
}

export const WRITE_POOL_SIZE = 8;
