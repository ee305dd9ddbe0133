import { describe, expect, it } from "vitest";
import type { AuthUserInput } from "./auth-client";
import type { AuthService } from "./auth-service";
import { getAuthCapabilities } from "./capabilities";
import { makeEmulatorConnection } from "../connections/connections";
import { changeUserUid, checkSave, createBulkUsers, formFromUser, uidTakenMessage, updateChanges, type EditorState } from "./user-writes";
import { providerEntriesFromUser, mfaFactorsFromUser } from "./providers-logic";
import type { AuthUserRecord } from "./user-record";

const caps = getAuthCapabilities(makeEmulatorConnection("demo-writes", { host: "127.0.0.1", port: 4000 }));
const t = (key: string) => key;

// An Auth service over a map, recording each call; `fail` decides which calls throw.
function fakeService(users: AuthUserRecord[], fail: (op: string, uid: string, input?: AuthUserInput) => string | undefined = () => undefined) {
  const store = new Map(users.map((u) => [u.localId!, structuredClone(u)]));
  const calls: string[] = [];
  let inFlight = 0;
  let maxInFlight = 0;
  const step = async <T>(op: string, uid: string, input: AuthUserInput | undefined, run: () => T): Promise<T> => {
    calls.push(`${op} ${uid}`);
    inFlight++;
    maxInFlight = Math.max(maxInFlight, inFlight);
    await new Promise((r) => setTimeout(r, 1));
    inFlight--;
    const message = fail(op, uid, input);
    if (message) throw new Error(message);
    return run();
  };
  const get = (uid: string) => {
    const user = store.get(uid);
    if (!user) throw new Error(`No user found with uid: ${uid}`);
    return structuredClone(user);
  };
  const service = {
    getUser: (uid: string) => step("get", uid, undefined, () => get(uid)),
    deleteUser: (uid: string) => step("delete", uid, undefined, () => void (get(uid), store.delete(uid))),
    createUser: (input: AuthUserInput) =>
      step("create", input.uid!, input, () => {
        if (store.has(input.uid!)) throw new Error("DUPLICATE_LOCAL_ID");
        const user: AuthUserRecord = { localId: input.uid, email: input.email, displayName: input.displayName, disabled: input.disabled };
        if (input.password) user.passwordHash = `fakeHash:password=${input.password}`;
        if (input.customClaims) user.customAttributes = JSON.stringify(input.customClaims);
        store.set(input.uid!, user);
        return user;
      }),
    updateUser: (uid: string, changes: AuthUserInput) =>
      step(changes.linkProviderUserInfo ? `link:${changes.linkProviderUserInfo.providerId}` : changes.mfa ? "mfa" : "update", uid, changes, () => {
        const user = get(uid);
        if (changes.linkProviderUserInfo) {
          const { providerId, uid: rawId, email } = changes.linkProviderUserInfo;
          user.providerUserInfo = [...(user.providerUserInfo ?? []).filter((p) => p.providerId !== providerId), { providerId, rawId, email }];
        }
        if (changes.mfa) user.mfaInfo = (changes.mfa.enrollments ?? []).map((e) => ({ mfaEnrollmentId: e.mfaEnrollmentId, phoneInfo: { phoneNumber: String(e.phoneInfo) } }));
        if (changes.createdAt) user.createdAt = changes.createdAt;
        store.set(uid, user);
        return user;
      }),
  } as unknown as AuthService;
  return { service, store, calls, maxInFlight: () => maxInFlight };
}

const ada: AuthUserRecord = {
  localId: "ada",
  email: "ada@x.org",
  displayName: "Ada",
  disabled: true,
  passwordHash: "fakeHash:salt=s:password=secret-1",
  customAttributes: JSON.stringify({ role: "admin" }),
  createdAt: new Date(1_600_000_000_000),
  providerUserInfo: [
    { providerId: "password", rawId: "ada@x.org", email: "ada@x.org" },
    { providerId: "github.com", rawId: "gh-ada" },
  ],
  mfaInfo: [{ mfaEnrollmentId: "f1", phoneInfo: { phoneNumber: "+15555550100" } }],
};

function stateOf(user: AuthUserRecord, form: Partial<EditorState["form"]> = {}): EditorState {
  return {
    form: { ...formFromUser(user), ...form },
    claimsText: JSON.stringify({ role: "admin" }, null, 2),
    entries: providerEntriesFromUser(user),
    providerPassword: "secret-1",
    factors: mfaFactorsFromUser(user),
  };
}

function prepared(state: EditorState) {
  const check = checkSave(state, caps, false, t);
  if ("error" in check) throw new Error(check.error);
  return check.prepared;
}

