import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../foundation/testing/fakeBridge";
import type { AuthService } from "./auth-service";

let fake: FakeBridge;
beforeEach(() => {
  vi.resetModules();
  localStorage.clear();
});
afterEach(() => {
  fake.uninstall();
  vi.restoreAllMocks();
});

const cached = { "emu:p": [{ localId: "old", email: "old@x.com" }], "emu:other": [{ localId: "keep" }] };
const listing = (users: object[]) => ({ listAllUsers: async () => ({ users, truncated: false }) }) as unknown as AuthService;

it("replaces the cache only with a complete listing, and saves it without hash or salt", async () => {
  fake = installFakeBridge({ storeFile: { authUsersByProject: cached } });
  const { syncAuthUsers } = await import("./users-sync");
  const { authUsersByProjectAtom } = await import("./users-state");
  const { appStore } = await import("../foundation/storage/appStore");
  const { flushNativeStore } = await import("../foundation/storage/nativeStoreAtom");
  await vi.waitFor(() => expect(appStore.get(authUsersByProjectAtom)).toEqual(cached));

  // A failed listing leaves what was cached.
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  const failing = { listAllUsers: async () => Promise.reject(new Error("offline")) } as unknown as AuthService;
  await syncAuthUsers(failing, "emu:p");
  expect(error).toHaveBeenCalledWith("Failed to fetch auth users:", expect.any(Error));
  expect(appStore.get(authUsersByProjectAtom)).toEqual(cached);

  const secret = { localId: "new", email: "n@x.com", passwordHash: "fakeHash:password=pw", salt: "s" };
  await syncAuthUsers(listing([secret]), "emu:p");
  expect(appStore.get(authUsersByProjectAtom)["emu:p"]).toEqual([secret]);

  await flushNativeStore();
  expect(fake.storeFile.authUsersByProject).toEqual({ "emu:p": [{ localId: "new", email: "n@x.com" }], "emu:other": [{ localId: "keep" }] });
});

it("writes nothing when the listing equals what the cache holds", async () => {
  fake = installFakeBridge({ storeFile: { authUsersByProject: cached } });
  const { syncAuthUsers } = await import("./users-sync");
  const { authUsersByProjectAtom } = await import("./users-state");
  const { appStore } = await import("../foundation/storage/appStore");
  await vi.waitFor(() => expect(appStore.get(authUsersByProjectAtom)).toEqual(cached));
  const before = appStore.get(authUsersByProjectAtom);
  await syncAuthUsers(listing([{ localId: "old", email: "old@x.com" }]), "emu:p");
  expect(appStore.get(authUsersByProjectAtom)).toBe(before);
});

it("shows the first pages of a connection with nothing cached, and caches only the complete list", async () => {
  fake = installFakeBridge({ storeFile: { authUsersByProject: cached } });
  const { syncAuthUsers } = await import("./users-sync");
  const { authUsersByProjectAtom, authUsersListedSoFarAtom } = await import("./users-state");
  const { appStore } = await import("../foundation/storage/appStore");
  await vi.waitFor(() => expect(appStore.get(authUsersByProjectAtom)).toEqual(cached));
  const seen: unknown[] = [];
  const paging = {
    listAllUsers: async (_size: number | undefined, onProgress?: (users: readonly object[]) => void) => {
      onProgress?.([{ localId: "a" }]);
      seen.push(appStore.get(authUsersListedSoFarAtom)["emu:new"], appStore.get(authUsersByProjectAtom)["emu:new"]);
      return { users: [{ localId: "a" }, { localId: "b" }], truncated: false };
    },
  } as unknown as AuthService;
  await syncAuthUsers(paging, "emu:new");
  expect(seen).toEqual([[{ localId: "a" }], undefined]);
  expect(appStore.get(authUsersByProjectAtom)["emu:new"]).toEqual([{ localId: "a" }, { localId: "b" }]);
  expect(appStore.get(authUsersListedSoFarAtom)).toEqual({});

  // A connection with users cached keeps showing them until the listing is complete.
  let progress: unknown;
  await syncAuthUsers({ listAllUsers: async (_s: unknown, p: unknown) => ((progress = p), { users: [], truncated: false }) } as unknown as AuthService, "emu:p");
  expect(progress).toBeUndefined();
});
