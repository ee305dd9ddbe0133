import { isDesktopShell } from "../../foundation/desktop";
import type { Translator } from "../../foundation/i18n";
import { invoke } from "../../foundation/native";
import type { ContextMenuItem } from "../widgets/context-menu";
import { showToast } from "../widgets/toast";
import type { ExternalConsoleAction } from "./console-urls";

// In the desktop shell the opener plug-in opens the system browser (its link
// allow-list decides what may open); in a plain browser a new window opens.
export async function openExternalUrl(url: string): Promise<void> {
  if (isDesktopShell()) {
    await invoke("plugin:opener|open_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

export function openExternalUrlWithToast(url: string, t: Translator): void {
  openExternalUrl(url).catch((error: unknown) => {
    showToast({
      title: t("common.error"),
      description: error instanceof Error ? error.message : t("common.unknownError"),
      color: "danger",
    });
  });
}

export function externalConsoleMenuItem(action: ExternalConsoleAction, t: Translator): ContextMenuItem {
  return {
    key: action.key,
    label: action.kind === "emulatorUi" ? t("common.openInEmulatorUi") : t("common.openInFirebaseConsole"),
  };
}
