// Links that open the current Firestore path or Storage folder in the Emulator
// UI (emulator connections) or the Firebase console (live ones).

export const FIREBASE_CONSOLE_ORIGIN = "https://console.firebase.google.com";

export interface ConsoleConnection {
  kind: "emu" | "live";
  projectId: string;
  ui?: { host: string; port: number };
}

export interface FirestoreConsoleTarget {
  databaseId: string;
  pathSegments?: readonly string[];
}

export interface StorageConsoleTarget {
  bucket?: string;
  objectPath?: string;
  isDirectory: boolean;
}

export interface ExternalConsoleAction {
  key: "openExternalConsole";
  kind: "emulatorUi" | "firebaseConsole";
  url: string;
}

const enc = encodeURIComponent;

function emulatorUiBase(connection: ConsoleConnection): string {
  return `http://${connection.ui?.host ?? "localhost"}:${connection.ui?.port ?? ""}`;
}

function liveProjectBase(connection: ConsoleConnection): string {
  return `${FIREBASE_CONSOLE_ORIGIN}/project/${enc(connection.projectId)}`;
}

export function firestoreConsoleUrl(connection: ConsoleConnection, target: FirestoreConsoleTarget): string {
  const databaseId = target.databaseId.trim() || "(default)";
  const isDefault = databaseId === "(default)";
  const segments = (target.pathSegments ?? []).filter((s) => s !== "").map(enc);
  if (connection.kind === "emu") {
    const url = `${emulatorUiBase(connection)}/firestore/${enc(isDefault ? "default" : databaseId)}/data`;
    return segments.length > 0 ? `${url}/${segments.join("/")}` : url;
  }
  const url = `${liveProjectBase(connection)}/firestore/databases/${isDefault ? "-default-" : enc(databaseId)}/data`;
  return segments.length > 0 ? `${url}/~2F${segments.join("~2F")}` : url;
}

export function storageConsoleUrl(connection: ConsoleConnection, target: StorageConsoleTarget): string | null {
  if (!target.isDirectory) return null;
  const bucket = target.bucket?.trim();
  const segments = (target.objectPath ?? "")
    .replace(/^\/+|\/+$/g, "")
    .trim()
    .split("/")
    .filter((s) => s !== "")
    .map(enc);
  if (connection.kind === "emu") {
    const base = `${emulatorUiBase(connection)}/storage`;
    if (bucket === undefined) return base;
    const url = `${base}/${enc(bucket)}`;
    return segments.length > 0 ? `${url}/${segments.join("/")}` : url;
  }
  if (bucket === undefined) return `${liveProjectBase(connection)}/storage`;
  const url = `${liveProjectBase(connection)}/storage/${enc(bucket)}/files`;
  return segments.length > 0 ? `${url}/~2F${segments.join("~2F")}` : url;
}

export function externalConsoleAction(
  connection: ConsoleConnection | null | undefined,
  service: string,
  target?: Partial<FirestoreConsoleTarget> | Partial<StorageConsoleTarget> | null,
): ExternalConsoleAction | null {
  if (!connection) return null;
  const kind = connection.kind === "emu" ? "emulatorUi" : "firebaseConsole";
  if (service === "firestore") {
    const firestoreTarget = target as Partial<FirestoreConsoleTarget> | null | undefined;
    const url = firestoreConsoleUrl(
      connection,
      firestoreTarget?.databaseId ? (firestoreTarget as FirestoreConsoleTarget) : { databaseId: "(default)" },
    );
    return { key: "openExternalConsole", kind, url };
  }
  if (!target || !("isDirectory" in target)) return null;
  const url = storageConsoleUrl(connection, target as StorageConsoleTarget);
  return url === null ? null : { key: "openExternalConsole", kind, url };
}
