// Which language the code viewer colours a text as.
import { LanguageDescription } from "@codemirror/language";
import { languages } from "@codemirror/language-data";

const WITHOUT_LANGUAGE = new Set(["", "application/octet-stream", "binary/octet-stream"]);
const PLAIN_TEXT = new Set(["text/plain", "text/csv", "text/tab-separated-values"]);

export function baseContentType(contentType: string): string {
  return contentType.toLowerCase().split(";")[0].trim();
}

function reportedName(description: LanguageDescription): string {
  return description.name === "JSON" ? "json" : description.name;
}

export function languageFromContentType(contentType: string): string | null {
  const base = baseContentType(contentType);
  if (WITHOUT_LANGUAGE.has(base)) return null;
  if (PLAIN_TEXT.has(base)) return "text";
  const slash = base.indexOf("/");
  if (slash < 0) return null;
  const subtype = base.slice(slash + 1);
  const candidates = [subtype];
  if (subtype.startsWith("x-")) candidates.push(subtype.slice(2));
  const plus = subtype.lastIndexOf("+");
  if (plus >= 0) candidates.push(subtype.slice(plus + 1));
  for (const candidate of candidates) {
    const found = LanguageDescription.matchLanguageName(languages, candidate, false);
    if (found) return reportedName(found);
  }
  return null;
}

export function languageForFile(fileName: string, contentType = ""): string {
  const fromType = languageFromContentType(contentType);
  if (fromType !== null) return fromType;
  const byName = LanguageDescription.matchFilename(languages, fileName);
  return byName ? reportedName(byName) : "text";
}

export function describedLanguage(name: string): LanguageDescription | null {
  return LanguageDescription.matchLanguageName(languages, name, false);
}

export type LineHighlightKind = "success" | "danger";
export type LineHighlights = Record<string | number, LineHighlightKind | "" | string | null | undefined>;

// The valid entries of a highlight map for a text of `lineCount` lines, by line.
export function lineHighlightEntries(map: LineHighlights | undefined, lineCount: number): Map<number, LineHighlightKind> {
  const out = new Map<number, LineHighlightKind>();
  for (const [key, kind] of Object.entries(map ?? {})) {
    const line = Number(key);
    if (!kind || !Number.isInteger(line) || line < 1 || line > lineCount) continue;
    if (kind === "success" || kind === "danger") out.set(line, kind);
  }
  return out;
}
