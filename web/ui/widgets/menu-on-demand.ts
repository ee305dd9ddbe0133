import { type ComponentType, useCallback, useEffect, useRef, useState } from "react";
import { appLog } from "../../foundation/logging";
import { whenIdle } from "../../foundation/waits";

export interface MenuOnDemand {
  /** Whether the menu was asked for: from then on the menu with its own trigger stands in the plain trigger's place. */
  wanted: boolean;
  /** How the menu opens as it arrives (null once it has, or when it was not asked for). */
  arrival: MenuArrival | null;
  /** For the menu as it mounts: it has opened, so a menu mounted again arrives closed. */
  arrived: () => void;
  /** For the plain trigger: the pointer entering it or its focus load the menu's module ahead of a press. */
  preload: () => void;
  /** For the plain trigger: a press asks for the menu, which opens as it arrives. */
  open: (press: MenuArrival) => void;
  /** What a plain trigger carries of a menu button for assistive technology. */
  plainTriggerProps: { "aria-haspopup": "true"; "aria-expanded": false };
}

/** How a menu asked for by a press on its plain trigger opens. */
export interface MenuArrival {
  /** A keyboard press: the first item takes the focus, as when the menu's own trigger opens it. */
  byKeyboard: boolean;
  /** The plain trigger had the focus, so it goes back to the menu's trigger when the menu closes. */
  focused: boolean;
}

const PLAIN_TRIGGER_PROPS = { "aria-haspopup": "true", "aria-expanded": false } as const;

/**
 * A menu whose machinery (the accessibility library's menu, popover and
 * collection code) is left out of the window's first frame. Until the first
 * press its trigger is a plain button with the same look, so nothing is
 * swapped under a press in progress. The code loads once the window is idle
 * after its first frame, or sooner when the pointer enters the trigger or it
 * takes the focus, so the menu is usually in by the press. `load` is the
 * menu's lazy loader.
 */
export function useMenuOnDemand(load: () => Promise<unknown>): MenuOnDemand {
  const [state, setState] = useState<{ wanted: boolean; arrival: MenuArrival | null }>({ wanted: false, arrival: null });
  const preload = useCallback(() => void load().catch(() => {}), [load]);
  usePreloadWhenIdle(load);
  const open = useCallback(
    (press: MenuArrival) => setState((prev) => (prev.wanted ? prev : { wanted: true, arrival: press })),
    [],
  );
  const arrived = useCallback(() => setState((prev) => (prev.arrival ? { wanted: true, arrival: null } : prev)), []);
  return { ...state, arrived, preload, open, plainTriggerProps: PLAIN_TRIGGER_PROPS };
}

/**
 * For the menu as it arrives open: the props of its menu (the first item focused
 * after a keyboard press), and its open-change handler, which on the first close
 * puts the focus on `trigger` (a selector) if the plain trigger had it and
 * nothing outside the menu took it: the plain trigger the menu would give it
 * back to is gone.
 */
export function useArrivingMenu(arrival: MenuArrival | null, trigger: string, onOpenChange?: (isOpen: boolean) => void) {
  const first = useRef(arrival);
  const handleOpenChange = (isOpen: boolean) => {
    onOpenChange?.(isOpen);
    const at = first.current;
    if (isOpen || !at) return;
    first.current = null;
    if (!at.focused) return;
    // The closing menu may still hold the focus while it plays its exit.
    requestAnimationFrame(() => {
      const at = document.activeElement;
      if (at === null || at === document.body || at.closest('[role="menu"]')) document.querySelector<HTMLElement>(trigger)?.focus();
    });
  };
  return {
    defaultOpen: arrival !== null,
    menuProps: first.current?.byKeyboard ? ({ autoFocus: "first" } as const) : {},
    onOpenChange: handleOpenChange,
  };
}

// How long a load waits for the window to be idle: past its first frame, at any rate.
const IDLE_WAIT_MS = 1000;

/** Loads `load`'s module once the window is idle after its first frame; a failure is left to the load that needs it. */
export function usePreloadWhenIdle(load: () => Promise<unknown>): void {
  useEffect(() => whenIdle(() => void load().catch(() => {}), { timeoutMs: IDLE_WAIT_MS, fallbackMs: IDLE_WAIT_MS }), [load]);
}

const arrivedModules = new WeakMap<() => Promise<unknown>, ComponentType<never>>();

/**
 * The default export of the module `load` answers, once it is in: null until then
 * and while `wanted` is false. Unlike a lazy component it never suspends, so the
 * caller keeps drawing its stand-in meanwhile and the menu shows the moment its
 * code is in (a suspended tree is revealed no sooner than 300 ms after it first
 * showed its fallback). A module once in is there at once for every later caller.
 */
export function useModuleOnDemand<P>(load: () => Promise<{ default: ComponentType<P> }>, wanted: boolean): ComponentType<P> | null {
  const [component, setComponent] = useState(() => (arrivedModules.get(load) as ComponentType<P> | undefined) ?? null);
  useEffect(() => {
    if (!wanted || component) return;
    let live = true;
    load().then(
      (module) => {
        arrivedModules.set(load, module.default as ComponentType<never>);
        if (live) setComponent(() => module.default);
      },
      (error: unknown) => appLog.error("Failed to load a menu:", error),
    );
    return () => {
      live = false;
    };
  }, [wanted, component, load]);
  return wanted ? component : null;
}
