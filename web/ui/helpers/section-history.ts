import { useCallback, useEffect, useRef, useState } from "react";
import { useLocation, useNavigate, useNavigationType } from "react-router";

export type PathTest = (path: string) => boolean;

export function routePrefixMatcher(prefix: string): PathTest {
  return (path) => path === prefix || path.startsWith(`${prefix}/`);
}

export type NavigationKind = "POP" | "PUSH" | "REPLACE";

export interface SectionStacks {
  back: string[];
  forward: string[];
  ownMove: boolean;
}

export const EMPTY_SECTION_STACKS: SectionStacks = { back: [], forward: [], ownMove: false };

// How one location change inside the section moves the stacks.
export function applySectionLocation(stacks: SectionStacks, path: string, kind: NavigationKind): SectionStacks {
  const { back, forward } = stacks;
  if (kind === "POP" && stacks.ownMove) return { back, forward, ownMove: false };
  if (kind === "POP") {
    const at = back.lastIndexOf(path);
    if (at >= 0) return { back: back.slice(0, at + 1), forward, ownMove: false };
    return { back: [path], forward: [], ownMove: false };
  }
  if (kind === "REPLACE") {
    return { back: back.length === 0 ? [path] : [...back.slice(0, -1), path], forward: [], ownMove: false };
  }
  if (back[back.length - 1] === path) return stacks;
  return { back: [...back, path], forward: [], ownMove: false };
}

export function stepSectionBack(stacks: SectionStacks): SectionStacks | null {
  if (stacks.back.length <= 1) return null;
  return { back: stacks.back.slice(0, -1), forward: [...stacks.forward, stacks.back[stacks.back.length - 1]], ownMove: true };
}

export function stepSectionForward(stacks: SectionStacks): SectionStacks | null {
  if (stacks.forward.length === 0) return null;
  return { back: [...stacks.back, stacks.forward[stacks.forward.length - 1]], forward: stacks.forward.slice(0, -1), ownMove: true };
}

export interface SectionHistory {
  canGoBack: boolean;
  canGoForward: boolean;
  goBack: (callback?: () => void) => void;
  goForward: (callback?: () => void) => void;
}

export function useSectionHistory(matches: PathTest): SectionHistory {
  const location = useLocation();
  const navigationType = useNavigationType() as NavigationKind;
  const navigate = useNavigate();
  // The stacks live in a ref so that a move and the location change it causes see one value.
  const stacks = useRef<SectionStacks>(EMPTY_SECTION_STACKS);
  const [flags, setFlags] = useState({ canGoBack: false, canGoForward: false });

  const publish = useCallback(() => {
    const next = { canGoBack: stacks.current.back.length > 1, canGoForward: stacks.current.forward.length > 0 };
    setFlags((prev) => (prev.canGoBack === next.canGoBack && prev.canGoForward === next.canGoForward ? prev : next));
  }, []);

  // Each location entry is applied once, however often the caller recreates its test.
  const lastApplied = useRef<string | null>(null);
  useEffect(() => {
    const entry = `${location.key}|${navigationType}|${location.pathname}`;
    if (lastApplied.current === entry) return;
    lastApplied.current = entry;
    if (!matches(location.pathname)) return;
    stacks.current = applySectionLocation(stacks.current, location.pathname, navigationType);
    publish();
  }, [location.pathname, location.key, navigationType, matches, publish]);

  const move = useCallback(
    (step: (stacks: SectionStacks) => SectionStacks | null, delta: -1 | 1, callback?: () => void) => {
      const next = step(stacks.current);
      if (!next) return;
      stacks.current = next;
      publish();
      callback?.();
      void navigate(delta);
    },
    [navigate, publish],
  );
  const goBack = useCallback((callback?: () => void) => move(stepSectionBack, -1, callback), [move]);
  const goForward = useCallback((callback?: () => void) => move(stepSectionForward, 1, callback), [move]);

  return { ...flags, goBack, goForward };
}
