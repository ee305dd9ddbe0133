import { describe, expect, it } from "vitest";
import { authUsersByProjectSchema, extractEmulatorPassword, getUserUid, parseCustomClaims, readAuthUserRecord, userProviderIds } from "./user-record";

describe("reading a user record", () => {
  it.each([
    ["digits as milliseconds", { createdAt: "0" }, "createdAt", "1970-01-01T00:00:00.000Z"],
    ["a number as milliseconds", { lastLoginAt: 1709285400000 }, "lastLoginAt", "2024-03-01T09:30:00.000Z"],
    ["an ISO text", { lastRefreshAt: "2024-03-01T09:30:00Z" }, "lastRefreshAt", "2024-03-01T09:30:00.000Z"],
    ["validSince digits as seconds", { validSince: "1709285400" }, "validSince", "2024-03-01T09:30:00.000Z"],
    ["validSince cached as ISO text", { validSince: "2024-03-01T09:30:00.000Z" }, "validSince", "2024-03-01T09:30:00.000Z"],
  ])("dates: %s", (_, input, field, iso) => {
    expect((readAuthUserRecord(input) as Record<string, Date>)[field].toISOString()).toBe(iso);
  });

  it("leaves an unreadable date absent, drops unknown keys, keeps provider keys and reads phoneInfo", () => {
    const record = readAuthUserRecord({
      localId: "u1",
      createdAt: "not a date",
      somethingElse: 1,
      providerUserInfo: [{ providerId: "google.com", extra: "kept" }],
      mfaInfo: [{ mfaEnrollmentId: "m1", phoneInfo: "+15555550123" }, { phoneInfo: { phoneNumber: "+1" } }, { phoneInfo: 5 }],
    });
    expect(record).toEqual({
      localId: "u1",
      providerUserInfo: [{ providerId: "google.com", extra: "kept" }],
      mfaInfo: [{ mfaEnrollmentId: "m1", phoneInfo: { phoneNumber: "+15555550123" } }, { phoneInfo: { phoneNumber: "+1" } }, {}],
    });
    expect("createdAt" in record).toBe(false);
  });

  it("fails on a field of the wrong type", () => {
    expect(() => readAuthUserRecord({ email: 5 })).toThrow();
  });

  it("reads the cache the same way", () => {
    const parsed = authUsersByProjectSchema.parse({ "emu:p": [{ localId: "a", createdAt: "2024-03-01T09:30:00.000Z", junk: true }] });
    expect(parsed["emu:p"][0]).toEqual({ localId: "a", createdAt: new Date("2024-03-01T09:30:00.000Z") });
  });
});

describe("derived values", () => {
  it.each([
    [{ localId: "a", uid: "b" }, "a"],
    [{ uid: "b" }, "b"],
    [{}, ""],
  ])("getUserUid(%j) is %j", (record, uid) => expect(getUserUid(record)).toBe(uid));

  it.each([
    [{ customAttributes: '{"role":"admin"}' }, { role: "admin" }],
    [{ customAttributes: "[1]" }, undefined],
    [{ customAttributes: "null" }, undefined],
    [{ customAttributes: "{bad" }, undefined],
    [{ customClaims: { a: 1 }, customAttributes: '{"b":2}' }, { a: 1 }],
  ])("parseCustomClaims(%j)", (record, claims) => expect(parseCustomClaims(record)).toEqual(claims));

  it.each([
    ["fakeHash:salt=abc:password=secret", "secret"],
    ["password=only", "only"],
    ["fakeHash:salt=abc", undefined],
    ["fakeHash:password=a:b", undefined],
    [undefined, undefined],
  ])("extractEmulatorPassword(%j)", (hash, password) => expect(extractEmulatorPassword(hash)).toBe(password));

  it.each([
    [{ providerUserInfo: [{ providerId: "google.com" }, { providerId: "oidc.acme" }, { providerId: "google.com" }] }, ["google.com", "google.com"]],
    [{ email: "a@b.c", passwordHash: "h" }, ["password"]],
    [{ phoneNumber: "+1" }, ["phone"]],
    [{ email: "a@b.c" }, []],
  ])("userProviderIds(%j)", (record, ids) => expect(userProviderIds(record)).toEqual(ids));
});
