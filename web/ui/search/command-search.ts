// Pure search over command-menu items: input parsing, scoring, ranking and
// path completion. No state, no storage, no DOM.

export const COMMAND_CATEGORIES = ["auth", "firestore", "functions", "pubsub", "storage", "tasks"] as const;
export type CommandCategory = (typeof COMMAND_CATEGORIES)[number];

export const COMMAND_CATEGORY_ALIASES: Record<CommandCategory, readonly string[]> = {
  auth: ["user", "users"],
  firestore: ["fs"],
  functions: ["function", "func", "fn"],
  pubsub: ["pub", "topic", "topics"],
  storage: ["stor"],
  tasks: ["task"],
};

export const MIN_SEARCH_QUERY_LENGTH = 2;

export interface SearchableCommandItem {
  label: string;
  path: readonly string[];
  keywords: readonly string[];
}

export interface ParsedCategoryQuery {
  category: CommandCategory | null;
  query: string;
  isFilterApplied: boolean;
}

export interface CommandPathCompletion {
  completedQuery: string;
  displayPath: string;
  searchValue: string;
}

export function normalizeCommandQuery(text: string): string {
  return text.toLowerCase().trim();
}

export function isSearchableQuery(query: string): boolean {
  const n = normalizeCommandQuery(query);
  return n.includes("/") || n.length >= MIN_SEARCH_QUERY_LENGTH;
}

export function parseCategoryQuery(
  input: string,
  aliases: Readonly<Record<string, readonly string[]>> = COMMAND_CATEGORY_ALIASES,
): ParsedCategoryQuery {
  const text = input.trim();
  if (!text.startsWith("@")) return { category: null, query: text, isFilterApplied: false };
  const [first = "", ...rest] = text.split(/\s+/);
  const word = normalizeCommandQuery(first.slice(1));
  const remainder = rest.join(" ").trim();
  if (word === "") return { category: null, query: remainder, isFilterApplied: false };
  const candidates = Object.keys(aliases).filter((name) =>
    [name, ...(aliases[name] ?? [])].some((alias) => normalizeCommandQuery(alias).startsWith(word)),
  );
  if (candidates.length === 1) {
    return { category: candidates[0] as CommandCategory, query: remainder, isFilterApplied: true };
  }
  return { category: null, query: remainder === "" ? word : remainder, isFilterApplied: false };
}

export function matchPathSegments(pathSegments: readonly string[], querySegments: readonly string[]): number[] | null {
  if (querySegments.length === 0) return null;
  const positions: number[] = [];
  let next = 0;
  for (const q of querySegments) {
    let found = -1;
    for (let i = next; i < pathSegments.length; i++) {
      // Equality and prefix are both covered by containment.
      if (pathSegments[i].includes(q)) {
        found = i;
        break;
      }
    }
    if (found < 0) return null;
    positions.push(found);
    next = found + 1;
  }
  return positions;
}

function splitQuerySegments(n: string): string[] {
  return n
    .split("/")
    .map((s) => s.trim())
    .filter((s) => s !== "");
}

function normalizeSegments(path: readonly string[]): string[] {
  return path.map(normalizeCommandQuery).filter((s) => s !== "");
}

export function scoreCommandItem(item: SearchableCommandItem, query: string): number | null {
  const n = normalizeCommandQuery(query);
  if (n === "") return null;
  const label = normalizeCommandQuery(item.label);
  const segments = normalizeSegments(item.path);
  const joined = segments.join("/");
  const last = segments.length > 0 ? segments[segments.length - 1] : "";
  const keywords = normalizeSegments(item.keywords);
  const querySegments = splitQuerySegments(n);

  let value: number | null = null;
  const rule = (holds: boolean, v: number) => {
    if (holds && (value === null || v > value)) value = v;
  };
  rule(joined !== "" && joined === n, 1200);
  rule(last === n, 1120);
  rule(label === n, 1080);
  rule(keywords.some((k) => k === n), 1020);
  rule(joined !== "" && joined.startsWith(n), 980);
  rule(segments.some((s) => s === n), 940);
  if (querySegments.length >= 2 && matchPathSegments(segments, querySegments) !== null) {
    rule(true, 920 + 10 * Math.min(querySegments.length, 4));
  }
  rule(segments.some((s) => s.startsWith(n)), 880);
  rule(label.startsWith(n), 840);
  rule(joined.includes(n), 800);
  rule(label.includes(n), 760);
  rule(keywords.some((k) => k.includes(n)), 720);
  rule(segments.some((s) => s.includes(n)), 700);
  if (value === null) return null;
  return value - Math.min(segments.length, 25);
}

export function rankCommandItems<T>(
  items: readonly T[],
  query: string,
  maxCount: number,
  searchableOf: (item: T) => SearchableCommandItem,
): T[] {
  const kept: { item: T; score: number }[] = [];
  for (const item of items) {
    const score = scoreCommandItem(searchableOf(item), query);
    if (score === null) continue;
    // After every entry with an equal or higher score, so the given order breaks ties.
    let at = kept.length;
    while (at > 0 && kept[at - 1].score < score) at--;
    kept.splice(at, 0, { item, score });
    if (kept.length > maxCount) kept.length = Math.max(0, maxCount);
  }
  return kept.map((k) => k.item);
}

export function formatCategorySearch(category: string | null, text: string): string {
  const trimmed = text.trim();
  if (category === null) return trimmed;
  return trimmed === "" ? `@${category}` : `@${category} ${trimmed}`;
}

export function completeCommandPath(
  category: string | null,
  query: string,
  path: readonly string[],
  containerIndices: readonly number[] = [],
): CommandPathCompletion | null {
  // Positions refer to the path without its empty elements, both normalised and as given.
  const given = path.filter((s) => normalizeCommandQuery(s) !== "");
  const segments = given.map(normalizeCommandQuery);
  const querySegments = splitQuerySegments(normalizeCommandQuery(query));
  if (segments.length === 0 || querySegments.length === 0) return null;
  const positions = matchPathSegments(segments, querySegments);
  if (positions === null) return null;
  const last = positions[positions.length - 1];
  let completion = given.slice(0, last + 1).join("/");
  if (containerIndices.includes(last)) completion += "/";
  if (completion === "") return null;
  if (normalizeCommandQuery(query) === normalizeCommandQuery(completion)) return null;
  return {
    completedQuery: completion,
    displayPath: given.join("/"),
    searchValue: formatCategorySearch(category, completion),
  };
}
