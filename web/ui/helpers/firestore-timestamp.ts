// The Firestore timestamp as the JSON editors, the cache and the journal write
// it, and the local "YYYY-MM-DD, HH:MM:SS" text of the timestamp inputs. The
// one implementation: the JSON text editor and the Firestore browser use it.

export const TIMESTAMP_WIRE_TYPE = "firestore/timestamp/1.0";

export interface TimestampWireMarker {
  type: typeof TIMESTAMP_WIRE_TYPE;
  seconds: number;
  nanoseconds: number;
}

// Whole seconds and the remaining milliseconds as nanoseconds, as the SDK's
// Timestamp.fromDate computes them. `type` stays the first key.
export function timestampMarker(date: Date): TimestampWireMarker {
  const ms = date.getTime();
  const seconds = Math.floor(ms / 1000);
  const nanoseconds = Math.round((ms - seconds * 1000) * 1_000_000);
  return { type: TIMESTAMP_WIRE_TYPE, seconds, nanoseconds };
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** Local time as "YYYY-MM-DD, HH:MM:SS". */
export function formatTimestampInput(date: Date): string {
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}, ${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

const INPUT_FORM = /^(\d{4})-(\d{2})-(\d{2}),\s*(\d{2}):(\d{2}):(\d{2})$/;

/**
 * The local date-time of such a text; a day or month out of range rolls over
 * as calendar arithmetic does (30 February is 1 or 2 March). Any other text is
 * given to the platform's date parser (ISO 8601 among others); null when
 * neither reads it.
 */
export function parseTimestampInput(text: string): Date | null {
  const trimmed = text.trim();
  const match = INPUT_FORM.exec(trimmed);
  if (match) {
    const [year, month, day, hour, minute, second] = match.slice(1).map(Number);
    // Set field by field: the constructor would read years below 100 as 1900 + year.
    const date = new Date(2000, 0, 1);
    date.setFullYear(year, month - 1, day);
    date.setHours(hour, minute, second, 0);
    if (!Number.isNaN(date.getTime())) return date;
  }
  if (trimmed === "") return null;
  const parsed = new Date(trimmed);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}
