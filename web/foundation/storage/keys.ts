// Every web-local-storage key of the application carries this prefix.
export const STORAGE_KEY_PREFIX = "tarnel:";
// Per-window tab state: the prefix, "workspaceTabs:" and the window label.
export const WORKSPACE_TABS_KEY_PREFIX = `${STORAGE_KEY_PREFIX}workspaceTabs:`;

export function prefixedKey(key: string): string {
  return STORAGE_KEY_PREFIX + key;
}

// An entry that is not JSON counts as absent wherever stored values are read raw.
export function readRawJson(fullKey: string): unknown {
  const text = localStorage.getItem(fullKey);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
