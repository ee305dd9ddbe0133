// The editor's form, its checks and its writes: an update, a change of user id
// that never loses the user, bulk creation through a small pool, and a live create.
// No DOM: the drawer calls these with the connection's service.
import type { AuthUserInput } from "./auth-client";
import type { AuthService } from "./auth-service";
import {
  expandBulkUsers,
  formUserCount,
  generateAutoId,
  isValidEmailOrPattern,
  randomAvatarPlaceholder,
  validateBulkInput,
  type AuthUserForm,
} from "./bulk-logic";
import type { AuthCapabilities } from "./capabilities";
import {
  createEnrollments,
  diffProviderEntries,
  mfaFactorsChanged,
  providerEntriesChanged,
  toLinkProviderUserInfo,
  updateEnrollments,
  type AuthProviderEntry,
  type MfaPhoneFactor,
} from "./providers-logic";
import { runPool, WRITE_POOL_SIZE } from "./users-logic";
import { extractEmulatorPassword, getUserUid, parseCustomClaims, type AuthUserRecord } from "./user-record";

export type { AuthUserForm };

export function formFromUser(record: AuthUserRecord): AuthUserForm {
  return {
    email: record.email ?? "",
    displayName: record.displayName ?? "",
    photoURL: record.photoUrl ?? "",
    phoneNumber: record.phoneNumber ?? "",
    uid: getUserUid(record),
    emailVerified: record.emailVerified ?? true,
  };
}

export function emptyUserForm(canRandomAvatar: boolean): AuthUserForm {
  return { email: "", displayName: "", photoURL: canRandomAvatar ? randomAvatarPlaceholder() : "", phoneNumber: "", uid: "", emailVerified: true };
}

/** The key of what the drawer has loaded: a new user, or an existing one (its JSON view apart). */
export function drawerIdentity(route: { isOpen: boolean; user: AuthUserRecord | null; isNew: boolean; viewJson: boolean }): string | undefined {
  if (!route.isOpen) return undefined;
  if (route.isNew) return "__new__";
  const id = route.user ? getUserUid(route.user) || "__loading__" : "__loading__";
  return route.viewJson ? `${id}:json` : id;
}

export const claimsTextOf = (record: AuthUserRecord) => {
  const claims = parseCustomClaims(record);
  return claims ? JSON.stringify(claims, null, 2) : "";
};

/** Everything the drawer edits. */
export interface EditorState {
  form: AuthUserForm;
  claimsText: string;
  entries: AuthProviderEntry[];
  providerPassword: string;
  factors: MfaPhoneFactor[];
}

export function hasChanges(user: AuthUserRecord, state: EditorState, caps: AuthCapabilities): boolean {
  const loaded = formFromUser(user);
  const { form } = state;
  const phoneEntry = state.entries.find((e) => e.providerId === "phone");
  return (
    form.uid.trim() !== getUserUid(user) ||
    form.email !== loaded.email ||
    form.emailVerified !== loaded.emailVerified ||
    form.displayName !== loaded.displayName ||
    form.photoURL !== loaded.photoURL ||
    (phoneEntry?.phoneNumber?.trim() || undefined) !== user.phoneNumber ||
    state.providerPassword !== (extractEmulatorPassword(user.passwordHash) ?? "") ||
    state.claimsText !== claimsTextOf(user) ||
    (caps.canManageProviders && providerEntriesChanged(user.providerUserInfo, state.entries)) ||
    (caps.showMfaSection && mfaFactorsChanged(user, state.factors))
  );
}

/** What the checks settle for the writes. */
export interface PreparedSave {
  email: string;
  phoneNumber?: string;
  password?: string;
  hasPasswordProvider: boolean;
  claims?: Record<string, unknown>;
}

export const CLAIMS_NOT_OBJECT = 'Custom claims must be a JSON object (e.g., {"role": "admin"})';
export const CLAIMS_INVALID_JSON = "Invalid JSON in custom claims";
export const MAX_BULK_WITHOUT_ASKING = 1000;

