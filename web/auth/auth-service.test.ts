import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { makeEmulatorConnection } from "../connections/connections";
import { setEmulatorConfig } from "../connections/emulator-config-store";
import { startLoopbackHttpServer, type LoopbackHttpServer, type ReceivedRequest, type Reply } from "../foundation/testing/loopback-http";

// The journal as a recorder: the write runs, its capture (or the capture of a
// half-done write) is kept, as the journal would append it.
const journal: { op: string; path: string; before: unknown; after: unknown; incomplete?: boolean }[] = [];
vi.mock("../journal/index", async () => {
  const { MutationCaptureError } = await vi.importActual<typeof import("../journal/index")>("../journal/index");
  return {
    MutationCaptureError,
    isReadWrite: (c: { accessMode: string }) => c.accessMode === "readwrite",
    journaledMutation: async (request: { op: string; path: string; execute: () => Promise<{ result: unknown; before: unknown; after: unknown }> }) => {
      try {
        const { result, before, after } = await request.execute();
        journal.push({ op: request.op, path: request.path, before, after });
        return result;
      } catch (error) {
        if (error instanceof MutationCaptureError) journal.push({ op: request.op, path: request.path, before: error.before, after: error.after, incomplete: true });
        throw error;
      }
    },
  };
});

const { createAuthService, previousValuesFor, REDACTED_VALUE } = await import("./auth-service");

