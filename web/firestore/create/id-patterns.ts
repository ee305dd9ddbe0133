// Bracket ranges in document ids and text values ("user-[1-3]", "[a-c]"),
// expanded per created document, and the helpers of the create drawer. No DOM.
import { isPlainMap } from "../values/wire-logic";

export interface IdPattern {
  hasPattern: boolean;
  pattern: string;
  start: string;
  end: string;
  prefix: string;
  suffix: string;
  kind: "number" | "letter" | null;
}

/** The most documents one pattern may create: a range is counted, never expanded, before anything is written. */
export const MAX_PATTERN_DOCUMENTS = 10_000;

export const patternTooLargeMessage = (count: number) =>
  `A pattern may create at most ${MAX_PATTERN_DOCUMENTS.toLocaleString("en-US")} documents at once; this one would create ${count.toLocaleString("en-US")}.`;

const NUMBER_RANGE = /\[(\d+)-(\d+)\]/;
const LETTER_RANGE = /\[([A-Za-z])-([A-Za-z])\]/;
const NO_PATTERN: IdPattern = { hasPattern: false, pattern: "", start: "", end: "", prefix: "", suffix: "", kind: null };

export function parseIdPattern(text: string): IdPattern {
  const number = NUMBER_RANGE.exec(text);
  const match = number ?? LETTER_RANGE.exec(text);
  if (!match) return NO_PATTERN;
  return {
    hasPattern: true,
    pattern: match[0],
    start: match[1],
    end: match[2],
    prefix: text.slice(0, match.index),
    suffix: text.slice(match.index + match[0].length),
    kind: number ? "number" : "letter",
  };
}

const bounds = (pattern: IdPattern): [number, number] =>
  pattern.kind === "number" ? [Number(pattern.start), Number(pattern.end)] : [pattern.start.charCodeAt(0), pattern.end.charCodeAt(0)];

/** How many ids a pattern gives, without expanding it. */
export function patternCount(pattern: IdPattern): number {
  if (!pattern.hasPattern) return 0;
  const [start, end] = bounds(pattern);
  return start > end ? 0 : end - start + 1;
}

/** The i-th id of a pattern (0 first), or null past its end. */
export function patternIdAt(pattern: IdPattern, index: number): string | null {
  const count = patternCount(pattern);
  if (index < 0 || index >= count) return null;
  const [start] = bounds(pattern);
  const middle = pattern.kind === "number" ? String(start + index) : String.fromCharCode(start + index);
  return `${pattern.prefix}${middle}${pattern.suffix}`;
}

/** Every id of a pattern; refused above the cap. */
export function expandIdPattern(pattern: IdPattern): string[] {
  const count = patternCount(pattern);
  if (count > MAX_PATTERN_DOCUMENTS) throw new Error(patternTooLargeMessage(count));
  return Array.from({ length: count }, (_, i) => patternIdAt(pattern, i)!);
}

/** A text with its pattern's i-th expansion, the last one past the end; unchanged without a pattern or with an empty range. */
export function patternTextAt(text: string, index: number): string {
  const pattern = parseIdPattern(text);
  const count = patternCount(pattern);
  if (count === 0) return text;
  return patternIdAt(pattern, Math.min(index, count - 1))!;
}

/** A value for the i-th created document: texts and map keys expanded at every depth; dates stay. */
export function applyPatternIndex(value: unknown, index: number): unknown {
  if (typeof value === "string") return patternTextAt(value, index);
  if (Array.isArray(value)) return value.map((item) => applyPatternIndex(item, index));
  if (value instanceof Date) return value;
  if (value !== null && typeof value === "object" && (isPlainMap(value) || Object.getPrototypeOf(value) === Object.prototype)) {
    return Object.fromEntries(Object.entries(value).map(([key, item]) => [patternTextAt(key, index), applyPatternIndex(item, index)]));
  }
  return value;
}

const ANY_RANGE = /\[\d+-\d+\]|\[[A-Za-z]-[A-Za-z]\]/g;

/** The id with every range removed and "[1-n]-" in front: what the multiplier makes ("[1-5]-abc" with 3 is "[1-3]-abc"). */
export function multipliedId(id: string, count: number): string {
  // A leading range takes the "-" that joined it to the rest along.
  const rest = id.replace(/^(?:\[\d+-\d+\]|\[[A-Za-z]-[A-Za-z]\])-/, "").replace(ANY_RANGE, "");
  return `[1-${count}]-${rest}`;
}

const ID_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
export function generateDocumentId(): string {
  return Array.from({ length: 20 }, () => ID_ALPHABET[Math.floor(Math.random() * ID_ALPHABET.length)]).join("");
}

/** A copy with every map's keys in sorted order, at every depth. */
export function sortKeysDeep(value: unknown): unknown {
  if (Array.isArray(value)) return value.map(sortKeysDeep);
  if (value !== null && typeof value === "object" && Object.getPrototypeOf(value) === Object.prototype) {
    const map = value as Record<string, unknown>;
    return Object.fromEntries(Object.keys(map).sort().map((key) => [key, sortKeysDeep(map[key])]));
  }
  return value;
}