describe("changing a user's id", () => {
  it("moves every part of the user to the new id", async () => {
    const fake = fakeService([ada]);
    const state = stateOf(ada, { uid: "ada-2" });
    await changeUserUid(fake.service, ada, "ada-2", state, prepared(state), caps);
    expect(fake.store.has("ada")).toBe(false);
    const moved = fake.store.get("ada-2")!;
    expect(moved).toMatchObject({ disabled: true, passwordHash: "fakeHash:password=secret-1", customAttributes: '{"role":"admin"}' });
    expect(moved.providerUserInfo?.map((p) => p.providerId)).toEqual(["password", "github.com"]);
    expect(moved.mfaInfo?.[0].phoneInfo?.phoneNumber).toBe("+15555550100");
  });

  it("refuses a taken id before writing anything", async () => {
    const fake = fakeService([ada, { localId: "taken" }]);
    const state = stateOf(ada, { uid: "taken" });
    await expect(changeUserUid(fake.service, ada, "taken", state, prepared(state), caps)).rejects.toThrow(uidTakenMessage("taken"));
    expect(fake.calls).toEqual(["get taken"]);
  });

  it("puts the old user back when a step after the delete fails, and removes what exists of the new one", async () => {
    const fake = fakeService([ada], (op, uid) => (op === "link:github.com" && uid === "ada-2" ? "link refused" : undefined));
    const state = stateOf(ada, { uid: "ada-2" });
    await expect(changeUserUid(fake.service, ada, "ada-2", state, prepared(state), caps)).rejects.toThrow("link refused");
    expect(fake.store.has("ada-2")).toBe(false);
    const back = fake.store.get("ada")!;
    expect(back).toMatchObject({ email: "ada@x.org", disabled: true, passwordHash: "fakeHash:password=secret-1", customAttributes: '{"role":"admin"}' });
    expect(back.createdAt).toEqual(new Date(1_600_000_000_000));
    expect(back.mfaInfo?.[0].mfaEnrollmentId).toBe("f1");
  });

  it("says so, naming the old id, when putting the user back fails too", async () => {
    const fake = fakeService([ada], (op, uid) => (op === "create" ? `create of ${uid} refused` : undefined));
    const state = stateOf(ada, { uid: "ada-2" });
    await expect(changeUserUid(fake.service, ada, "ada-2", state, prepared(state), caps)).rejects.toThrow(
      "create of ada-2 refused; restoring the user ada failed too: create of ada refused",
    );
  });
});

describe("updating a user", () => {
  it("sends the password only when it changed, and removes emptied fields", () => {
    const state = stateOf(ada);
    expect(updateChanges(ada, state, prepared(state), caps)).toEqual({});
    const edited = { ...stateOf(ada, { displayName: "", photoURL: "" }), providerPassword: "secret-2" };
    expect(updateChanges(ada, edited, prepared(edited), caps)).toEqual({ password: "secret-2", deleteAttribute: ["DISPLAY_NAME"] });
    const noEmail = stateOf(ada, { email: "" });
    noEmail.entries = [{ providerId: "phone", uid: "", phoneNumber: "+15555550199" }];
    expect(updateChanges(ada, noEmail, prepared(noEmail), caps)).toMatchObject({ deleteAttribute: ["EMAIL"], phoneNumber: "+15555550199" });
  });

  it.each([
    ["[1, 2]", 'Custom claims must be a JSON object (e.g., {"role": "admin"})'],
    ["{bad", "Invalid JSON in custom claims"],
  ])("refuses the claims %s", (claimsText, message) => {
    expect(checkSave({ ...stateOf(ada), claimsText }, caps, false, t)).toEqual({ error: message });
  });
});

describe("bulk creation", () => {
  const bulkState = (email: string, uid: string): EditorState => ({
    form: { email, uid, displayName: "", photoURL: "", phoneNumber: "", emailVerified: true },
    claimsText: "",
    entries: [{ providerId: "password", uid: "" }],
    providerPassword: "pw-123456",
    factors: [],
  });

  it("never has more than the pool's requests in flight", async () => {
    const fake = fakeService([]);
    const state = bulkState("u[1-30]@x.org", "u[1-30]");
    const check = checkSave(state, caps, true, t);
    if ("error" in check) throw new Error(check.error);
    await createBulkUsers(fake.service, state, check.prepared, caps, 8);
    expect(fake.store.size).toBe(30);
    expect(fake.maxInFlight()).toBe(8);
  });

  it("counts the failed users and names the first three", async () => {
    const fake = fakeService([{ localId: "u2" }, { localId: "u4" }]);
    const state = bulkState("u[1-5]@x.org", "u[1-5]");
    const check = checkSave(state, caps, true, t);
    if ("error" in check) throw new Error(check.error);
    await expect(createBulkUsers(fake.service, state, check.prepared, caps)).rejects.toThrow(
      "Failed to create 2 user(s): User 2: DUPLICATE_LOCAL_ID; User 4: DUPLICATE_LOCAL_ID",
    );
    expect([...fake.store.keys()].sort()).toEqual(["u1", "u2", "u3", "u4", "u5"]);
  });

  it("refuses one phone number for several users before writing", () => {
    const state = bulkState("u[1-3]@x.org", "u[1-3]");
    state.entries.push({ providerId: "phone", uid: "", phoneNumber: "+15555550100" });
    const check = checkSave(state, caps, true, t);
    expect("error" in check && check.error).toMatch(/phone number can belong to one user only/);
  });
});
