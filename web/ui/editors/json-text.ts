// Pure steps of the JSON text editor.
import { timestampMarker } from "../helpers/firestore-timestamp";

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
  return JSON.stringify(timestampMarker(date), null, 2);
}
