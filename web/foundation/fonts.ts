// The theme's sans-serif list names fonts of several systems. WebKit looks each
// family up again for every size and weight a page uses, and a family this
// machine lacks costs a font-configuration search every time; on the first
// screen that came to tens of milliseconds. A family that is missing draws no
// glyph, so leaving it out of the list changes nothing on screen.

const SANS_PROPERTY = "--font-sans";
const GENERIC = new Set(["serif", "sans-serif", "monospace", "cursive", "fantasy", "system-ui", "emoji", "math"]);

/** The families of a CSS font-family list, as written and in order. */
function fontFamilies(list: string): string[] {
  return list
    .split(",")
    .map((family) => family.trim())
    .filter((family) => family.length > 0);
}

function unquoted(family: string): string {
  return /^(["']).*\1$/.test(family) ? family.slice(1, -1) : family;
}

/**
 * The list without the families ahead of the first one the machine has. Those
 * after it are kept as they are: they still supply glyphs the first one lacks.
 */
export async function withoutMissingLeadingFamilies(list: string, installed: (family: string) => Promise<boolean>): Promise<string> {
  const families = fontFamilies(list);
  for (let i = 0; i < families.length; i++) {
    const name = unquoted(families[i]);
    if (GENERIC.has(name.toLowerCase()) || (await installed(name))) return families.slice(i).join(", ");
  }
  return list;
}

/** Whether the engine finds the family, by the same matching as a font-family list (aliases included). */
async function hasLocalFont(family: string): Promise<boolean> {
  try {
    await new FontFace("tarnel-font-probe", `local("${family.replace(/["\\]/g, "\\$&")}")`).load();
    return true;
  } catch {
    return false;
  }
}

/** The value a stylesheet's rule declares for a custom property, searching inside layers. */
function declaredValue(rules: CSSRuleList, property: string): string | null {
  for (const rule of Array.from(rules)) {
    if (rule instanceof CSSStyleRule) {
      const value = rule.style.getPropertyValue(property).trim();
      if (value) return value;
    } else if (typeof CSSLayerBlockRule !== "undefined" && rule instanceof CSSLayerBlockRule) {
      const value = declaredValue(rule.cssRules, property);
      if (value) return value;
    }
  }
  return null;
}

/**
 * Sets the root's sans-serif list to the theme's without the missing families
 * ahead of the first installed one. Only for the desktop window's engine, whose
 * local() fonts match families the way its font-family lists do. Nothing waits
 * for it: the first screen's modules take longer to load.
 */
export async function skipMissingLeadingFonts(root: HTMLElement = document.documentElement): Promise<void> {
  const list = declaredInSheets(SANS_PROPERTY) ?? (await stylesheetsLoaded(), declaredInSheets(SANS_PROPERTY));
  if (!list) return;
  root.style.setProperty(SANS_PROPERTY, await withoutMissingLeadingFamilies(list, hasLocalFont));
}

function declaredInSheets(property: string): string | null {
  for (const sheet of Array.from(document.styleSheets)) {
    const value = declaredValue(sheet.cssRules, property);
    if (value) return value;
  }
  return null;
}

/**
 * Resolves once the page's stylesheet links that are still loading have come
 * in (or failed): the entry script can run before the theme's stylesheet,
 * which follows it in the page's head, has arrived.
 */
function stylesheetsLoaded(): Promise<void> {
  const loading = Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')).filter((link) => !link.sheet);
  return Promise.all(
    loading.map(
      (link) =>
        new Promise<void>((resolve) => {
          link.addEventListener("load", () => resolve(), { once: true });
          link.addEventListener("error", () => resolve(), { once: true });
        }),
    ),
  ).then(() => undefined);
}
