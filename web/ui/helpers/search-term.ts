// The one filter syntax of every list: an optional leading minus sign negates,
// the rest is a case-insensitive substring.

export interface ParsedSearchTerm {
  isNegative: boolean;
  term: string;
}

export function parseSearchTerm(text: string): ParsedSearchTerm {
  const rest = text.trimStart();
  if (rest.startsWith("-")) return { isNegative: true, term: rest.slice(1).trim().toLowerCase() };
  return { isNegative: false, term: rest.trim().toLowerCase() };
}

// Whether an item whose searchable texts are given stays in a list filtered by `parsed`.
export function matchesSearchTerm(parsed: ParsedSearchTerm, ...texts: readonly (string | null | undefined)[]): boolean {
  if (parsed.term === "") return true;
  const found = texts.some((text) => text != null && text.toLowerCase().includes(parsed.term));
  return parsed.isNegative ? !found : found;
}
