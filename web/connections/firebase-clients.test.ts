import { beforeAll, describe, expect, it, vi } from "vitest";
import { appStore } from "../foundation/storage/appStore";
import { makeEmulatorConnection, makeLiveConnection, saveConnection, setCurrentConnectionId } from "./connections";
import { setEmulatorConfig } from "./emulator-config-store";
import { buildFirebaseClients, firebaseClientsAtom } from "./firebase-clients";
import { loadFirebaseSdk, loadedFirebaseSdk } from "./firebase-sdk";
import { firestoreClientMeta } from "./firestore-clients";
import { encodeFirestorePath, isNetworkError, isNotFoundError } from "./remote-calls";

const emu = makeEmulatorConnection("clients-demo", { host: "127.0.0.1", port: 4000 });
const firestoreAt = (port: number) => ({ firestore: { host: "127.0.0.1", port }, auth: { host: "127.0.0.1", port: 9099 } });

// Runs first: the SDK stays loaded for the rest of the file.
describe("the clients' SDK", () => {
  it("loads the SDK once a connection is current and then builds its clients", async () => {
    expect(appStore.get(firebaseClientsAtom)).toEqual({});
    expect(loadedFirebaseSdk()).toBeNull();
    const pending = makeEmulatorConnection("clients-pending", { host: "127.0.0.1", port: 4001 });
    saveConnection(pending);
    setEmulatorConfig(pending.connectionId, firestoreAt(8082));
    setCurrentConnectionId(pending.connectionId);
    const unsubscribe = appStore.sub(firebaseClientsAtom, () => {});
    try {
      expect(appStore.get(firebaseClientsAtom)).toMatchObject({ projectId: "clients-pending", hasAuthAdmin: true, firestore: null });
      await vi.waitFor(() => expect(firestoreClientMeta(appStore.get(firebaseClientsAtom).firestore!)?.emulatorBaseUrl).toBe("http://127.0.0.1:8082/v1"));
    } finally {
      unsubscribe();
      setCurrentConnectionId(null);
    }
  });
});

describe("Firebase clients of a connection", () => {
  beforeAll(() => loadFirebaseSdk());

  it("answers one Firestore client per database, kept until the emulator's Firestore address changes", async () => {
    setEmulatorConfig(emu.connectionId, firestoreAt(8080));
    const first = buildFirebaseClients(emu, firestoreAt(8080));
    expect(first.hasAuthAdmin).toBe(true);
    expect(first.getAdminFirestore!("  ")).toBe(first.firestore);
    expect(first.getAdminFirestore!("(default)")).toBe(first.firestore);
    expect(first.getAdminFirestore!("orders")).not.toBe(first.firestore);
    expect(firestoreClientMeta(first.firestore!)).toMatchObject({ databaseId: "(default)", emulatorBaseUrl: "http://127.0.0.1:8080/v1" });
    expect(await firestoreClientMeta(first.firestore!)!.getAccessToken()).toBe("owner");

    setEmulatorConfig(emu.connectionId, { ...firestoreAt(8080), hub: { host: "127.0.0.1", port: 4400 } });
    expect(buildFirebaseClients(emu, firestoreAt(8080)).firestore).toBe(first.firestore);

    setEmulatorConfig(emu.connectionId, firestoreAt(8081));
    const moved = buildFirebaseClients(emu, firestoreAt(8081));
    expect(moved.firestore).not.toBe(first.firestore);
    expect(firestoreClientMeta(moved.firestore!)?.emulatorBaseUrl).toBe("http://127.0.0.1:8081/v1");
  });

  it("gives live connections Firestore only, and emulators without a configuration nothing", () => {
    const live = buildFirebaseClients(makeLiveConnection("clients-demo", "me@example.com"), null);
    expect(live).toMatchObject({ projectId: "clients-demo", hasAuthAdmin: true, functions: null, storage: null });
    expect(firestoreClientMeta(live.firestore!)).toMatchObject({ emulatorBaseUrl: null, accountEmail: "me@example.com" });
    const offline = buildFirebaseClients(emu, null);
    expect(offline.firestore).toBeNull();
    expect(offline.getAdminFirestore!("x")).toBeNull();
    expect(buildFirebaseClients(null, null)).toEqual({});
  });
});

describe("remote-call helpers", () => {
  it.each([
    [new TypeError("Failed to fetch"), true],
    [new TypeError("NetworkError when attempting to fetch resource."), true],
    [new TypeError("x is not a function"), false],
    [new Error("connect ECONNREFUSED 127.0.0.1:8080"), true],
    [new Error("Request failed with status 500"), false],
    [{ code: "ETIMEDOUT" }, true],
    [{ code: "permission-denied" }, false],
    ["Failed to fetch", false],
  ])("isNetworkError(%s) is %s", (error, expected) => {
    expect(isNetworkError(error)).toBe(expected);
  });

  it("recognises not-found errors and encodes document paths", () => {
    expect([{ code: "not-found" }, { code: "firestore/not-found" }, { httpStatus: 404 }, { code: "aborted" }].map(isNotFoundError)).toEqual([
      true,
      true,
      true,
      false,
    ]);
    expect(encodeFirestorePath("/users//a b/orders/#1/")).toBe("users/a%20b/orders/%231");
  });
});