/** The ordered checks of a save; the first that fails gives its text (translated through `t`). */
export function checkSave(
  state: EditorState,
  caps: AuthCapabilities,
  isNew: boolean,
  t: (key: string) => string,
): { error: string } | { prepared: PreparedSave } {
  const { form, entries } = state;
  const email = form.email.trim();
  const isLiveCreate = isNew && !caps.canManageProviders;
  const phoneOnly = caps.canManageProviders && entries.length === 1 && entries[0].providerId === "phone";
  if (caps.canManageProviders) {
    if (entries.length === 0) return { error: "Please select at least one sign-in provider" };
    if (!email && !phoneOnly) return { error: t("auth.emailRequired") };
  } else if (!email && !form.phoneNumber.trim()) {
    return { error: t("auth.emailOrPhoneRequired") };
  }
  if (email && !isValidEmailOrPattern(email)) return { error: t("auth.invalidEmail") };
  const hasPasswordProvider = !isLiveCreate && entries.some((e) => e.providerId === "password");
  if ((isNew && hasPasswordProvider && !state.providerPassword) || (isLiveCreate && email && !state.providerPassword)) {
    return { error: t("auth.passwordRequired") };
  }
  const phoneEntry = entries.find((e) => e.providerId === "phone");
  const phoneNumber = (isLiveCreate ? form.phoneNumber.trim() : (phoneEntry?.phoneNumber ?? "").trim()) || undefined;
  if (isNew && phoneEntry && !phoneNumber) return { error: t("auth.phoneNumberRequired") };
  let password: string | undefined;
  if (isLiveCreate || !caps.canManageProviders) password = state.providerPassword.trim() || undefined;
  else password = hasPasswordProvider && state.providerPassword ? state.providerPassword : undefined;
  if (isNew && caps.canBulkCreate) {
    const bulk = validateBulkInput(form, email, { requireUidPattern: caps.canManageProviders });
    if (bulk) return { error: t(bulk) };
    // The same phone number for every user: the service refuses it for all but the first.
    if (formUserCount(form) > 1 && phoneNumber) return { error: "A phone number can belong to one user only: remove it to create several users at once" };
  }
  if (caps.showMfaSection && state.factors.some((f) => !f.phoneNumber.trim())) return { error: "All MFA factors must have a phone number" };
  let claims: Record<string, unknown> | undefined;
  if (state.claimsText.trim()) {
    let parsed: unknown;
    try {
      parsed = JSON.parse(state.claimsText);
    } catch {
      return { error: CLAIMS_INVALID_JSON };
    }
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return { error: CLAIMS_NOT_OBJECT };
    claims = parsed as Record<string, unknown>;
  }
  return { prepared: { email, phoneNumber, password, hasPasswordProvider, claims } };
}

// Path B: an existing user, each member only when it differs; an emptied field is removed.
export function updateChanges(user: AuthUserRecord, state: EditorState, prepared: PreparedSave, caps: AuthCapabilities): AuthUserInput {
  const { form } = state;
  const changes: AuthUserInput = {};
  const removed: string[] = [];
  const text = (formValue: string, stored: string | undefined, member: "email" | "displayName" | "photoURL", attribute: string) => {
    if (formValue === (stored ?? "")) return;
    if (formValue) changes[member] = formValue;
    else removed.push(attribute);
  };
  text(form.email, user.email, "email", "EMAIL");
  if (form.emailVerified !== (user.emailVerified ?? true)) changes.emailVerified = form.emailVerified;
  text(form.displayName, user.displayName, "displayName", "DISPLAY_NAME");
  text(form.photoURL, user.photoUrl, "photoURL", "PHOTO_URL");
  if (prepared.phoneNumber !== user.phoneNumber) {
    if (prepared.phoneNumber) changes.phoneNumber = prepared.phoneNumber;
    else changes.deleteProvider = ["phone"];
  }
  // Sent only when it changed: sending it again would rotate the salt.
  if (prepared.password && prepared.password !== (extractEmulatorPassword(user.passwordHash) ?? "")) changes.password = prepared.password;
  const storedClaims = parseCustomClaims(user);
  if (state.claimsText === "" && storedClaims) changes.customClaims = {};
  else if (prepared.claims && JSON.stringify(prepared.claims) !== JSON.stringify(storedClaims ?? "")) changes.customClaims = prepared.claims;
  if (caps.showMfaSection && mfaFactorsChanged(user, state.factors)) {
    const enrollments = updateEnrollments(state.factors);
    changes.mfa = { enrollments: enrollments.length > 0 ? enrollments : null };
  }
  if (removed.length > 0) changes.deleteAttribute = removed;
  return changes;
}