let server: LoopbackHttpServer;
let answer: (request: ReceivedRequest) => Reply;
const operations = () => server.received.map((r) => r.path.replace(/^.*\/projects\/[^/]+\//, ""));
const bodyOf = (r: ReceivedRequest) => JSON.parse(r.body.toString() || "null") as Record<string, unknown>;

beforeAll(async () => {
  server = await startLoopbackHttpServer((request) => answer(request));
});
afterAll(() => server.close());

const connection = makeEmulatorConnection("demo-auth-service", { host: "127.0.0.1", port: 4000 });
beforeEach(() => {
  server.received.length = 0;
  journal.length = 0;
  setEmulatorConfig(connection.connectionId, { auth: { host: "127.0.0.1", port: Number(new URL(server.origin).port) } });
});

const json = (body: unknown, status = 200): Reply => ({ status, body: JSON.stringify(body) });
const stored = { localId: "u1", displayName: "Old", passwordHash: "h", salt: "s", email: "u1@x.com" };

describe("the REST client", () => {
  it("sends the emulator's path with the owner bearer and reads the service's error text", async () => {
    answer = () => json({ error: { message: "USER_NOT_FOUND" } }, 400);
    const service = createAuthService(connection)!;
    await expect(service.getUserByEmail("a@b.c")).rejects.toThrow("USER_NOT_FOUND");
    expect(server.received[0].path).toBe("/identitytoolkit.googleapis.com/v1/projects/demo-auth-service/accounts:lookup");
    expect(server.received[0].headers.authorization).toBe("Bearer owner");
  });

  it.each([
    [json({}, 401), "HTTP 401: Unauthorized"],
    [{ status: 500, body: "not json" }, "Internal Server Error"],
    [json({ users: [] }), "No user found with uid: nobody"],
  ])("fails with the answer's text, an emulator 401 without a retry", async (reply, message) => {
    answer = () => reply;
    await expect(createAuthService(connection)!.getUser("nobody")).rejects.toThrow(message);
    expect(server.received).toHaveLength(1);
  });

  it("lists every page through batchGet and stops at the bound", async () => {
    answer = (request) => {
      const token = new URL(request.path, server.origin).searchParams.get("nextPageToken");
      const page = Number(token ?? 0);
      return json({ users: [{ localId: `u${page}` }], ...(page < 2 ? { nextPageToken: String(page + 1) } : {}) });
    };
    const listing = await createAuthService(connection)!.listAllUsers();
    expect(listing).toEqual({ users: [{ localId: "u0" }, { localId: "u1" }, { localId: "u2" }], truncated: false });
    expect(operations()).toEqual(["accounts:batchGet?maxResults=1000", "accounts:batchGet?maxResults=1000&nextPageToken=1", "accounts:batchGet?maxResults=1000&nextPageToken=2"]);
    expect(server.received.every((r) => r.method === "GET")).toBe(true);

    server.received.length = 0;
    const { listAllUsers } = await import("./auth-client");
    const cut = await listAllUsers(createAuthService(connection)!.config, 2);
    expect(cut).toEqual({ users: [{ localId: "u0" }, { localId: "u1" }], truncated: true });
  });
});

describe("writes through the journal", () => {
  it("creates with the disabled flag, then sets the claims inside the same create", async () => {
    answer = (request) => json({ localId: "new", ...bodyOf(request) });
    const user = await createAuthService(connection)!.createUser({ uid: "new", email: "n@x.com", password: "pw", disabled: true, customClaims: { role: "admin" } });
    expect(operations()).toEqual(["accounts", "accounts:update"]);
    expect(bodyOf(server.received[0])).toEqual({ localId: "new", email: "n@x.com", password: "pw", disabled: true });
    expect(bodyOf(server.received[1])).toEqual({ localId: "new", customAttributes: '{"role":"admin"}' });
    expect(user.localId).toBe("new");
    expect(journal).toEqual([
      { op: "create", path: "auth/users/new", before: null, after: { uid: "new", email: "n@x.com", password: REDACTED_VALUE, disabled: true, customClaims: { role: "admin" } } },
    ]);
  });

  it("journals a create whose claims step failed as incomplete and fails", async () => {
    answer = (request) => (request.path.endsWith("accounts:update") ? json({ error: { message: "INVALID_CLAIMS" } }, 400) : json({ localId: "gen" }));
    await expect(createAuthService(connection)!.createUser({ email: "n@x.com", customClaims: { a: 1 } })).rejects.toMatchObject({
      name: "MutationCaptureError",
      message: "INVALID_CLAIMS",
    });
    expect(journal).toEqual([{ op: "create", path: "auth/users/email:n@x.com", before: null, after: { email: "n@x.com", customClaims: { a: 1 }, uid: "gen" }, incomplete: true }]);
  });

  it("updates with the stored values as before, passwords redacted, an emptied name removed", async () => {
    answer = (request) => (request.path.endsWith("accounts:lookup") ? json({ users: [stored] }) : json({ localId: "u1" }));
    const service = createAuthService(connection)!;
    await service.updateUser("u1", { displayName: "New" });
    await service.updateUser("u1", { password: "secret" });
    await service.updateUser("u1", { deleteAttribute: ["DISPLAY_NAME"] });
    expect(journal.map((e) => [e.path, e.before, e.after])).toEqual([
      ["auth/users/u1", { displayName: "Old" }, { displayName: "New" }],
      ["auth/users/u1", { password: REDACTED_VALUE }, { password: REDACTED_VALUE }],
      ["auth/users/u1", { deleteAttribute: { DISPLAY_NAME: "Old" } }, { deleteAttribute: ["DISPLAY_NAME"] }],
    ]);
    expect(bodyOf(server.received[5])).toEqual({ localId: "u1", deleteAttribute: ["DISPLAY_NAME"] });
    expect(JSON.stringify(server.received.map(bodyOf))).not.toContain("REDACTED");
  });

  it("deletes only a user it found, journaling it with hash and salt redacted", async () => {
    answer = (request) => (request.path.endsWith("accounts:lookup") ? json(bodyOf(request).localId?.toString() === "u1" ? { users: [stored] } : {}) : json({}));
    const service = createAuthService(connection)!;
    await expect(service.deleteUser("gone")).rejects.toThrow("No user found with uid: gone");
    await service.deleteUser("u1");
    expect(operations()).toEqual(["accounts:lookup", "accounts:lookup", "accounts:delete"]);
    expect(journal).toEqual([{ op: "delete", path: "auth/users/u1", before: { ...stored, passwordHash: REDACTED_VALUE, salt: REDACTED_VALUE }, after: null }]);
  });

  it("names nothing before when the changes give nothing, and null for what the user lacked", () => {
    expect(previousValuesFor(stored, { displayName: undefined })).toBeNull();
    expect(previousValuesFor({ localId: "x" }, { displayName: "a", password: "p", photoURL: "u" })).toEqual({ displayName: null, password: null, photoURL: null });
    expect(previousValuesFor(undefined, { email: "a" })).toEqual({ email: null });
  });

  it("sends nothing on a read-only connection", async () => {
    answer = () => json({ localId: "x" });
    const readOnly = { ...connection, accessMode: "readonly" as const };
    vi.doUnmock("../journal/index");
    vi.resetModules();
    const { setEmulatorConfig: setConfig } = await import("../connections/emulator-config-store");
    setConfig(readOnly.connectionId, { auth: { host: "127.0.0.1", port: Number(new URL(server.origin).port) } });
    const fresh = await import("./auth-service");
    await expect(fresh.createAuthService(readOnly)!.createUser({ email: "a@b.c" })).rejects.toThrow(
      "This connection is read-only. Enable read-write access in Settings to make changes.",
    );
    expect(server.received).toHaveLength(0);
  });
});
