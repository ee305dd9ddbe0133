// Bracket ranges that let one create form stand for many users, the avatar
// placeholders, auto-fill and automatic ids. Pure: tested without a DOM.

export interface AuthUserForm {
  email: string;
  displayName: string;
  photoURL: string;
  phoneNumber: string;
  uid: string;
  emailVerified: boolean;
}

// Build settings (read by their full names so the build can put them in place).
export const AVATAR_BASE_URL = ((import.meta.env.VITE_AVATAR_BASE_URL as string | undefined) ?? "https://assets.dunmark.app/avatars").replace(/\/+$/, "");
export const PLACEHOLDER_EMAIL_DOMAIN = (import.meta.env.VITE_PLACEHOLDER_EMAIL_DOMAIN as string | undefined) ?? "example.com";
export const AUTO_FILL_DEFAULT_PASSWORD = (import.meta.env.VITE_AUTO_FILL_DEFAULT_PASSWORD as string | undefined) ?? "velmoric582";

export const AUTO_ID_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
export const BULK_FIELDS = ["displayName", "email", "photoURL", "uid"] as const;
export type BulkField = (typeof BULK_FIELDS)[number];

export type BulkPattern =
  | { hasPattern: false }
  | { hasPattern: true; pattern: string; start: number | string; end: number | string; prefix: string; suffix: string };

const NUMERIC_RANGE = /\[(\d+)-(\d+)\]/;
const LETTER_RANGE = /\[([A-Za-z])-([A-Za-z])\]/;
const ANY_RANGE = /\[(?:\d+-\d+|[A-Za-z]-[A-Za-z])\]/g;

export function parseBulkPattern(text: string): BulkPattern {
  const numeric = NUMERIC_RANGE.exec(text);
  if (numeric) {
    return {
      hasPattern: true,
      pattern: text,
      start: Number(numeric[1]),
      end: Number(numeric[2]),
      prefix: text.slice(0, numeric.index),
      suffix: text.slice(numeric.index + numeric[0].length),
    };
  }
  const letter = LETTER_RANGE.exec(text);
  if (letter) {
    return {
      hasPattern: true,
      pattern: text,
      start: letter[1].toLowerCase(),
      end: letter[2].toLowerCase(),
      prefix: text.slice(0, letter.index),
      suffix: text.slice(letter.index + letter[0].length),
    };
  }
  return { hasPattern: false };
}

function rangeValues(start: number | string, end: number | string): string[] {
  const out: string[] = [];
  if (typeof start === "number" && typeof end === "number") {
    for (let n = start; n <= end; n++) out.push(String(n));
  } else if (typeof start === "string" && typeof end === "string") {
    for (let c = start.charCodeAt(0); c <= end.charCodeAt(0); c++) out.push(String.fromCharCode(c));
  }
  return out;
}

export function expandBulkPattern(pattern: BulkPattern): string[] {
  if (!pattern.hasPattern) return [];
  return rangeValues(pattern.start, pattern.end).map((value) => pattern.prefix + value + pattern.suffix);
}

export function bulkRangeSize(start: number | string, end: number | string): number {
  return rangeValues(start, end).length;
}

export function bulkPatternSize(text: string): number {
  const pattern = parseBulkPattern(text);
  return pattern.hasPattern ? bulkRangeSize(pattern.start, pattern.end) : 0;
}

export function replaceBulkRange(text: string, start: number | string, end: number | string): string {
  const pattern = parseBulkPattern(text);
  return pattern.hasPattern ? `${pattern.prefix}[${start}-${end}]${pattern.suffix}` : text;
}

export type BulkKind = "numeric" | "letter";

export function bulkPatternKind(text: string): BulkKind | undefined {
  const pattern = parseBulkPattern(text);
  if (!pattern.hasPattern) return undefined;
  return typeof pattern.start === "number" ? "numeric" : "letter";
}

export function bulkKindOfForm(form: AuthUserForm): BulkKind {
  const kind = bulkPatternKind(form.email);
  if (kind) return kind;
  for (const field of BULK_FIELDS) {
    const other = bulkPatternKind(form[field]);
    if (other) return other;
  }
  return "numeric";
}

