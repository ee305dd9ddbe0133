import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";
import { appLog, callerLocation, describeError, formatLogArgs, logReactRootError, setupGlobalErrorHandlers } from "./logging";

function errorWith(name: string, message: string, stack?: string, cause?: unknown): Error {
  const error = new Error(message, cause === undefined ? undefined : { cause });
  error.name = name;
  error.stack = stack;
  return error;
}

describe("log texts", () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each([
    ["a text and an error", ["failed", errorWith("TypeError", "bad", "STACK")], "failed TypeError: bad\nSTACK"],
    [
      "a text and an object",
      ["[firestore-self-heal-document-mismatch]", { path: "a/b", mismatch_type: "missing" }],
      '[firestore-self-heal-document-mismatch] {\n  "path": "a/b",\n  "mismatch_type": "missing"\n}',
    ],
    ["an error without a stack", [errorWith("Error", "x")], "Error: x"],
    ["values JSON cannot hold", [circular, undefined, 5n], "[object Object] undefined 5"],
  ])("formatLogArgs: %s", (_name, args, expected) => {
    expect(formatLogArgs(args)).toBe(expected);
  });

  it.each([
    ["an empty message with a text cause", errorWith("Error", "", "STACK", "disk full"), "Error: (empty message)\nSTACK\nCause: disk full"],
    [
      "a chain of causes",
      errorWith("A", "outer", undefined, errorWith("B", "inner", undefined, { code: 7 })),
      'A: outer\nCause: B: inner\nCause: {\n  "code": 7\n}',
    ],
    ["a plain value", 42, "42"],
    ["an object without a prototype", Object.create(null) as object, "{}"],
  ])("describeError: %s", (_name, value, expected) => {
    expect(describeError(value)).toBe(expected);
  });
});

describe("sending to the native log", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge();
    vi.spyOn(console, "info").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    fake.uninstall();
    vi.restoreAllMocks();
  });
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  const sent = () => fake.callsOf("plugin:log|log").map((c) => c.args);

  it("writes the console first and the log after the call returned, with the caller's place", async () => {
    function reportSomething() {
      appLog.info("hello", { n: 1 });
    }
    reportSomething();
    expect(console.info).toHaveBeenCalledWith("hello", { n: 1 });
    expect(sent()).toEqual([]);
    await flush();
    expect(sent()).toEqual([{ level: 3, message: 'hello {\n  "n": 1\n}', location: expect.stringMatching(/^reportSomething@.*logging\.test\.ts:\d+:\d+$/) }]);
  });

  it("masks credentials in what reaches the log, not on the console", async () => {
    const failure = new Error('token endpoint said {"refresh_token":"1//0gSecret"} for Bearer ya29.a0Secret');
    appLog.error("Failed to refresh:", failure);
    expect(console.error).toHaveBeenCalledWith("Failed to refresh:", failure);
    await flush();
    const message = String(sent()[0]?.message);
    expect(message).toContain('Failed to refresh: Error: token endpoint said {"refresh_token":"[redacted]"} for Bearer [redacted]');
    expect(message).not.toMatch(/1\/\/0gSecret|ya29\.a0Secret/);
  });

  it("sends React root errors with the component stack", async () => {
    logReactRootError("uncaught", errorWith("Error", "boom"), { componentStack: "\n    at App" });
    await flush();
    expect(sent().map((a) => [a.level, a.message])).toEqual([
      [5, "[React:uncaught] Error: boom"],
      [5, "[React:uncaught] component stack:\n\n    at App"],
    ]);
  });

  it("never fails the caller when the log refuses", async () => {
    fake.handle("plugin:log|log", () => {
      throw "log closed";
    });
    expect(() => appLog.error("x")).not.toThrow();
    await flush();
  });

  it("forwards unhandled errors and rejections", async () => {
    const target = new EventTarget() as unknown as Window;
    setupGlobalErrorHandlers(target);
    target.dispatchEvent(new ErrorEvent("error", { message: "oops" }));
    target.dispatchEvent(
      new ErrorEvent("error", { message: "bad", filename: "app.js", lineno: 3, colno: 9, error: errorWith("E", "bad", "S1") }),
    );
    const rejection = (reason: unknown) => Object.assign(new Event("unhandledrejection"), { reason });
    target.dispatchEvent(rejection(42));
    target.dispatchEvent(rejection(errorWith("E", "gone", "S2")));
    target.dispatchEvent(rejection(Object.create(null)));
    await flush();
    expect(sent().map((a) => [a.level, a.message])).toEqual([
      [5, "Unhandled Error: oops"],
      [5, "Unhandled Error: bad at app.js:3:9"],
      [5, "Stack: S1"],
      [5, "Unhandled Promise Rejection: 42"],
      [5, "Unhandled Promise Rejection: E: gone"],
      [5, "Stack: S2"],
      [5, "Unhandled Promise Rejection: [object Object]"],
    ]);
  });
});

describe("callerLocation", () => {
  it("reads WebKit stacks as well as V8 ones", () => {
    const original = Error;
    class WebKitError {
      stack = "callerLocation@tarnel://localhost/assets/index.js:1:10\nonClick@tarnel://localhost/assets/index.js:4:20\n@tarnel://localhost/assets/index.js:9:1\n[native code]";
    }
    globalThis.Error = WebKitError as unknown as ErrorConstructor;
    try {
      expect(callerLocation()).toBe("onClick@tarnel://localhost/assets/index.js:4:20");
      expect(callerLocation(1)).toBe("<anonymous>@tarnel://localhost/assets/index.js:9:1");
    } finally {
      globalThis.Error = original;
    }
  });
});
