import { afterEach, describe, expect, it, vi } from "vitest";
import { currentWindowLabel, emit, emitTo, invoke, listen, NativeRefusal, NOT_IN_DESKTOP_SHELL } from "./native";
import { installFakeBridge, type FakeBridge } from "./testing/fakeBridge";

let fake: FakeBridge | undefined;
afterEach(() => {
  fake?.uninstall();
  fake = undefined;
});

describe("in the desktop shell", () => {
  it("passes commands and turns the host's error text into a refusal Error", async () => {
    fake = installFakeBridge({ label: "workspace-1a2b3c4d" });
    fake.handle("find_pid_on_port", ({ port }) => (port === 4000 ? 77 : Promise.reject("No process listens on port")));
    expect(currentWindowLabel()).toBe("workspace-1a2b3c4d");
    await expect(invoke("find_pid_on_port", { port: 4000 })).resolves.toBe(77);
    const refused = await invoke("find_pid_on_port", { port: 1 }).catch((error: unknown) => error);
    expect(refused).toBeInstanceOf(NativeRefusal);
    expect(refused).toBeInstanceOf(Error);
    expect((refused as Error).message).toBe("No process listens on port");
    await expect(invoke("no_such_command")).rejects.toThrow("Command no_such_command not found");
  });

  it("delivers events and stops after unlisten", async () => {
    fake = installFakeBridge();
    const handler = vi.fn();
    const unlisten = listen("workspace://adopt-tab", handler);
    await emitTo("main", "workspace://adopt-tab", { x: 1 });
    unlisten();
    await emit("workspace://adopt-tab");
    expect(handler.mock.calls).toEqual([[{ x: 1 }]]);
  });
});

describe("in a plain browser", () => {
  it("calls nothing native and acts as the main window", async () => {
    expect(currentWindowLabel()).toBe("main");
    expect(listen("tray://open-settings", () => {})).toBeTypeOf("function");
    await expect(invoke("set_menu_bar_icon_enabled", { enabled: true })).rejects.toThrow(NOT_IN_DESKTOP_SHELL);
    await expect(emit("tray://open-settings")).rejects.toThrow(NOT_IN_DESKTOP_SHELL);
  });
});
