export const SUPPORTED_LOCALES = ["en", "fr", "es", "de", "pt"] as const;
export type Locale = (typeof SUPPORTED_LOCALES)[number];
export const DEFAULT_LOCALE: Locale = "en";

export function isSupportedLocale(value: unknown): value is Locale {
  return typeof value === "string" && (SUPPORTED_LOCALES as readonly string[]).includes(value);
}

/** The webview's language up to its first hyphen, lower-cased ("en-GB" gives "en"). */
export function browserLanguage(): string {
  const language = typeof navigator === "undefined" ? "" : (navigator.language ?? "");
  return language.toLowerCase().split("-")[0] ?? "";
}

export function detectDefaultLocale(): Locale {
  const language = browserLanguage();
  return isSupportedLocale(language) ? language : DEFAULT_LOCALE;
}
