import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeAll, describe, expect, it, vi } from "vitest";
import en from "../locales/en.json";
import { type Dictionary, loadDictionary, translate, useTranslator } from "./i18n";
import { detectDefaultLocale, type Locale, SUPPORTED_LOCALES } from "./locales";
import { localeAtom } from "./settings";
import { appStore } from "./storage/appStore";

function leafKeys(node: Dictionary, prefix = ""): string[] {
  return Object.entries(node).flatMap(([name, child]) =>
    typeof child === "string" || "other" in child
      ? [prefix + name]
      : leafKeys(child as Dictionary, `${prefix}${name}.`),
  );
}

const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();

describe("translate", () => {
  const plural: Dictionary = { files: { count: { one: "{count} file", other: "{count} files" } } };
  const cases: [string, Dictionary, string, Record<string, unknown> | undefined, string][] = [
    ["a plain text", en, "common.cancel", undefined, "Cancel"],
    ["both placeholders", en, "logs.logsShown", { shown: 3, total: 10 }, "3 / 10 logs shown"],
    ["a placeholder without a value stays", en, "logs.logsShown", { shown: 3 }, "3 / {total} logs shown"],
    ["an undefined value is ignored", en, "logs.logsShown", { shown: 3, total: undefined }, "3 / {total} logs shown"],
    ["braces that are no placeholder", en, "functions.taskQueuePayloadWarning", { data: "x" },
      'Task queue functions require the payload to be wrapped in {"data": {...}}'],
    ["an unknown key", en, "mutations.nothingHere", { count: 1 }, "mutations.nothingHere"],
    ["a namespace", en, "mutations", undefined, "mutations"],
    ["a path through a text", en, "common.cancel.more", undefined, "common.cancel.more"],
    ["an inherited name", en, "toString", undefined, "toString"],
    ["plural one", plural, "files.count", { count: 1 }, "1 file"],
    ["plural other", plural, "files.count", { count: 0 }, "0 files"],
    ["plural without a count", plural, "files.count", undefined, "files.count"],
  ];
  it.each(cases)("%s", (_name, dictionary, key, params, expected) => {
    expect(translate(dictionary, "en", key, params)).toBe(expected);
  });

  it("falls back to the other form when the locale's category has no text", () => {
    const onlyOther: Dictionary = { n: { other: "{count} items" } };
    expect(translate(onlyOther, "fr", "n", { count: 1 })).toBe("1 items");
  });
});

// Before the dictionaries' tests, which load every language.
describe("language choice", () => {
  it.each([
    ["pt-BR", "pt"],
    ["ja-JP", "en"],
    ["DE", "de"],
    ["", "en"],
  ])("detects %s as %s", (language, expected) => {
    const spy = vi.spyOn(navigator, "language", "get").mockReturnValue(language);
    expect(detectDefaultLocale()).toBe(expected);
    spy.mockRestore();
  });

  it("re-renders with the new language once its texts are in, keeping the old ones until then", async () => {
    appStore.set(localeAtom, "en");
    const { result } = renderHook(() => useTranslator());
    expect(result.current("common.cancel")).toBe("Cancel");
    act(() => appStore.set(localeAtom, "es"));
    expect(result.current("common.cancel")).toBe("Cancel");
    const es = await loadDictionary("es");
    await waitFor(() => expect(result.current("common.cancel")).toBe(translate(es, "es", "common.cancel")));
    expect(result.current("common.cancel")).not.toBe("Cancel");
    expect(result.current("no.such.key")).toBe("no.such.key");
  });
});

describe("dictionaries", () => {
  const englishKeys = leafKeys(en);
  const TRANSLATIONS = {} as Record<Locale, Dictionary>;
  beforeAll(async () => {
    for (const locale of SUPPORTED_LOCALES) TRANSLATIONS[locale] = await loadDictionary(locale);
  });

  it("are translations, not copies of the English one", () => {
    for (const locale of SUPPORTED_LOCALES.filter((l) => l !== "en")) {
      const translated = englishKeys.filter(
        (key) => translate(TRANSLATIONS[locale], locale, key) !== translate(en, "en", key),
      );
      expect(translated.length, locale).toBeGreaterThan(englishKeys.length * 0.8);
    }
  });

  it("hold the 586 keys of the English one, each with the same placeholders", () => {
    expect(englishKeys).toHaveLength(586);
    for (const locale of SUPPORTED_LOCALES) {
      const dictionary = TRANSLATIONS[locale];
      expect(leafKeys(dictionary).sort(), locale).toEqual([...englishKeys].sort());
      for (const key of englishKeys) {
        const text = translate(dictionary, locale, key);
        expect(text, `${locale} ${key}`).not.toBe("");
        expect(placeholders(text), `${locale} ${key}`).toEqual(placeholders(translate(en, "en", key)));
      }
    }
  });
});
