// Paths of the Firestore and Storage pages. The shell reads them for tab
// titles and sidebar targets; the two feature pages build their links with the
// same functions, so a route is spelt in one place.

export type FirestoreSection = "data" | "requests" | "indexes";

export interface FirestoreRoute {
  databaseId: string | null;
  section: FirestoreSection | null;
  dataPathParts: string[];
}

function decodeOrKeep(part: string): string {
  try {
    return decodeURIComponent(part);
  } catch {
    return part;
  }
}

const FIRESTORE_SECTIONS = new Set<string>(["data", "requests", "indexes"]);

export function parseFirestoreRoute(pathname: string): FirestoreRoute {
  const none: FirestoreRoute = { databaseId: null, section: null, dataPathParts: [] };
  if (!pathname.startsWith("/firestore/")) return none;
  const rest = pathname.slice("/firestore/".length).replace(/\/$/, "");
  const [database, section, ...parts] = rest.split("/");
  if (!database) return none;
  if (section === undefined) return { databaseId: decodeOrKeep(database), section: null, dataPathParts: [] };
  if (!FIRESTORE_SECTIONS.has(section)) return none;
  return {
    databaseId: decodeOrKeep(database),
    section: section as FirestoreSection,
    // As written in the path: collection and document ids are shown undecoded.
    dataPathParts: parts.filter((part) => part !== ""),
  };
}

export function firestoreDataRoute(databaseId: string, pathParts?: readonly string[]): string {
  const id = databaseId.trim() || "(default)";
  const base = `/firestore/${id}/data`;
  return pathParts && pathParts.length > 0 ? `${base}/${pathParts.join("/")}` : base;
}

export interface StorageRoute {
  bucket: string | null;
  pathParts: string[];
}

/** "/storage/", one bucket segment, optionally "/" and the rest, optionally one closing "/". */
export const STORAGE_ROUTE_PATTERN = /^\/storage\/([^/]+)(?:\/(.*?))?\/?$/;

/** URI-component decoding; a text that does not decode stays as it is. */
export const safeDecode = decodeOrKeep;

export function encodePathSegments(segments: readonly string[]): string {
  return segments.map(encodeURIComponent).join("/");
}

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
