import { isPlainObject, prefixedKey, readRawJson } from "./keys";

// Raw access to prefixed keys for the migration and the clean-up, which work
// below the schemas: an unparsable entry counts as absent.
export function readStored(key: string): unknown {
  return readRawJson(prefixedKey(key));
}

export function readStoredObject(key: string): Record<string, unknown> | undefined {
  const value = readStored(key);
  return isPlainObject(value) ? value : undefined;
}

export function writeStored(key: string, value: unknown): void {
  localStorage.setItem(prefixedKey(key), JSON.stringify(value));
}

export function removeStored(key: string): void {
  localStorage.removeItem(prefixedKey(key));
}
