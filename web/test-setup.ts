import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

// Vitest runs without globals, so Testing Library cannot unmount on its own.
afterEach(() => cleanup());

// jsdom lacks a few layout APIs that CodeMirror, TanStack Virtual and cmdk call.
// Files that run in the Node environment have no DOM to patch.
if (typeof window !== "undefined") {
  if (!Range.prototype.getClientRects) {
    Range.prototype.getClientRects = () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  }
  if (!Range.prototype.getBoundingClientRect) {
    Range.prototype.getBoundingClientRect = () => new DOMRect();
  }
  if (!("ResizeObserver" in globalThis)) {
    globalThis.ResizeObserver = class {
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
  }
  // The tab indicator waits for its animations.
  if (!Element.prototype.getAnimations) {
    Element.prototype.getAnimations = () => [];
  }
  if (!Element.prototype.scrollIntoView) {
    Element.prototype.scrollIntoView = () => {};
  }
  // React Aria's overlays look up meta tags with CSS.escape, which jsdom lacks.
  if (typeof CSS === "undefined" || !CSS.escape) {
    const escape = (value: string) => value.replace(/[^\w-]/g, (c) => `\\${c}`);
    (globalThis as { CSS?: Partial<typeof CSS> }).CSS = { ...(globalThis as { CSS?: object }).CSS, escape };
  }
}
