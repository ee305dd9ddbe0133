// Work that must not hold up what the user sees waits for one of these moments.
// Each answers a function that cancels the wait.

/**
 * Runs `run` once the frame now being drawn has been painted: a task queued from
 * a frame's animation callbacks runs after that frame's paint. A window that
 * paints no frame while hidden runs it `fallbackMs` after the call instead.
 */
export function afterNextPaint(run: () => void, fallbackMs: number): () => void {
  let timer = setTimeout(run, fallbackMs);
  const frame = requestAnimationFrame(() => {
    clearTimeout(timer);
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * Runs `run` once the page has nothing else to do, and `timeoutMs` after the call
 * at the latest; where the browser has no idle callbacks, `fallbackMs` after it.
 */
export function whenIdle(run: () => void, { timeoutMs, fallbackMs }: { timeoutMs: number; fallbackMs: number }): () => void {
  if (typeof requestIdleCallback === "function") {
    const id = requestIdleCallback(() => run(), { timeout: timeoutMs });
    return () => cancelIdleCallback(id);
  }
  const timer = setTimeout(run, fallbackMs);
  return () => clearTimeout(timer);
}
