import { describe, expect, it } from "vitest";
import {
  diffProviderEntries,
  linkUidFor,
  mfaFactorsChanged,
  providerDetailKeys,
  providerDetailValues,
  providerEntriesFromUser,
  toLinkProviderUserInfo,
  updateEnrollments,
} from "./providers-logic";
import type { AuthUserRecord } from "./user-record";

const user: AuthUserRecord = {
  localId: "u",
  email: "u@x.org",
  phoneNumber: "+15555550100",
  providerUserInfo: [
    { providerId: "password", rawId: "u@x.org", email: "u@x.org" },
    { providerId: "google.com", federatedId: "g-1", displayName: "U", screenName: "uu" },
    { providerId: "oidc.custom", rawId: "o" },
  ],
  mfaInfo: [
    { mfaEnrollmentId: "a", phoneInfo: { phoneNumber: "+1" }, displayName: "One" },
    { mfaEnrollmentId: "b", phoneInfo: { phoneNumber: "+2" }, displayName: "Two" },
  ],
};

describe("provider entries", () => {
  it("reads the known providers with their ids, and falls back to password and phone", () => {
    expect(providerEntriesFromUser(user)).toEqual([
      { providerId: "password", uid: "u@x.org", email: "u@x.org" },
      { providerId: "google.com", uid: "g-1", displayName: "U" },
    ]);
    expect(providerEntriesFromUser({ email: "e@x.org", passwordHash: "h", phoneNumber: "+9" })).toEqual([
      { providerId: "password", uid: "e@x.org", email: "e@x.org" },
      { providerId: "phone", uid: "+9", phoneNumber: "+9" },
    ]);
  });

  it("deletes removed providers and links only new or changed ones", () => {
    const entries = providerEntriesFromUser(user).filter((e) => e.providerId !== "google.com");
    expect(diffProviderEntries(user.providerUserInfo, entries)).toEqual({ toDelete: [user.providerUserInfo![1], user.providerUserInfo![2]], toLink: [] });
    const renamed = providerEntriesFromUser(user).map((e) => (e.providerId === "google.com" ? { ...e, displayName: "New" } : e));
    expect(diffProviderEntries(user.providerUserInfo, renamed).toLink).toEqual([{ providerId: "google.com", uid: "g-1", displayName: "New" }]);
  });

  it.each([
    [{ providerId: "password", uid: "old@x.org" }, { email: "new@x.org", alwaysUseEmailForPassword: true }, "new@x.org"],
    [{ providerId: "password", uid: "" }, { email: "new@x.org" }, "new@x.org"],
    [{ providerId: "phone", uid: "", phoneNumber: "+7" }, {}, "+7"],
    [{ providerId: "github.com", uid: "" }, { makeId: () => "made" }, "made"],
  ])("links %j with the id from %j", (entry, options, expected) => expect(linkUidFor(entry, options)).toBe(expected));

  it("takes the context's e-mail and photo for a new user on an emulator", () => {
    const link = toLinkProviderUserInfo({ providerId: "github.com", uid: "gh", email: "old@x.org", photoURL: "p" }, {
      email: "ctx@x.org",
      photoURL: "ctx.png",
      useContextEmailForNonPhone: true,
      preferContextPhotoURL: true,
    });
    expect(link).toEqual({ providerId: "github.com", uid: "gh", email: "ctx@x.org", photoURL: "ctx.png" });
  });

  it("shows extra members of a stored provider, never its password or photo", () => {
    const values = providerDetailValues("google.com", user, providerEntriesFromUser(user));
    expect(providerDetailKeys("google.com", values)).toEqual(["providerId", "federatedId", "displayName", "screenName", "rawId"]);
  });
});

describe("phone factors", () => {
  it("counts a new display name alone as unchanged, a new number or a removal as a change", () => {
    const factors = [
      { uid: "a", factorId: "phone" as const, phoneNumber: "+1", displayName: "Renamed" },
      { uid: "b", factorId: "phone" as const, phoneNumber: "+2" },
    ];
    expect(mfaFactorsChanged(user, factors)).toBe(false);
    expect(mfaFactorsChanged(user, [factors[0]])).toBe(true);
    expect(mfaFactorsChanged(user, [factors[0], { ...factors[1], phoneNumber: "+3" }])).toBe(true);
  });

  it("sends each factor with a number, with its id when it has one", () => {
    expect(updateEnrollments([{ uid: "", factorId: "phone", phoneNumber: "+5", displayName: "P" }, { uid: "x", factorId: "phone", phoneNumber: "" }])).toEqual([
      { displayName: "P", phoneInfo: "+5", unobfuscatedPhoneInfo: "+5" },
    ]);
  });
});
