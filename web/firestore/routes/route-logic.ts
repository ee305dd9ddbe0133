import { DEFAULT_DATABASE_ID } from "../cache/cache-atoms";

const localeOrder = (a: string, b: string) => a.localeCompare(b);

/** The preferred id when listed, else the default database when listed, else the first; the default database for none. */
export function chooseDatabaseId(ids: readonly string[], preferred: string | null | undefined): string {
  const unique = [...new Set(ids)].sort(localeOrder);
  if (preferred != null && unique.includes(preferred)) return preferred;
  if (unique.includes(DEFAULT_DATABASE_ID)) return DEFAULT_DATABASE_ID;
  return unique[0] ?? DEFAULT_DATABASE_ID;
}