export function letterRange(n: number): [string, string] {
  return ["a", String.fromCharCode("a".charCodeAt(0) + n - 1)];
}

export function bulkRangeFor(n: number, kind: BulkKind): [number | string, number | string] {
  return kind === "letter" ? letterRange(n) : [1, n];
}

export function stripBulkPatterns(text: string): string {
  return text.replace(ANY_RANGE, "");
}

export function cleanBulkEmail(text: string): string {
  return stripBulkPatterns(text).replace("-@", "@").replace(/-$/, "");
}

export function injectEmailRange(email: string, start: number | string, end: number | string): string {
  if (parseBulkPattern(email).hasPattern) return replaceBulkRange(email, start, end);
  const range = `[${start}-${end}]`;
  const clean = cleanBulkEmail(email);
  const at = clean.indexOf("@");
  if (at >= 0) {
    const local = clean.slice(0, at).replace(/-$/, "");
    const domain = clean.slice(at + 1);
    return local ? `${local}-${range}@${domain}` : `${range}@${domain}`;
  }
  const local = clean.replace(/-$/, "");
  return local ? `${local}-${range}@${PLACEHOLDER_EMAIL_DOMAIN}` : `${range}@${PLACEHOLDER_EMAIL_DOMAIN}`;
}

export function injectNameRange(name: string, start: number | string, end: number | string): string {
  if (parseBulkPattern(name).hasPattern) return replaceBulkRange(name, start, end);
  const base = stripBulkPatterns(name).trimEnd();
  return base ? `${base} [${start}-${end}]` : `[${start}-${end}]`;
}

function firstPatternField(form: AuthUserForm): BulkField | undefined {
  return BULK_FIELDS.find((field) => parseBulkPattern(form[field]).hasPattern);
}

export function bulkUserCount(form: AuthUserForm): number {
  const field = firstPatternField(form);
  return field ? bulkPatternSize(form[field]) : 0;
}

export function findBulkRange(form: AuthUserForm): { start: number | string; end: number | string } | undefined {
  const field = firstPatternField(form);
  if (!field) return undefined;
  const pattern = parseBulkPattern(form[field]);
  return pattern.hasPattern ? { start: pattern.start, end: pattern.end } : undefined;
}

/** The editor's user count: one at least. */
export function formUserCount(form: AuthUserForm): number {
  return Math.max(bulkUserCount(form), 1);
}

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isValidEmailOrPattern(text: string): boolean {
  const trimmed = text.trim();
  if (!trimmed) return false;
  const pattern = parseBulkPattern(trimmed);
  if (pattern.hasPattern) {
    const all = expandBulkPattern(pattern);
    return all.length > 0 && all.every((email) => EMAIL_PATTERN.test(email));
  }
  return EMAIL_PATTERN.test(trimmed);
}

/** The dictionary key of the first bulk rule the form breaks, or undefined. */
export function validateBulkInput(form: AuthUserForm, email: string, options: { requireUidPattern: boolean }): string | undefined {
  if (formUserCount(form) <= 1) return undefined;
  const trimmed = email.trim();
  if (!trimmed || !parseBulkPattern(trimmed).hasPattern) return "auth.emailPatternRequiredForBulk";
  const uid = form.uid.trim();
  if (options.requireUidPattern && uid && !parseBulkPattern(uid).hasPattern) return "auth.uidPatternRequired";
  return undefined;
}

// Avatar placeholders: image n, a random image, or one image per user of a range.
const PLACEHOLDER_NUMBER = /^placeholder:\/\/(\d+)\.png$/i;
const PLACEHOLDER_RANDOM = /^placeholder:\/\/\{n\}\.png$/i;
const PLACEHOLDER_RANGE = /^placeholder:\/\/\[(\d+)-(\d+)\]\.png$/i;

const randomInt = (low: number, high: number) => low + Math.floor(Math.random() * (high - low + 1));

export function randomAvatarPlaceholder(): string {
  return `placeholder://${randomInt(1, 100)}.png`;
}

export function isAvatarPlaceholder(text: string): boolean {
  return PLACEHOLDER_NUMBER.test(text) || PLACEHOLDER_RANDOM.test(text) || PLACEHOLDER_RANGE.test(text);
}

