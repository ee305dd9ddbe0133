import { diffLines } from "diff";
import type { LineHighlights } from "../ui/editors/language";
import type { JournalEntry } from "./journal-entry";

export type FilterValue = "all" | string;

export interface HistoryFilters {
  connection: FilterValue;
  project: FilterValue;
  service: FilterValue;
}

export type FilterKey = keyof HistoryFilters;

export const ALL_FILTERS: HistoryFilters = { connection: "all", project: "all", service: "all" };

const FIELD_OF: Record<FilterKey, (entry: JournalEntry) => unknown> = {
  connection: (entry) => entry.connectionKind,
  project: (entry) => entry.projectId,
  service: (entry) => entry.service,
};

function matchesExcept(entry: JournalEntry, filters: HistoryFilters, skipped: FilterKey | null): boolean {
  for (const key of Object.keys(FIELD_OF) as FilterKey[]) {
    if (key === skipped || filters[key] === "all") continue;
    if (FIELD_OF[key](entry) !== filters[key]) return false;
  }
  return true;
}

export function matchesFilters(entry: JournalEntry, filters: HistoryFilters): boolean {
  return matchesExcept(entry, filters, null);
}

export function isFiltered(filters: HistoryFilters): boolean {
  return filters.connection !== "all" || filters.project !== "all" || filters.service !== "all";
}

export interface FilterCounts {
  all: number;
  byValue: Map<string, number>;
}

/** One filter's counts, taken over the entries that match the other two filters. */
export function filterCounts(entries: readonly JournalEntry[], filters: HistoryFilters, key: FilterKey): FilterCounts {
  const byValue = new Map<string, number>();
  let all = 0;
  for (const entry of entries) {
    if (!matchesExcept(entry, filters, key)) continue;
    all += 1;
    const value = String(FIELD_OF[key](entry));
    byValue.set(value, (byValue.get(value) ?? 0) + 1);
  }
  return { all, byValue };
}

/** The distinct project ids of the entries, in the locale's order. */
export function projectOptions(entries: readonly JournalEntry[], locale?: string): string[] {
  const ids = new Set<string>();
  for (const entry of entries) if (typeof entry.projectId === "string") ids.add(entry.projectId);
  return [...ids].sort((a, b) => a.localeCompare(b, locale));
}

/** A state as shown: none for null, absent, an object without members or an empty list. */
export function payloadText(value: unknown): string | null {
  if (value === null || value === undefined) return null;
  if (typeof value === "object" && Object.keys(value).length === 0) return null;
  return JSON.stringify(value, null, 2) ?? null;
}

export interface LineDiff {
  text: string;
  lineHighlights: LineHighlights;
}

const PREFIX = { added: "+ ", removed: "- ", same: "  " } as const;

/**
 * A line-by-line difference of two texts, added lines marked "success" and
 * removed ones "danger"; `noChanges` when no line was added or removed.
 */
export function lineDiff(before: string | null | undefined, after: string | null | undefined, noChanges: string): LineDiff {
  const lines: string[] = [];
  const lineHighlights: LineHighlights = {};
  let changed = false;
  for (const part of diffLines(before ?? "", after ?? "")) {
    const kind = part.added ? "added" : part.removed ? "removed" : "same";
    if (kind !== "same") changed = true;
    const value = part.value.endsWith("\n") ? part.value.slice(0, -1) : part.value;
    if (part.value === "") continue;
    for (const line of value.split("\n")) {
      lines.push(PREFIX[kind] + line);
      if (kind !== "same") lineHighlights[lines.length] = kind === "added" ? "success" : "danger";
    }
  }
  // Equal states show that nothing differs rather than the whole state again.
  return !changed ? { text: noChanges, lineHighlights: {} } : { text: lines.join("\n"), lineHighlights };
}

export { viewerMinHeight } from "../ui/editors/viewer-height";
