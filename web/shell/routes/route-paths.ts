// Paths of the Firestore and Storage pages. The shell reads them for tab
// titles and sidebar targets; the two feature pages build their links with the
// same functions, so a route is spelt in one place.

export type FirestoreSection = "data" | "requests" | "indexes";

export interface FirestoreRoute {
  databaseId: string | null;
  section: FirestoreSection | null;
  dataPathParts: string[];
}

export function encodePathSegments(segments: readonly string[]): string {
  return segments.map(encodeURIComponent).join("/");
}

function decodeOrKeep(part: string): string {
  try {
    return decodeURIComponent(part);
  } catch {
    return part;
  }
}

// "/firestore/", the database id, then optionally a section word, then
// optionally "/" and the data path; one closing "/" allowed.
const FIRESTORE_ROUTE_PATTERN = /^\/firestore\/([^/]+)(?:\/(data|indexes|requests)(?:\/(.*?))?)?\/?$/;

// Ids and segments come from anybody's data: every one travels as one
// encoded path segment, so "/", "?", "#" and "%" in it stay part of it.
export function parseFirestoreRoute(pathname: string): FirestoreRoute {
  const match = FIRESTORE_ROUTE_PATTERN.exec(pathname);
  if (!match) return { databaseId: null, section: null, dataPathParts: [] };
  return {
    databaseId: decodeOrKeep(match[1]),
    section: (match[2] as FirestoreSection | undefined) ?? null,
    dataPathParts: (match[3] ?? "")
      .split("/")
      .filter((part) => part !== "")
      .map(decodeOrKeep),
  };
}

const routeDatabaseId = (databaseId: string | null | undefined) => encodeURIComponent((databaseId ?? "").trim() || "(default)");

export function firestoreDataRoute(databaseId: string | null | undefined, pathParts?: readonly string[]): string {
  const base = `/firestore/${routeDatabaseId(databaseId)}/data`;
  return pathParts && pathParts.length > 0 ? `${base}/${encodePathSegments(pathParts)}` : base;
}

export const firestoreRequestsRoute = (databaseId: string | null | undefined) => `/firestore/${routeDatabaseId(databaseId)}/requests`;
export const firestoreIndexesRoute = (databaseId: string | null | undefined) => `/firestore/${routeDatabaseId(databaseId)}/indexes`;

export function firestoreSectionRoute(databaseId: string | null | undefined, section: FirestoreSection, pathParts?: readonly string[]): string {
  if (section === "data") return firestoreDataRoute(databaseId, pathParts);
  return section === "requests" ? firestoreRequestsRoute(databaseId) : firestoreIndexesRoute(databaseId);
}

export interface StorageRoute {
  bucket: string | null;
  pathParts: string[];
}

/** "/storage/", one bucket segment, optionally "/" and the rest, optionally one closing "/". */
export const STORAGE_ROUTE_PATTERN = /^\/storage\/([^/]+)(?:\/(.*?))?\/?$/;

/** URI-component decoding; a text that does not decode stays as it is. */
export const safeDecode = decodeOrKeep;


export function splitStoragePath(text: string): string[] {
  if (text === "") return [];
  return text
    .split("/")
    .filter((part) => part !== "")
    .map(safeDecode);
}

export function parseStorageRoute(pathname: string): StorageRoute {
  const match = STORAGE_ROUTE_PATTERN.exec(pathname);
  if (!match) return { bucket: null, pathParts: [] };
  return { bucket: safeDecode(match[1]), pathParts: splitStoragePath(match[2] ?? "") };
}

export function storageRoute(bucket: string, pathParts?: readonly string[]): string {
  const base = `/storage/${encodeURIComponent(bucket.trim())}`;
  return pathParts && pathParts.length > 0 ? `${base}/${encodePathSegments(pathParts)}` : base;
}

// The user drawer of the Auth page. A user id may hold "/", "?", "#", "%" or
// blanks, so it travels as one encoded path segment.
export type AuthDrawerRoute = { kind: "new" } | { kind: "edit"; userId: string; viewJson: boolean };

export function authEditPath(uid: string, viewJson = false): string {
  return `/auth/edit/${encodeURIComponent(uid)}${viewJson ? "?view=json" : ""}`;
}

export function parseAuthDrawerRoute(pathname: string, search = ""): AuthDrawerRoute | null {
  if (pathname === "/auth/new") return { kind: "new" };
  if (!pathname.startsWith("/auth/edit/")) return null;
  const segment = pathname.slice("/auth/edit/".length);
  if (segment === "" || segment.includes("/")) return null;
  return { kind: "edit", userId: decodeOrKeep(segment), viewJson: new URLSearchParams(search).get("view") === "json" };
}