export function isAvatarUrl(text: string): boolean {
  return isAvatarPlaceholder(text) || text.startsWith(AVATAR_BASE_URL);
}

export function wrapAvatarIndex(n: number): number {
  return ((((n - 1) % 100) + 100) % 100) + 1;
}

export function avatarPlaceholderForCount(n: number): string {
  return n <= 1 ? randomAvatarPlaceholder() : `placeholder://[1-${n}].png`;
}

export function collapseAvatarRange(text: string): string {
  return PLACEHOLDER_RANGE.test(text) ? "placeholder://1.png" : text;
}

export function resolveAvatarUrl(text: string): string {
  if (PLACEHOLDER_RANDOM.test(text)) return `${AVATAR_BASE_URL}/AV${randomInt(1, 100)}.png`;
  const numbered = PLACEHOLDER_NUMBER.exec(text);
  if (numbered) return `${AVATAR_BASE_URL}/AV${wrapAvatarIndex(Number(numbered[1]))}.png`;
  return text;
}

export function previewAvatarUrls(text: string, maxCount = 10): string[] {
  const pattern = parseBulkPattern(text);
  if (isAvatarPlaceholder(text) && pattern.hasPattern) return expandBulkPattern(pattern).slice(0, maxCount).map(resolveAvatarUrl);
  if (isAvatarUrl(text)) return [resolveAvatarUrl(text)];
  return text ? [text] : [];
}

export function applyRangeToPhoto(photo: string, start: number | string, end: number | string): string {
  if (!photo) return photo;
  const count = bulkRangeSize(start, end);
  if (isAvatarPlaceholder(photo)) {
    if (count <= 1) return collapseAvatarRange(photo);
    return typeof start === "number" ? `placeholder://[${start}-${end}].png` : avatarPlaceholderForCount(count);
  }
  return parseBulkPattern(photo).hasPattern ? replaceBulkRange(photo, start, end) : photo;
}

export function applyBulkRange(form: AuthUserForm, start: number | string, end: number | string, options: { inject?: boolean } = {}): AuthUserForm {
  const next = { ...form };
  if (options.inject) {
    const email = injectEmailRange(form.email, start, end);
    const pattern = parseBulkPattern(email);
    // A range without a domain gets the placeholder domain.
    next.email = pattern.hasPattern && !isValidEmailOrPattern(email) ? `${pattern.prefix}[${start}-${end}]@${PLACEHOLDER_EMAIL_DOMAIN}` : email;
    next.displayName = injectNameRange(form.displayName, start, end);
  }
  for (const field of BULK_FIELDS) {
    if (options.inject && (field === "email" || field === "displayName")) continue;
    const value = next[field];
    if (field === "photoURL" && (isAvatarPlaceholder(value) || parseBulkPattern(value).hasPattern)) next.photoURL = applyRangeToPhoto(value, start, end);
    else if (parseBulkPattern(value).hasPattern) next[field] = replaceBulkRange(value, start, end);
  }
  return next;
}

export function clearBulkPatterns(form: AuthUserForm): AuthUserForm {
  const photo = form.photoURL;
  return {
    ...form,
    displayName: stripBulkPatterns(form.displayName).trim(),
    email: cleanBulkEmail(form.email),
    photoURL: isAvatarPlaceholder(photo) ? collapseAvatarRange(photo) : photo ? stripBulkPatterns(photo) : photo,
    uid: form.uid ? stripBulkPatterns(form.uid) : form.uid,
  };
}

export function setBulkCount(form: AuthUserForm, n: number): AuthUserForm {
  if (n <= 1) return clearBulkPatterns(form);
  const [start, end] = bulkRangeFor(n, bulkKindOfForm(form));
  return applyBulkRange(form, start, end, { inject: true });
}

/** Every change of a bulk field of a new user: ranges typed in one field spread to the others. */
export function updateBulkField(form: AuthUserForm, field: BulkField, text: string): AuthUserForm {
  const typed = parseBulkPattern(text);
  if (!typed.hasPattern) {
    const next = { ...form, [field]: text };
    const range = findBulkRange(next);
    return range ? applyBulkRange(next, range.start, range.end) : next;
  }
  return { ...applyBulkRange(form, typed.start, typed.end), [field]: text };
}

