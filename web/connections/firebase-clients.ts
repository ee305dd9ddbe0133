import type { FirebaseApp } from "firebase/app";
import type { Firestore } from "firebase/firestore";
import type { Functions } from "firebase/functions";
import type { FirebaseStorage } from "firebase/storage";
import { atom, useAtomValue } from "jotai";
import { appStore } from "../foundation/storage/appStore";
import { type Connection, connectionHasAuthAdmin, currentConnectionAtom, isLiveConnection } from "./connections";
import type { EmulatorConfig, HostAndPort } from "./emulator-config";
import { urlHost } from "../ui/helpers/host-url";
import { currentEmulatorConfigAtom } from "./emulator-ports";
import {
  createEmulatorFirestore,
  createLiveFirestore,
  DEFAULT_DATABASE_ID,
  EMULATOR_BEARER_TOKEN,
  emulatorAppFor,
  normalizeDatabaseId,
} from "./firestore-clients";
import { appLog } from "../foundation/logging";
import { type FirebaseSdk, firebaseSdkAtom, loadFirebaseSdk, loadedFirebaseSdk } from "./firebase-sdk";

export interface FirebaseClients {
  projectId?: string;
  hasAuthAdmin?: boolean;
  firestore?: Firestore | null;
  getAdminFirestore?: (databaseId: string) => Firestore | null;
  functions?: Functions | null;
  storage?: FirebaseStorage | null;
}

function attempt<T>(what: string, make: () => T): T | null {
  try {
    return make();
  } catch (error) {
    appLog.error(`Failed to create ${what}:`, error);
    return null;
  }
}

// The SDK keeps one Functions client per app and region and one Storage client
// per app, and pointing one at the emulator twice throws; remember which
// address each was given.
const functionsAddress = new WeakMap<Functions, HostAndPort>();
const storageAddress = new WeakMap<FirebaseApp, string>();

function emulatorFunctions(sdk: FirebaseSdk, app: FirebaseApp, host: string, port: number, region?: string): Functions {
  const functions = sdk.functions.getFunctions(app, region);
  if (!functionsAddress.has(functions)) {
    // The SDK writes the host into its URLs as given.
    sdk.functions.connectFunctionsEmulator(functions, urlHost(host), port);
    functionsAddress.set(functions, { host, port });
  }
  return functions;
}

/** The client of the same app and emulator for functions of another region. */
export function regionalFunctionsClient(functions: Functions, region: string): Functions {
  const address = functionsAddress.get(functions);
  const sdk = loadedFirebaseSdk();
  if (!address || !sdk) throw new Error("Functions emulator not configured");
  return emulatorFunctions(sdk, functions.app, address.host, address.port, region);
}

function emulatorStorage(sdk: FirebaseSdk, app: FirebaseApp, host: string, port: number): FirebaseStorage {
  const storage = sdk.storage.getStorage(app);
  if (!storageAddress.has(app)) {
    sdk.storage.connectStorageEmulator(storage, host, port, { mockUserToken: EMULATOR_BEARER_TOKEN });
    storageAddress.set(app, `${host}:${port}`);
  }
  return storage;
}

/**
 * The clients of a connection. Until the SDK has loaded, a connection has its
 * project and rights but no clients yet, as an emulator whose configuration is
 * still being read.
 */
export function buildFirebaseClients(
  connection: Connection | null,
  config: EmulatorConfig | null,
  sdk: FirebaseSdk | null = loadedFirebaseSdk(),
): FirebaseClients {
  if (!connection) return {};
  const { connectionId, projectId } = connection;
  const hasAuthAdmin = connectionHasAuthAdmin(connection, config);
  const clientless = (): FirebaseClients => ({ projectId, hasAuthAdmin, firestore: null, getAdminFirestore: () => null, functions: null, storage: null });
  if (!sdk) return clientless();
  if (isLiveConnection(connection)) {
    const getAdminFirestore = (databaseId: string) =>
      connection.accountEmail
        ? attempt("live Firestore client", () =>
            createLiveFirestore({
              connectionId,
              projectId,
              accountEmail: connection.accountEmail,
              databaseId: normalizeDatabaseId(databaseId),
            }),
          )
        : null;
    return { projectId, hasAuthAdmin, firestore: getAdminFirestore(DEFAULT_DATABASE_ID), getAdminFirestore, functions: null, storage: null };
  }
  if (!config) return clientless();
  const app = attempt("Firebase app", () => emulatorAppFor(connectionId, projectId));
  if (!app) return {};
  const firestoreAddress = config.firestore;
  const getAdminFirestore = (databaseId: string) =>
    firestoreAddress
      ? attempt("emulator Firestore client", () =>
          createEmulatorFirestore({ connectionId, projectId, host: firestoreAddress.host, port: firestoreAddress.port, databaseId }),
        )
      : null;
  const functionsEndpoint = config.functions;
  const storageEndpoint = config.storage;
  return {
    projectId,
    hasAuthAdmin,
    firestore: getAdminFirestore(DEFAULT_DATABASE_ID),
    getAdminFirestore,
    functions: functionsEndpoint
      ? attempt("Functions client", () => emulatorFunctions(sdk, app, functionsEndpoint.host, functionsEndpoint.port))
      : null,
    storage: storageEndpoint
      ? attempt("Storage client", () => emulatorStorage(sdk, app, storageEndpoint.host, storageEndpoint.port))
      : null,
  };
}

export const firebaseClientsAtom = atom<FirebaseClients>((get) => {
  const connection = get(currentConnectionAtom);
  if (!connection) return {};
  // The clients are built again once the SDK is in.
  const sdk = get(firebaseSdkAtom);
  if (!sdk) void loadFirebaseSdk().catch((error: unknown) => appLog.error("Failed to load the Firebase SDK:", error));
  return buildFirebaseClients(connection, get(currentEmulatorConfigAtom), sdk);
});

/** Loads the SDK when a connection is current; resolves at once otherwise. */
export async function loadFirebaseSdkIfConnected(): Promise<void> {
  if (appStore.get(currentConnectionAtom)) await loadFirebaseSdk();
}

export function useFirebaseClients(): FirebaseClients {
  return useAtomValue(firebaseClientsAtom);
}
