import { useAtomValue } from "jotai";
import { useCallback } from "react";
import de from "../locales/de.json";
import en from "../locales/en.json";
import es from "../locales/es.json";
import fr from "../locales/fr.json";
import pt from "../locales/pt.json";
import type { Locale } from "./locales";
import { localeAtom } from "./settings";

export type PluralForms = Partial<Record<Intl.LDMLPluralRule, string>> & { other: string };
export interface Dictionary {
  [name: string]: string | PluralForms | Dictionary;
}
export type TranslationParams = Record<string, unknown>;

export const TRANSLATIONS: Record<Locale, Dictionary> = { en, fr, es, de, pt };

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
  const locale = useAtomValue(localeAtom);
  return useCallback(
    (key: string, params?: TranslationParams) => {
      const dictionary = TRANSLATIONS[locale] as Dictionary | undefined;
      return dictionary ? translate(dictionary, locale, key, params) : key;
    },
    [locale],
  );
}
