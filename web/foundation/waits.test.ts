import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { afterNextPaint, whenIdle } from "./waits";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("afterNextPaint", () => {
  function holdFrames() {
    const frames = new Map<number, FrameRequestCallback>();
    let lastId = 0;
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
      frames.set(++lastId, callback);
      return lastId;
    });
    vi.spyOn(window, "cancelAnimationFrame").mockImplementation((id) => frames.delete(id));
    const paint = () => {
      const due = [...frames.values()];
      frames.clear();
      for (const frame of due) frame(performance.now());
    };
    return { paint };
  }

  it("runs in the task after the frame's callbacks, once, and not again at the fallback", () => {
    const { paint } = holdFrames();
    const run = vi.fn();
    afterNextPaint(run, 500);
    vi.advanceTimersByTime(100);
    expect(run).not.toHaveBeenCalled();
    paint();
    // Still inside the frame: the paint comes first.
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(0);
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1000);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("runs after the fallback where no frame is painted", () => {
    holdFrames();
    const run = vi.fn();
    afterNextPaint(run, 500);
    vi.advanceTimersByTime(499);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["before the frame", false],
    ["between the frame and its task", true],
  ])("runs nothing once cancelled %s", (_when, painted) => {
    const { paint } = holdFrames();
    const run = vi.fn();
    const cancel = afterNextPaint(run, 500);
    if (painted) paint();
    cancel();
    if (!painted) paint();
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
  });
});

describe("whenIdle", () => {
  it("asks for an idle moment with the deadline, runs there, and cancels it", () => {
    const idle: IdleRequestCallback[] = [];
    const request = vi.fn((callback: IdleRequestCallback, _options?: IdleRequestOptions) => idle.push(callback));
    const cancelIdle = vi.fn();
    vi.stubGlobal("requestIdleCallback", request);
    vi.stubGlobal("cancelIdleCallback", cancelIdle);
    const run = vi.fn();

    const cancel = whenIdle(run, { timeoutMs: 100, fallbackMs: 0 });
    expect(request).toHaveBeenCalledWith(expect.any(Function), { timeout: 100 });
    vi.advanceTimersByTime(1000);
    expect(run).not.toHaveBeenCalled();
    idle[0]({ didTimeout: false, timeRemaining: () => 10 });
    expect(run).toHaveBeenCalledTimes(1);

    cancel();
    expect(cancelIdle).toHaveBeenCalledWith(1);
  });

  it.each([0, 1000])("waits %i ms where the browser has no idle callbacks, unless cancelled", (fallbackMs) => {
    vi.stubGlobal("requestIdleCallback", undefined);
    const run = vi.fn();
    whenIdle(run, { timeoutMs: 100, fallbackMs });
    if (fallbackMs > 0) vi.advanceTimersByTime(fallbackMs - 1);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);

    const cancelled = vi.fn();
    whenIdle(cancelled, { timeoutMs: 100, fallbackMs })();
    vi.advanceTimersByTime(fallbackMs + 1);
    expect(cancelled).not.toHaveBeenCalled();
  });
});
