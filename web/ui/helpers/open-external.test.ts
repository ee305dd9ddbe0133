import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../foundation/testing/fakeBridge";
import * as toast from "../widgets/toast";
import { externalConsoleMenuItem, openExternalUrlWithToast } from "./open-external";

const t = (key: string) => ({ "common.error": "Error", "common.unknownError": "Unknown error", "common.openInEmulatorUi": "Open in Emulator UI", "common.openInFirebaseConsole": "Open in Firebase Console" })[key] ?? key;

describe("opening the console", () => {
  afterEach(() => {
    delete window.__TARNEL__;
    vi.restoreAllMocks();
  });

  it("in the desktop shell asks the opener plug-in; a refusal becomes a danger toast", async () => {
    const bridge = installFakeBridge();
    const shown = vi.spyOn(toast, "showToast").mockReturnValue("k");
    bridge.handle("plugin:opener|open_url", ({ url }) => {
      if (String(url).startsWith("http://10.")) throw "Not allowed to open url";
      return null;
    });
    openExternalUrlWithToast("http://localhost:4000/firestore/default/data", t);
    openExternalUrlWithToast("http://10.0.0.5:4000/storage", t);
    await vi.waitFor(() => expect(shown).toHaveBeenCalledTimes(1));
    expect(bridge.callsOf("plugin:opener|open_url").map((c) => c.args.url)).toEqual([
      "http://localhost:4000/firestore/default/data",
      "http://10.0.0.5:4000/storage",
    ]);
    expect(shown).toHaveBeenCalledWith({ title: "Error", description: "Not allowed to open url", color: "danger" });
  });

  it("in a plain browser opens a new window without opener", () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    openExternalUrlWithToast("https://console.firebase.google.com/project/p", t);
    expect(open).toHaveBeenCalledWith("https://console.firebase.google.com/project/p", "_blank", "noopener,noreferrer");
  });

  it.each([
    ["emulatorUi", "Open in Emulator UI"],
    ["firebaseConsole", "Open in Firebase Console"],
  ] as const)("menu item for %s", (kind, label) => {
    expect(externalConsoleMenuItem({ key: "openExternalConsole", kind, url: "u" }, t)).toEqual({ key: "openExternalConsole", label });
  });
});