export async function updateExistingUser(service: AuthService, user: AuthUserRecord, state: EditorState, prepared: PreparedSave, caps: AuthCapabilities) {
  const uid = getUserUid(user);
  const changes = updateChanges(user, state, prepared, caps);
  if (Object.keys(changes).length > 0) await service.updateUser(uid, changes);
  if (!caps.canManageProviders || !providerEntriesChanged(user.providerUserInfo, state.entries)) return;
  const { toDelete, toLink } = diffProviderEntries(user.providerUserInfo, state.entries);
  for (const info of toDelete) await service.updateUser(uid, { deleteProvider: [info.providerId] });
  for (const entry of toLink) await service.updateUser(uid, { linkProviderUserInfo: toLinkProviderUserInfo(entry, { email: user.email }) });
}

// The profile of a user made from the form (absent where the form is empty).
function formInput(form: AuthUserForm, email: string, prepared: PreparedSave): AuthUserInput {
  return {
    email: email || undefined,
    emailVerified: form.emailVerified,
    displayName: form.displayName || undefined,
    photoURL: form.photoURL || undefined,
    phoneNumber: prepared.phoneNumber,
    password: prepared.password,
    customClaims: prepared.claims,
  };
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function userExists(service: AuthService, uid: string): Promise<boolean> {
  try {
    await service.getUser(uid);
    return true;
  } catch (error) {
    if (messageOf(error).startsWith("No user found with uid:")) return false;
    throw error;
  }
}

// Makes a user from its parts, step by step; the steps that follow the create
// carry what the create itself does not take.
async function buildUser(
  service: AuthService,
  input: AuthUserInput,
  links: AuthUserInput["linkProviderUserInfo"][],
  enrollments: AuthUserInput["mfa"] | undefined,
  dates?: { createdAt?: Date; lastLoginAt?: Date },
) {
  await service.createUser(input);
  const uid = input.uid!;
  for (const link of links) await service.updateUser(uid, { linkProviderUserInfo: link });
  if (enrollments) await service.updateUser(uid, { mfa: enrollments });
  if (dates?.createdAt || dates?.lastLoginAt) await service.updateUser(uid, { createdAt: dates.createdAt, lastLoginAt: dates.lastLoginAt });
}

export const uidTakenMessage = (uid: string) => `A user with the UID ${uid} already exists`;

/**
 * Path A: the user under a new id. The new id must be free; the old user is read
 * afresh and kept; after the delete, any failure removes what exists of the new
 * user and makes the old one again from what was kept.
 */
export async function changeUserUid(service: AuthService, user: AuthUserRecord, newUid: string, state: EditorState, prepared: PreparedSave, caps: AuthCapabilities) {
  const oldUid = getUserUid(user);
  if (await userExists(service, newUid)) throw new Error(uidTakenMessage(newUid));
  const kept = await service.getUser(oldUid);
  const { form } = state;
  const input: AuthUserInput = { uid: newUid, ...formInput(form, form.email, prepared), disabled: kept.disabled, tenantId: kept.tenantId };
  const links = caps.canManageProviders
    ? state.entries.map((entry) => toLinkProviderUserInfo(entry, { email: form.email, alwaysUseEmailForPassword: true }))
    : [];
  const enrollments = caps.showMfaSection && state.factors.length > 0 ? { enrollments: updateEnrollments(state.factors) } : undefined;
  await service.deleteUser(oldUid);
  try {
    await buildUser(service, input, links, enrollments);
  } catch (error) {
    await restoreUser(service, kept, newUid, error);
    throw error;
  }
}

async function restoreUser(service: AuthService, kept: AuthUserRecord, newUid: string, cause: unknown) {
  const oldUid = getUserUid(kept);
  try {
    if (await userExists(service, newUid)) await service.deleteUser(newUid);
    const password = extractEmulatorPassword(kept.passwordHash);
    await buildUser(
      service,
      {
        uid: oldUid,
        email: kept.email,
        emailVerified: kept.emailVerified,
        displayName: kept.displayName,
        photoURL: kept.photoUrl,
        phoneNumber: kept.phoneNumber,
        password,
        disabled: kept.disabled,
        customClaims: parseCustomClaims(kept),
        tenantId: kept.tenantId,
      },
      (kept.providerUserInfo ?? []).map((info) => ({ providerId: info.providerId, uid: info.rawId || info.federatedId, email: info.email, displayName: info.displayName, photoURL: info.photoUrl, phoneNumber: info.phoneNumber })),
      kept.mfaInfo?.length
        ? { enrollments: kept.mfaInfo.map((e) => ({ mfaEnrollmentId: e.mfaEnrollmentId, displayName: e.displayName, phoneInfo: e.phoneInfo?.phoneNumber, enrolledAt: e.enrolledAt })) }
        : undefined,
      { createdAt: kept.createdAt, lastLoginAt: kept.lastLoginAt },
    );
  } catch (restoreError) {
    throw new Error(`${messageOf(cause)}; restoring the user ${oldUid} failed too: ${messageOf(restoreError)}`);
  }
}

/** Path C: every record of the form, through a small pool; failures are counted and the first three named. */
export async function createBulkUsers(service: AuthService, state: EditorState, prepared: PreparedSave, caps: AuthCapabilities, poolSize = WRITE_POOL_SIZE) {
  const records = expandBulkUsers(state.form);
  const enrollments = caps.showMfaSection ? createEnrollments(state.factors) : [];
  const results = await runPool(records, poolSize, (record) => {
    const uid = record.uid.trim() || generateAutoId();
    const input: AuthUserInput = {
      uid,
      email: record.email || undefined,
      emailVerified: record.emailVerified ?? false,
      displayName: record.displayName || undefined,
      photoURL: record.photoURL || undefined,
      phoneNumber: prepared.phoneNumber,
      password: prepared.hasPasswordProvider ? prepared.password : undefined,
      customClaims: prepared.claims,
    };
    const links = state.entries.map((entry) =>
      toLinkProviderUserInfo(entry, {
        email: record.email,
        photoURL: record.photoURL,
        alwaysUseEmailForPassword: true,
        useContextEmailForNonPhone: true,
        preferContextPhotoURL: true,
      }),
    );
    return buildUser(service, input, links, enrollments.length > 0 ? { enrollments } : undefined);
  });
  const failures = results.flatMap((r, i) => (r.status === "rejected" ? [`User ${i + 1}: ${messageOf(r.reason)}`] : []));
  if (failures.length > 0) throw new Error(`Failed to create ${failures.length} user(s): ${failures.slice(0, 3).join("; ")}`);
}

/** Path D: one user on a live project; the service assigns the id. */
export async function createLiveUser(service: AuthService, state: EditorState, prepared: PreparedSave) {
  await service.createUser(formInput(state.form, prepared.email, prepared));
}
