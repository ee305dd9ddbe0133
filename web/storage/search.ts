// The Storage page's filter text searches the whole bucket: the bucket is
// listed once and each keystroke filters that list here.
import type { StorageFile } from "./storage-file";

/** The filter text as searched: lower-cased and trimmed. */
export const searchTextOf = (text: string) => text.trim().toLowerCase();

// Lower-cased names and paths of a corpus, made once per corpus rather than once per keystroke.
const lowered = new WeakMap<readonly StorageFile[], string[]>();

function loweredKeys(corpus: readonly StorageFile[]): string[] {
  let keys = lowered.get(corpus);
  if (!keys) {
    // The path holds the name, so one text serves both.
    keys = corpus.map((file) => file.path.toLowerCase());
    lowered.set(corpus, keys);
  }
  return keys;
}

// The last search of each corpus: a text typed on from it only looks through what it found.
const lastSearch = new WeakMap<readonly StorageFile[], { term: string; found: number[] }>();

/** The corpus's files matching a non-empty search text; otherwise the listing. */
export function filterStorageFiles(listing: StorageFile[], corpus: readonly StorageFile[], text: string): StorageFile[] {
  const term = searchTextOf(text);
  if (term === "") return listing;
  const keys = loweredKeys(corpus);
  const last = lastSearch.get(corpus);
  // A path holding the new text holds every part of it, the last text among them.
  const candidates = last && term.includes(last.term) ? last.found : null;
  const found: number[] = [];
  if (candidates) {
    for (const i of candidates) if (keys[i].includes(term)) found.push(i);
  } else {
    for (let i = 0; i < corpus.length; i++) if (!corpus[i].isFolder && keys[i].includes(term)) found.push(i);
  }
  lastSearch.set(corpus, { term, found });
  return found.map((i) => corpus[i]);
}
