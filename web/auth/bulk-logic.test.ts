import { describe, expect, it } from "vitest";
import {
  AUTO_ID_ALPHABET,
  AVATAR_BASE_URL,
  expandBulkPattern,
  expandBulkUsers,
  generateAutoId,
  injectEmailRange,
  isValidEmailOrPattern,
  parseBulkPattern,
  PLACEHOLDER_EMAIL_DOMAIN,
  resolveAvatarUrl,
  setBulkCount,
  updateBulkField,
  validateBulkInput,
  type AuthUserForm,
} from "./bulk-logic";

const form = (fields: Partial<AuthUserForm>): AuthUserForm => ({ email: "", displayName: "", photoURL: "", phoneNumber: "", uid: "", emailVerified: true, ...fields });
const expand = (text: string) => expandBulkPattern(parseBulkPattern(text));

describe("ranges", () => {
  it.each([
    ["u[a-c]", ["ua", "ub", "uc"]],
    ["u[A-C]", ["ua", "ub", "uc"]],
    ["u[C-A]", []],
    ["u[3-1]", []],
    ["u[01-03]", ["u1", "u2", "u3"]],
    ["x[a-b]y[1-2]", ["x[a-b]y1", "x[a-b]y2"]],
    ["plain", []],
  ])("%s expands to %j", (text, expected) => expect(expand(text)).toEqual(expected));

  it.each([
    ["tester-@example.org", "tester-[1-3]@example.org"],
    ["tester@example.org", "tester-[1-3]@example.org"],
    ["tester", `tester-[1-3]@${PLACEHOLDER_EMAIL_DOMAIN}`],
    ["", `[1-3]@${PLACEHOLDER_EMAIL_DOMAIN}`],
    ["a-[1-9]@x.org", "a-[1-3]@x.org"],
  ])("injecting 1-3 into the e-mail %j gives %j", (email, expected) => expect(injectEmailRange(email, 1, 3)).toBe(expected));

  it("validates e-mails and every expansion of a pattern", () => {
    expect(isValidEmailOrPattern(" a@b.co ")).toBe(true);
    expect(isValidEmailOrPattern("a@b")).toBe(false);
    expect(isValidEmailOrPattern("u[1-3]@b.co")).toBe(true);
    expect(isValidEmailOrPattern("u[3-1]@b.co")).toBe(false);
    expect(isValidEmailOrPattern("")).toBe(false);
  });
});

describe("the form in bulk", () => {
  it("x3 and back to x1 keep the fields in step", () => {
    const one = form({ email: "tester@example.org", displayName: "Tester", photoURL: "placeholder://57.png" });
    const three = setBulkCount(one, 3);
    expect(three).toMatchObject({ email: "tester-[1-3]@example.org", displayName: "Tester [1-3]", photoURL: "placeholder://[1-3].png" });
    expect(setBulkCount(three, 1)).toMatchObject({ email: "tester@example.org", displayName: "Tester", photoURL: "placeholder://1.png" });
  });

  it("a range with no domain gets the placeholder domain", () => {
    expect(setBulkCount(form({ email: "user[1-9]" }), 3).email).toBe(`user[1-3]@${PLACEHOLDER_EMAIL_DOMAIN}`);
  });

  it("typing without a range keeps the text as typed; a range typed spreads to the other ranged fields", () => {
    expect(updateBulkField(form({}), "displayName", "Name ")).toMatchObject({ displayName: "Name " });
    expect(updateBulkField(form({}), "email", "a-")).toMatchObject({ email: "a-" });
    const ranged = updateBulkField(form({ displayName: "N [1-3]", photoURL: "placeholder://[1-3].png" }), "email", "u[1-5]@x.org");
    expect(ranged).toMatchObject({ email: "u[1-5]@x.org", displayName: "N [1-5]", photoURL: "placeholder://[1-5].png" });
  });

  it("expands into records, fitting shorter lists with their last value; a range placeholder never reaches the service", () => {
    const records = expandBulkUsers(form({ email: "u[1-3]@x.org", uid: "id[1-2]", photoURL: "placeholder://[1-3].png" }));
    expect(records.map((r) => [r.email, r.uid, r.photoURL])).toEqual([
      ["u1@x.org", "id1", `${AVATAR_BASE_URL}/AV1.png`],
      ["u2@x.org", "id2", `${AVATAR_BASE_URL}/AV2.png`],
      ["u3@x.org", "id2", `${AVATAR_BASE_URL}/AV3.png`],
    ]);
  });

  it("asks for a ranged e-mail and, with providers, a ranged id", () => {
    const bulk = form({ displayName: "N [1-3]", email: "a@x.org" });
    expect(validateBulkInput(bulk, bulk.email, { requireUidPattern: true })).toBe("auth.emailPatternRequiredForBulk");
    const withUid = { ...bulk, email: "a[1-3]@x.org", uid: "fixed" };
    expect(validateBulkInput(withUid, withUid.email, { requireUidPattern: true })).toBe("auth.uidPatternRequired");
    expect(validateBulkInput(withUid, withUid.email, { requireUidPattern: false })).toBeUndefined();
  });
});

it("resolves numbered avatars within the collection, image 0 and 101 included", () => {
  expect(resolveAvatarUrl("placeholder://100.png")).toBe(`${AVATAR_BASE_URL}/AV100.png`);
  expect(resolveAvatarUrl("placeholder://101.png")).toBe(`${AVATAR_BASE_URL}/AV1.png`);
  expect(resolveAvatarUrl("placeholder://0.png")).toBe(`${AVATAR_BASE_URL}/AV100.png`);
  expect(resolveAvatarUrl("https://x.org/a.png")).toBe("https://x.org/a.png");
});

it("makes 28-character ids from the 62-character alphabet", () => {
  for (let i = 0; i < 20; i++) expect(generateAutoId()).toMatch(new RegExp(`^[${AUTO_ID_ALPHABET}]{28}$`));
});
