import type { FirebaseApp } from "firebase/app";
import type { Firestore } from "firebase/firestore";
import { getCliAccessToken } from "./cli-accounts";
import { requireFirebaseSdk as sdk } from "./firebase-sdk";
import { urlHost } from "../ui/helpers/host-url";

// Placeholders the emulators accept; none of them is a credential.
export const EMULATOR_API_KEY = "FAKE_KEY_FOR_EMULATOR";
export const ADMIN_APP_API_KEY = "tarnel-admin-not-a-real-key";
export const EMULATOR_BEARER_TOKEN = "owner";
const CREDENTIALS_UID: string = "google-credentials-uid";
export const DEFAULT_DATABASE_ID = "(default)";

export interface FirestoreClientMeta {
  projectId: string;
  databaseId: string;
  getAccessToken: () => Promise<string>;
  /** "http://<host>:<port>/v1" for an emulator; null for a live project. */
  emulatorBaseUrl: string | null;
  accountEmail?: string;
}

export function normalizeDatabaseId(databaseId: string): string {
  return databaseId.trim() || DEFAULT_DATABASE_ID;
}

// Module-level caches of this window: clients per "<connectionId>:<databaseId>"
// and the SDK app per connection id.
const clients = new Map<string, Firestore>();
const metaByClient = new WeakMap<Firestore, FirestoreClientMeta>();
const appsByConnection = new Map<string, FirebaseApp>();

export function firestoreClientMeta(client: Firestore): FirestoreClientMeta | null {
  return metaByClient.get(client) ?? null;
}

function existingApp(name: string): FirebaseApp | null {
  try {
    return sdk().app.getApp(name);
  } catch {
    return null;
  }
}

function appFor(connectionId: string, projectId: string): FirebaseApp {
  const app =
    appsByConnection.get(connectionId) ??
    existingApp(connectionId) ??
    sdk().app.initializeApp({ projectId, apiKey: ADMIN_APP_API_KEY }, connectionId);
  appsByConnection.set(connectionId, app);
  return app;
}

// The shape the Firestore SDK asks of a credentials provider: one fixed user,
// and a bearer token fetched for every request batch.
class BearerCredentialsProvider {
  private readonly user = {
    uid: CREDENTIALS_UID,
    isAuthenticated: () => CREDENTIALS_UID !== "",
    toKey: () => `User(${CREDENTIALS_UID})`,
    isEqual: (other: { uid?: string }) => other.uid === CREDENTIALS_UID,
  };

  constructor(private readonly token: () => Promise<string>) {}

  start(queue: { enqueueRetryable(op: () => Promise<void> | void): void }, listener: (user: unknown) => Promise<void> | void) {
    queue.enqueueRetryable(() => listener(this.user));
  }

  async getToken() {
    const token = await this.token();
    return { type: "OAuth", user: this.user, headers: new Map([["Authorization", `Bearer ${token}`]]) };
  }

  invalidateToken() {}
  shutdown() {}
}

function hostWithPort(host: string, port: number): string {
  return `${urlHost(host)}:${port}`;
}

// A cached client is answered unchanged: a moved emulator needs its clients disposed first.
function cachedClient(
  target: { connectionId: string; projectId: string; databaseId: string },
  meta: Omit<FirestoreClientMeta, "projectId" | "databaseId">,
  emulatorHost: string | null,
): Firestore {
  const databaseId = normalizeDatabaseId(target.databaseId);
  const key = `${target.connectionId}:${databaseId}`;
  const cached = clients.get(key);
  if (cached) return cached;
  const app = appFor(target.connectionId, target.projectId);
  const settings = emulatorHost ? { host: emulatorHost, ssl: false } : {};
  const { initializeFirestore } = sdk().firestore;
  const client =
    databaseId === DEFAULT_DATABASE_ID ? initializeFirestore(app, settings) : initializeFirestore(app, settings, databaseId);
  (client as unknown as { _authCredentials: unknown })._authCredentials = new BearerCredentialsProvider(meta.getAccessToken);
  clients.set(key, client);
  metaByClient.set(client, { projectId: target.projectId, databaseId, ...meta });
  return client;
}

export function createEmulatorFirestore(options: {
  connectionId: string;
  projectId: string;
  host: string;
  port: number;
  databaseId: string;
}): Firestore {
  const address = hostWithPort(options.host, options.port);
  return cachedClient(
    options,
    { getAccessToken: async () => EMULATOR_BEARER_TOKEN, emulatorBaseUrl: `http://${address}/v1` },
    address,
  );
}

export function createLiveFirestore(options: {
  connectionId: string;
  projectId: string;
  accountEmail: string;
  databaseId: string;
}): Firestore {
  const { accountEmail } = options;
  return cachedClient(
    options,
    { getAccessToken: () => getCliAccessToken(accountEmail), emulatorBaseUrl: null, accountEmail },
    null,
  );
}

/** Closes the clients of one connection, or of all; the SDK apps stay registered. */
export function disposeFirestoreClients(connectionId?: string): void {
  const prefix = connectionId === undefined ? null : `${connectionId}:`;
  for (const [key, client] of [...clients]) {
    if (prefix !== null && !key.startsWith(prefix)) continue;
    clients.delete(key);
    sdk().firestore.terminate(client).catch(() => undefined);
  }
  if (connectionId === undefined) appsByConnection.clear();
  else appsByConnection.delete(connectionId);
}

/** The suffix after the project id in the name of a project's default Storage bucket. */
export const DEFAULT_BUCKET_SUFFIX = ".firebasestorage.app";

/** The app an emulator connection's clients hang on; made once per window. */
export function emulatorAppFor(connectionId: string, projectId: string): FirebaseApp {
  const app =
    existingApp(connectionId) ??
    sdk().app.initializeApp({ apiKey: EMULATOR_API_KEY, projectId, storageBucket: `${projectId}${DEFAULT_BUCKET_SUFFIX}` }, connectionId);
  appsByConnection.set(connectionId, app);
  return app;
}
