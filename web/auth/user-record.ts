// The one shape of an Auth user, as the service sends it, as the cache holds
// it and as the editor and the journal see it. Pure: no DOM, no connection.
import { z } from "zod";
import { nativeStoreSchemas, refineNativeStoreSchema } from "../foundation/storage/schemas";

const DIGITS = /^\d+$/;

// A valid date, or nothing: dates never fail a read.
export function readDate(value: unknown, unit: "ms" | "s" = "ms"): Date | undefined {
  let date: Date | undefined;
  const scale = unit === "s" ? 1000 : 1;
  if (value instanceof Date) date = value;
  else if (typeof value === "number") date = new Date(value * scale);
  else if (typeof value === "string") date = DIGITS.test(value) ? new Date(Number(value) * scale) : new Date(value);
  return date && !Number.isNaN(date.getTime()) ? date : undefined;
}

const dateField = z.unknown().transform((value) => readDate(value));
// The service counts `validSince` in seconds; a cached record holds an ISO text.
const secondsDateField = z.unknown().transform((value) => readDate(value, typeof value === "string" && DIGITS.test(value) ? "s" : "ms"));

const phoneInfoField = z.unknown().transform((value): { phoneNumber: string } | undefined => {
  if (typeof value === "string") return { phoneNumber: value };
  if (typeof value === "object" && value !== null && typeof (value as { phoneNumber?: unknown }).phoneNumber === "string") {
    return { phoneNumber: (value as { phoneNumber: string }).phoneNumber };
  }
  return undefined;
});

export const providerUserInfoSchema = z.looseObject({
  providerId: z.string(),
  displayName: z.string().optional(),
  photoUrl: z.string().optional(),
  federatedId: z.string().optional(),
  email: z.string().optional(),
  rawId: z.string().optional(),
  screenName: z.string().optional(),
  phoneNumber: z.string().optional(),
});

export const mfaEnrollmentSchema = z.object({
  mfaEnrollmentId: z.string().optional(),
  uid: z.string().optional(),
  displayName: z.string().optional(),
  enrolledAt: dateField.optional(),
  phoneInfo: phoneInfoField.optional(),
  unobfuscatedPhoneInfo: z.string().optional(),
});

// Keys the table does not name are dropped (zod's default for objects).
export const authUserRecordSchema = z.object({
  localId: z.string().optional(),
  uid: z.string().optional(),
  email: z.string().optional(),
  emailVerified: z.boolean().optional(),
  displayName: z.string().optional(),
  photoUrl: z.string().optional(),
  phoneNumber: z.string().optional(),
  disabled: z.boolean().optional(),
  createdAt: dateField.optional(),
  lastLoginAt: dateField.optional(),
  lastRefreshAt: dateField.optional(),
  validSince: secondsDateField.optional(),
  providerUserInfo: z.array(providerUserInfoSchema).optional(),
  passwordHash: z.string().optional(),
  salt: z.string().optional(),
  passwordUpdatedAt: z.number().optional(),
  customClaims: z.record(z.string(), z.unknown()).optional(),
  customAttributes: z.string().optional(),
  tenantId: z.string().optional(),
  initialEmail: z.string().optional(),
  mfaInfo: z.array(mfaEnrollmentSchema).optional(),
});

export type AuthUserRecord = z.output<typeof authUserRecordSchema>;
export type ProviderUserInfo = z.output<typeof providerUserInfoSchema>;
export type MfaEnrollment = z.output<typeof mfaEnrollmentSchema>;

// A transform leaves an absent value as an explicit `undefined` member; drop
// those so a record has only the members it really holds.
function withoutUndefined<T extends object>(value: T): T {
  for (const key of Object.keys(value) as (keyof T)[]) if (value[key] === undefined) delete value[key];
  return value;
}

/** Reads one user; a field of the wrong type throws the schema's error. */
export function readAuthUserRecord(value: unknown): AuthUserRecord {
  const record = withoutUndefined(authUserRecordSchema.parse(value));
  if (record.mfaInfo) record.mfaInfo = record.mfaInfo.map(withoutUndefined);
  return record;
}

export const authUsersByProjectSchema = z.record(z.string(), z.array(authUserRecordSchema.transform((r) => withoutUndefined(r))));

/** Sets the cache key's schema to the user record; run once when the Auth pages load. */
export function registerAuthUsersCacheSchema(): void {
  if (nativeStoreSchemas.authUsersByProject !== authUsersByProjectSchema) refineNativeStoreSchema("authUsersByProject", authUsersByProjectSchema);
}

/** The saved form of a user: everything but the password hash and salt. */
export function withoutPasswordSecrets(record: AuthUserRecord): AuthUserRecord {
  if (record.passwordHash === undefined && record.salt === undefined) return record;
  const { passwordHash: _hash, salt: _salt, ...rest } = record;
  return rest;
}

export function getUserUid(record: Pick<AuthUserRecord, "localId" | "uid">): string {
  return record.localId || record.uid || "";
}

export function parseCustomClaims(record: Pick<AuthUserRecord, "customClaims" | "customAttributes">): Record<string, unknown> | undefined {
  if (record.customClaims) return record.customClaims;
  if (record.customAttributes === undefined) return undefined;
  try {
    const parsed: unknown = JSON.parse(record.customAttributes);
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : undefined;
  } catch {
    return undefined;
  }
}

// The emulator keeps a test user's password in the last segment of its hash.
export function extractEmulatorPassword(passwordHash: string | undefined): string | undefined {
  if (passwordHash === undefined) return undefined;
  const match = /(?:^|:)password=([^:]+)$/.exec(passwordHash);
  return match?.[1];
}

export interface SignInProvider {
  id: string;
  name: string;
}

export const SIGN_IN_PROVIDERS: readonly SignInProvider[] = [
  { id: "password", name: "Email/Password" },
  { id: "phone", name: "Phone" },
  { id: "google.com", name: "Google" },
  { id: "facebook.com", name: "Facebook" },
  { id: "twitter.com", name: "Twitter/X" },
  { id: "github.com", name: "GitHub" },
  { id: "apple.com", name: "Apple" },
  { id: "microsoft.com", name: "Microsoft" },
  { id: "yahoo.com", name: "Yahoo" },
  { id: "gc.apple.com", name: "Game Center" },
  { id: "playgames.google.com", name: "Play Games" },
  { id: "oidc", name: "OIDC" },
  { id: "saml", name: "SAML" },
];

const PROVIDERS_BY_ID = new Map(SIGN_IN_PROVIDERS.map((p) => [p.id, p]));

export function getSignInProvider(id: string): SignInProvider | undefined {
  return PROVIDERS_BY_ID.get(id);
}

export function userProviderIds(record: AuthUserRecord): string[] {
  const linked = (record.providerUserInfo ?? []).map((p) => p.providerId).filter((id) => PROVIDERS_BY_ID.has(id));
  if (linked.length > 0) return linked;
  if (record.email && record.passwordHash) return ["password"];
  if (record.phoneNumber) return ["phone"];
  return [];
}
