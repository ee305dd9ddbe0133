// The member names of large objects that never change once made (the cached
// Firestore collections), with the values under them, in the order
// Object.keys gives. Listing an object of 100,000 members costs more than a
// query over it, so whoever makes or first walks such an object keeps its list
// here, and an object made from another by a few changes takes the other's
// list with those changes.

export interface Members<T> {
  readonly keys: readonly string[];
  readonly values: readonly T[];
}

const kept = new WeakMap<object, Members<unknown>>();

/** Keeps an object's members; `keys` must be in Object.keys order, and the object must not change afterwards. */
export function keepMembers<T>(object: Record<string, T>, members: Members<T>): void {
  kept.set(object, members);
}

/** The members kept for an object, if any. */
export const keptMembers = <T>(object: Record<string, T>): Members<T> | undefined => kept.get(object) as Members<T> | undefined;

/** An object's members: the kept ones, else listed once and kept. */
export function membersOf<T>(object: Record<string, T>): Members<T> {
  let members = keptMembers(object);
  if (!members) {
    const keys = Object.keys(object);
    const values = new Array<T>(keys.length);
    for (let i = 0; i < keys.length; i++) values[i] = object[keys[i]];
    members = { keys, values };
    kept.set(object, members);
  }
  return members;
}

/**
 * A new object holding these members, which it keeps. Made by a loop over
 * them: at 100,000 members several times faster than spreading an object
 * that holds them, with the same members in the same order.
 */
export function objectWithMembers<T>(members: Members<T>): Record<string, T> {
  const object: Record<string, T> = {};
  const { keys, values } = members;
  for (let i = 0; i < keys.length; i++) {
    // A member of that name is the object's own, as a spread makes it, not its prototype.
    if (keys[i] === "__proto__") Object.defineProperty(object, keys[i], { value: values[i], enumerable: true, writable: true, configurable: true });
    else object[keys[i]] = values[i];
  }
  kept.set(object, members);
  return object;
}

// Object.keys lists array indices (canonical integers 0 … 2³² − 2) first, in
// numeric order, then the other names in the order they were made.
const MAX_ARRAY_INDEX = 4294967294;

export function isArrayIndex(key: string): boolean {
  const length = key.length;
  if (length === 0 || length > 10) return false;
  const first = key.charCodeAt(0);
  if (first < 48 || first > 57 || (first === 48 && length > 1)) return false;
  for (let i = 1; i < length; i++) {
    const code = key.charCodeAt(i);
    if (code < 48 || code > 57) return false;
  }
  return length < 10 || Number(key) <= MAX_ARRAY_INDEX;
}

/** Members listed in the order they were made, put into Object.keys order. */
export function inKeyOrder<T>(keys: string[], values: T[]): Members<T> {
  let indices = 0;
  for (const key of keys) if (isArrayIndex(key)) indices++;
  if (indices === 0) return { keys, values };
  const order = keys.map((_, i) => i);
  const rank = (i: number) => (isArrayIndex(keys[i]) ? Number(keys[i]) : Infinity);
  // Stable: the other names keep the order they were made in.
  order.sort((a, b) => rank(a) - rank(b) || a - b);
  return { keys: order.map((i) => keys[i]), values: order.map((i) => values[i]) };
}

/**
 * The members of an object copied from one with `base` members and then
 * changed, in this order, by `changes`: a key set to a value (kept in place
 * when it was there, added otherwise), or removed with undefined.
 */
export function changedMembers<T>(base: Members<T>, changes: readonly (readonly [key: string, value: T | undefined])[]): Members<T> {
  let keys = base.keys;
  let values = base.values;
  let copied = false;
  // Positions looked up one by one for a few changes, through a map for many.
  let positions = null as Map<string, number> | null;
  const positionOf = (key: string): number => {
    if (changes.length <= 8) return keys.indexOf(key);
    if (!positions) {
      positions = new Map();
      for (let i = 0; i < keys.length; i++) positions.set(keys[i], i);
    }
    return positions.get(key) ?? -1;
  };
  for (const [key, value] of changes) {
    const at = positionOf(key);
    if (at >= 0 && value !== undefined) {
      if (values === base.values) values = values.slice();
      (values as T[])[at] = value;
      continue;
    }
    if (at < 0 && value === undefined) continue;
    // A key added or removed moves the positions after it.
    if (!copied) {
      keys = keys.slice();
      if (values === base.values) values = values.slice();
      copied = true;
    }
    if (value === undefined) {
      (keys as string[]).splice(at, 1);
      (values as T[]).splice(at, 1);
      positions = null;
    } else if (!isArrayIndex(key)) {
      positions?.set(key, keys.length);
      (keys as string[]).push(key);
      (values as T[]).push(value);
    } else {
      const to = indexPosition(keys, Number(key));
      (keys as string[]).splice(to, 0, key);
      (values as T[]).splice(to, 0, value);
      positions = null;
    }
  }
  return { keys, values };
}

// Where an array index goes among the leading indices of a key list: before
// the first key that is no index or a larger one.
function indexPosition(keys: readonly string[], index: number): number {
  let low = 0;
  let high = keys.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (isArrayIndex(keys[mid]) && Number(keys[mid]) < index) low = mid + 1;
    else high = mid;
  }
  return low;
}
