import { atom, useAtomValue } from "jotai";
import { useCallback } from "react";
import en from "../locales/en.json";
import type { Locale } from "./locales";
import { appLog } from "./logging";
import { localeAtom } from "./settings";
import { appStore } from "./storage/appStore";

export type PluralForms = Partial<Record<Intl.LDMLPluralRule, string>> & { other: string };
export interface Dictionary {
  [name: string]: string | PluralForms | Dictionary;
}
export type TranslationParams = Record<string, unknown>;

// English is built in; the other languages load when chosen (before the first
// render when one is chosen at start-up).
const LOADERS: Record<Exclude<Locale, "en">, () => Promise<{ default: Dictionary }>> = {
  fr: () => import("../locales/fr.json"),
  es: () => import("../locales/es.json"),
  de: () => import("../locales/de.json"),
  pt: () => import("../locales/pt.json"),
};

const dictionariesAtom = atom<Partial<Record<Locale, Dictionary>>>({ en });

/** A language's texts, loaded once. */
export async function loadDictionary(locale: Locale): Promise<Dictionary> {
  const known = appStore.get(dictionariesAtom)[locale];
  if (known) return known;
  const dictionary = (await LOADERS[locale as Exclude<Locale, "en">]()).default;
  appStore.set(dictionariesAtom, (loaded) => ({ ...loaded, [locale]: dictionary }));
  return dictionary;
}

/** Loads the chosen language's texts; a failure is logged and leaves English. */
export async function loadChosenDictionary(): Promise<void> {
  const locale = appStore.get(localeAtom);
  await loadDictionary(locale).catch((error: unknown) => appLog.error(`Failed to load the ${locale} texts:`, error));
}

interface ShownLanguage {
  locale: Locale;
  dictionary: Dictionary;
}

let lastShown: ShownLanguage = { locale: "en", dictionary: en };

// The chosen language once its texts are in; until then the one shown before.
const shownLanguageAtom = atom<ShownLanguage>((get) => {
  const locale = get(localeAtom);
  const dictionary = get(dictionariesAtom)[locale];
  if (!dictionary) {
    void loadChosenDictionary();
    return lastShown;
  }
  if (lastShown.dictionary !== dictionary) lastShown = { locale, dictionary };
  return lastShown;
});

const PLURAL_CATEGORIES = new Set(["zero", "one", "two", "few", "many", "other"]);

function isPluralForms(node: unknown): node is PluralForms {
  return (
    typeof node === "object" &&
    node !== null &&
    typeof (node as Record<string, unknown>).other === "string" &&
    Object.entries(node).every(([name, text]) => PLURAL_CATEGORIES.has(name) && typeof text === "string")
  );
}

const PLACEHOLDER = /\{(\w+)\}/g;

/** The text of a dotted key; a key that names no text comes back unchanged. */
export function translate(dictionary: Dictionary, locale: string, key: string, params?: TranslationParams): string {
  let node: unknown = dictionary;
  for (const name of key.split(".")) {
    if (typeof node !== "object" || node === null || !Object.prototype.hasOwnProperty.call(node, name)) return key;
    node = (node as Record<string, unknown>)[name];
  }
  let text: string;
  if (typeof node === "string") {
    text = node;
  } else if (isPluralForms(node) && params?.count !== undefined) {
    const category = new Intl.PluralRules(locale).select(Number(params.count));
    text = node[category] ?? node.other;
  } else {
    return key;
  }
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    params[name] === undefined ? whole : String(params[name]),
  );
}

export type Translator = (key: string, params?: TranslationParams) => string;

/** The lookup bound to the current language; re-renders when it changes. */
export function useTranslator(): Translator {
  const { locale, dictionary } = useAtomValue(shownLanguageAtom);
  return useCallback((key: string, params?: TranslationParams) => translate(dictionary, locale, key, params), [locale, dictionary]);
}
