// Pure steps of the JSON text editor.

// The text re-indented by two spaces, or null when it is not JSON.
export function prettifyJson(text: string): string | null {
  try {
    return JSON.stringify(JSON.parse(text), null, 2);
  } catch {
    return null;
  }
}

// The Firestore timestamp marker of a date, as the editor inserts it.
export function timestampMarkerText(date: Date): string {
  const ms = date.getTime();
  const seconds = Math.floor(ms / 1000);
  const nanoseconds = (ms - seconds * 1000) * 1_000_000;
  return JSON.stringify({ type: "firestore/timestamp/1.0", seconds, nanoseconds }, null, 2);
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

// "YYYY-MM-DD, HH:MM:SS" in local time: what the timestamp picker shows.
export function formatLocalDateTime(date: Date): string {
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}, ${pad(date.getHours())}:${pad(date.getMinutes())}:${pad(date.getSeconds())}`;
}

// The local date and time of such a text, or null when it is not one (also
// for dates that do not exist, such as February 30).
export function parseLocalDateTime(text: string): Date | null {
  const match = /^\s*(\d{4})-(\d{2})-(\d{2}),?\s+(\d{2}):(\d{2})(?::(\d{2}))?\s*$/.exec(text);
  if (!match) return null;
  const [year, month, day, hour, minute, second = "0"] = match.slice(1).map((part) => part ?? "0");
  const date = new Date(Number(year), Number(month) - 1, Number(day), Number(hour), Number(minute), Number(second));
  const same =
    date.getFullYear() === Number(year) &&
    date.getMonth() === Number(month) - 1 &&
    date.getDate() === Number(day) &&
    date.getHours() === Number(hour) &&
    date.getMinutes() === Number(minute) &&
    date.getSeconds() === Number(second);
  return same ? date : null;
}
