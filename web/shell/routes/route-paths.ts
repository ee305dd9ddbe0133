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

export function parseStorageRoute(pathname: string): StorageRoute {
  if (!pathname.startsWith("/storage/")) return { bucket: null, pathParts: [] };
  const rest = pathname.slice("/storage/".length).replace(/\/$/, "");
  const [bucket, ...parts] = rest.split("/");
  if (!bucket) return { bucket: null, pathParts: [] };
  return { bucket: decodeOrKeep(bucket), pathParts: parts.filter((part) => part !== "").map(decodeOrKeep) };
}

export function storageRoute(bucket: string, pathParts?: readonly string[]): string {
  const name = bucket.trim();
  if (!name) return "/storage/";
  const base = `/storage/${encodeURIComponent(name)}`;
  return pathParts && pathParts.length > 0 ? `${base}/${pathParts.map(encodeURIComponent).join("/")}` : base;
}
