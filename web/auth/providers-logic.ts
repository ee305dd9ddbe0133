// The editor's sign-in providers and multi-factor phone factors: built from a
// stored user, compared with it, and turned into requests. Pure: tested without a DOM.
import type { LinkProviderInput, MfaEnrollmentInput } from "./auth-client";
import { generateAutoId } from "./bulk-logic";
import { getSignInProvider, type AuthUserRecord, type ProviderUserInfo } from "./user-record";

export interface AuthProviderEntry {
  providerId: string;
  uid: string;
  displayName?: string;
  email?: string;
  phoneNumber?: string;
  photoURL?: string;
}

export interface MfaPhoneFactor {
  uid: string;
  factorId: "phone";
  displayName?: string;
  phoneNumber: string;
}

const orAbsent = (text: string | undefined) => (text ? text : undefined);

function withoutAbsent<T extends object>(value: T): T {
  for (const key of Object.keys(value) as (keyof T)[]) if (value[key] === undefined) delete value[key];
  return value;
}

export function providerEntryUid(info: Pick<ProviderUserInfo, "rawId" | "federatedId">): string {
  return info.rawId || info.federatedId || "";
}

export function providerEntriesFromUser(record: AuthUserRecord): AuthProviderEntry[] {
  const entries: AuthProviderEntry[] = (record.providerUserInfo ?? [])
    .filter((info) => getSignInProvider(info.providerId))
    .map((info) =>
      withoutAbsent<AuthProviderEntry>({
        providerId: info.providerId,
        uid: providerEntryUid(info),
        displayName: orAbsent(info.displayName),
        email: orAbsent(info.email),
        phoneNumber: orAbsent(info.providerId === "phone" ? info.phoneNumber || record.phoneNumber : info.phoneNumber),
        photoURL: orAbsent(info.photoUrl),
      }),
    );
  if (entries.length > 0) return entries;
  if (record.email && record.passwordHash) entries.push(withoutAbsent({ providerId: "password", uid: record.email, email: record.email, displayName: orAbsent(record.displayName) }));
  if (record.phoneNumber) entries.push({ providerId: "phone", uid: record.phoneNumber, phoneNumber: record.phoneNumber });
  return entries;
}

export function providerEntryDiffers(stored: ProviderUserInfo, entry: AuthProviderEntry): boolean {
  return (
    providerEntryUid(stored) !== (entry.uid ?? "") ||
    stored.email !== entry.email ||
    stored.displayName !== entry.displayName ||
    stored.photoUrl !== entry.photoURL ||
    stored.phoneNumber !== entry.phoneNumber
  );
}

export function diffProviderEntries(stored: readonly ProviderUserInfo[] | undefined, entries: readonly AuthProviderEntry[]) {
  const infos = stored ?? [];
  const toDelete = infos.filter((info) => !entries.some((e) => e.providerId === info.providerId));
  const toLink = entries.filter((entry) => {
    const info = infos.find((i) => i.providerId === entry.providerId);
    return !info || providerEntryDiffers(info, entry);
  });
  return { toDelete, toLink };
}

export function providerEntriesChanged(stored: readonly ProviderUserInfo[] | undefined, entries: readonly AuthProviderEntry[]): boolean {
  const { toDelete, toLink } = diffProviderEntries(stored, entries);
  return toDelete.length > 0 || toLink.length > 0;
}

export interface LinkOptions {
  email?: string;
  photoURL?: string;
  alwaysUseEmailForPassword?: boolean;
  useContextEmailForNonPhone?: boolean;
  preferContextPhotoURL?: boolean;
  makeId?: () => string;
}

export function linkUidFor(entry: AuthProviderEntry, options: LinkOptions): string {
  const isPassword = entry.providerId === "password";
  if (options.alwaysUseEmailForPassword && isPassword && options.email) return options.email;
  if (entry.uid) return entry.uid;
  if (isPassword && options.email) return options.email;
  if (entry.providerId === "phone" && entry.phoneNumber) return entry.phoneNumber;
  return (options.makeId ?? generateAutoId)();
}