function fitted(values: string[], count: number, fallback: string): string[] {
  if (values.length === 0) return Array(count).fill(fallback);
  if (values.length >= count) return values.slice(0, count);
  return [...values, ...Array(count - values.length).fill(values[values.length - 1])];
}

export function expandBulkUsers(form: AuthUserForm): AuthUserForm[] {
  if (bulkUserCount(form) <= 1) return [{ ...form, photoURL: form.photoURL ? resolveAvatarUrl(form.photoURL) : form.photoURL }];
  const count = bulkUserCount(form);
  const listOf = (field: BulkField) => fitted(expandBulkPattern(parseBulkPattern(form[field])), count, form[field]);
  const emails = listOf("email");
  const names = listOf("displayName");
  const photos = listOf("photoURL");
  const uidHasRange = parseBulkPattern(form.uid).hasPattern;
  const uids = listOf("uid");
  return emails.map((email, i) => ({
    ...form,
    email,
    displayName: names[i],
    photoURL: photos[i] ? resolveAvatarUrl(photos[i]) : photos[i],
    uid: uidHasRange ? uids[i] : form.uid,
  }));
}

export function generateAutoId(): string {
  const bytes = new Uint8Array(28);
  crypto.getRandomValues(bytes);
  let id = "";
  for (const b of bytes) id += AUTO_ID_ALPHABET[b % AUTO_ID_ALPHABET.length];
  return id;
}

export const AUTO_FILL_ADJECTIVES = [
  "Swift", "Bright", "Noble", "Golden", "Silver", "Royal", "Wild", "Bold", "Calm", "Fierce", "Gentle", "Proud",
  "Elegant", "Mighty", "Graceful", "Brave", "Lively", "Vast", "Silent", "Happy", "Clever", "Loyal", "Fearless",
  "Dynamic", "Peaceful", "Radiant", "Zesty", "Stellar", "Wispy", "Rustic", "Sunny", "Charming", "Dapper", "Jolly",
];
export const AUTO_FILL_ANIMALS = [
  "Eagle", "Falcon", "Hawk", "Raven", "Swan", "Phoenix", "Dove", "Owl", "Crane", "Heron", "Sparrow", "Robin",
  "Cardinal", "Finch", "Wren", "Wolf", "Lion", "Tiger", "Panther", "Coyote", "Bear", "Fox", "Otter", "Stork",
  "Pelican", "Bluejay", "Lynx", "Puma", "Fawn", "Moose", "Buffalo", "Lark", "Plover", "Gull",
];

const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1).toLowerCase();
const pick = <T,>(list: readonly T[]) => list[randomInt(0, list.length - 1)];

export function autoFillDisplayName(adjective: string, animal: string): string {
  return `${capitalised(adjective)} ${capitalised(animal)}`;
}

export function autoFillEmail(adjective: string, animal: string, n: number, kind: BulkKind, canBulkCreate: boolean): string {
  const base = `${adjective.toLowerCase()}.${animal.toLowerCase()}`;
  if (canBulkCreate && n > 1) {
    const [start, end] = bulkRangeFor(n, kind);
    return `${base}.[${start}-${end}]@${PLACEHOLDER_EMAIL_DOMAIN}`;
  }
  return `${base}.${randomInt(0, 999)}@${PLACEHOLDER_EMAIL_DOMAIN}`;
}

/** The form after auto-fill: a plausible name and e-mail, an avatar, and the count kept. */
export function autoFillForm(form: AuthUserForm, options: { canBulkCreate: boolean; canRandomAvatar: boolean }): AuthUserForm {
  const adjective = pick(AUTO_FILL_ADJECTIVES);
  const animal = pick(AUTO_FILL_ANIMALS);
  const count = bulkUserCount(form);
  const n = count > 1 ? count : 1;
  let next: AuthUserForm = {
    ...form,
    displayName: autoFillDisplayName(adjective, animal),
    email: autoFillEmail(adjective, animal, n, bulkKindOfForm(form), options.canBulkCreate),
  };
  if (options.canRandomAvatar) next.photoURL = avatarPlaceholderForCount(n);
  if (options.canBulkCreate && n > 1) next = setBulkCount(next, n);
  return next;
}