export function toLinkProviderUserInfo(entry: AuthProviderEntry, options: LinkOptions): LinkProviderInput {
  const isPassword = entry.providerId === "password";
  const isPhone = entry.providerId === "phone";
  const link: LinkProviderInput = { providerId: entry.providerId, uid: linkUidFor(entry, options) };
  if (entry.displayName) link.displayName = entry.displayName;
  if (options.email && ((options.alwaysUseEmailForPassword && isPassword) || (options.useContextEmailForNonPhone && !isPhone))) link.email = options.email;
  else if (entry.email) link.email = entry.email;
  if (entry.phoneNumber) link.phoneNumber = entry.phoneNumber;
  if (options.preferContextPhotoURL && options.photoURL) link.photoURL = options.photoURL;
  else if (entry.photoURL) link.photoURL = entry.photoURL;
  return link;
}

// The details panel of one provider.
export function stringifyFields(object: Record<string, unknown>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [key, value] of Object.entries(object)) {
    if (value !== null && value !== undefined) out[key] = typeof value === "string" ? value : JSON.stringify(value);
  }
  return out;
}

export function providerEntryFields(entry: AuthProviderEntry): Record<string, string> {
  return stringifyFields({
    providerId: entry.providerId,
    rawId: orAbsent(entry.uid),
    email: orAbsent(entry.email),
    displayName: orAbsent(entry.displayName),
    phoneNumber: entry.providerId === "phone" ? undefined : orAbsent(entry.phoneNumber),
  });
}

export function providerDetailValues(providerId: string, stored: AuthUserRecord | null | undefined, entries: readonly AuthProviderEntry[]): Record<string, string> {
  const info = stored?.providerUserInfo?.find((i) => i.providerId === providerId);
  const entry = entries.find((e) => e.providerId === providerId);
  if (info) {
    const values = stringifyFields(info as Record<string, unknown>);
    if (entry) for (const [key, value] of Object.entries(providerEntryFields(entry))) if (value) values[key] = value;
    return values;
  }
  return entry ? providerEntryFields(entry) : { providerId };
}

export function providerDetailKeys(providerId: string, values: Record<string, string>): string[] {
  return Object.keys(values).filter((key) => key !== "password" && key !== "photoUrl" && !(providerId === "phone" && key === "phoneNumber"));
}

export function isProviderFieldReadOnly(key: string, canManageProviders: boolean, isBulk: boolean): boolean {
  return !canManageProviders || key === "providerId" || key === "federatedId" || (isBulk && (key === "rawId" || key === "email"));
}

export function applyProviderFieldEdit(key: string, text: string): Partial<AuthProviderEntry> | undefined {
  if (key === "rawId") return { uid: text };
  if (key === "email" || key === "displayName" || key === "phoneNumber") return { [key]: text || undefined };
  return undefined;
}

// Phone factors.
const enrolmentId = (e: { mfaEnrollmentId?: string; uid?: string }) => e.mfaEnrollmentId || e.uid || "";

export function mfaFactorsFromUser(record: AuthUserRecord): MfaPhoneFactor[] {
  return (record.mfaInfo ?? []).flatMap((e) =>
    typeof e.phoneInfo?.phoneNumber === "string"
      ? [withoutAbsent({ uid: enrolmentId(e), factorId: "phone" as const, displayName: e.displayName, phoneNumber: e.phoneInfo.phoneNumber })]
      : [],
  );
}

export function mfaFactorsChanged(record: AuthUserRecord, factors: readonly MfaPhoneFactor[]): boolean {
  const stored = new Map((record.mfaInfo ?? []).map((e) => [e.phoneInfo?.phoneNumber ?? "", enrolmentId(e)]));
  const edited = new Map(factors.filter((f) => f.phoneNumber).map((f) => [f.phoneNumber, f.uid || ""]));
  if (stored.size !== edited.size) return true;
  for (const [phone, id] of edited) if (stored.get(phone) !== id) return true;
  return false;
}

/** The enrolments of an update of an existing user or after a UID change. */
export function updateEnrollments(factors: readonly MfaPhoneFactor[]): MfaEnrollmentInput[] {
  return factors
    .filter((f) => f.phoneNumber)
    .map((f) => withoutAbsent({ displayName: f.displayName, phoneInfo: f.phoneNumber, unobfuscatedPhoneInfo: f.phoneNumber, mfaEnrollmentId: orAbsent(f.uid) }));
}

/** The enrolments of a newly created user on an emulator: only factors with an id. */
export function createEnrollments(factors: readonly MfaPhoneFactor[]): MfaEnrollmentInput[] {
  return factors
    .filter((f) => f.phoneNumber && f.uid)
    .map((f) => withoutAbsent({ mfaEnrollmentId: f.uid, displayName: f.displayName, phoneInfo: f.phoneNumber, unobfuscatedPhoneInfo: f.phoneNumber }));
}
