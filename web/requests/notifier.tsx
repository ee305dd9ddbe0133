import { useAtomValue } from "jotai";
import { useEffect, useRef } from "react";
import { currentConnectionIdAtom } from "../connections/connections";
import { isDesktopShell } from "../foundation/desktop";
import { useTranslator, type Translator } from "../foundation/i18n";
import { invoke } from "../foundation/native";
import { isPermissionGranted } from "../foundation/plugins/notification";
import { useShowMenuBarIcon, useShowMissingIndexNotifications } from "../foundation/settings";
import { backgroundAppLocationKey } from "../shell/settings/settings-logic";
import { useIndexUsageHistory, usePendingIndexCount } from "./indexes/index-history";

export function missingIndexTitle(count: number): string {
  return count === 1 ? "1 missing Firestore index detected" : `${count} missing Firestore indexes detected`;
}

export function missingIndexBody(t: Translator, connectionId: string | null, databaseId: string | null, showsTrayIcon: boolean): string {
  const stillAvailable = t("settings.missingIndexNotificationStillAvailable", { location: t(backgroundAppLocationKey(showsTrayIcon)) });
  const database = databaseId && databaseId !== "(default)" ? `Database: ${databaseId}` : "";
  return [connectionId ?? "", database, stillAvailable].filter((part) => part !== "").join(" • ");
}

/** Whether a change of the pending count from `previous` to `current` is news. */
export function isNewMissingIndex(previous: number, current: number): boolean {
  return current > previous && current !== 0;
}

// The webview of this desktop shell shows no notification of its own, so the
// notification plug-in hands it to the desktop's notification service.
async function sendNotification(title: string, body: string): Promise<void> {
  await invoke("plugin:notification|notify", { options: { title, body } });
}

/** A system notification each time the pending count rises, while the user wants them. */
export function MissingIndexNotifier(): null {
  const t = useTranslator();
  const connectionId = useAtomValue(currentConnectionIdAtom);
  const pending = usePendingIndexCount();
  const databaseId = useIndexUsageHistory()?.databaseId ?? null;
  const showsTrayIcon = useShowMenuBarIcon();
  const enabled = useShowMissingIndexNotifications();
  const seen = useRef(pending);

  useEffect(() => {
    const previous = seen.current;
    seen.current = pending;
    if (!isDesktopShell() || !enabled || !isNewMissingIndex(previous, pending)) return;
    const title = missingIndexTitle(pending);
    const body = missingIndexBody(t, connectionId, databaseId, showsTrayIcon);
    void (async () => {
      if (await isPermissionGranted()) await sendNotification(title, body);
    })().catch((error: unknown) => console.debug("Failed to send missing index notification:", error));
  }, [connectionId, pending, databaseId, showsTrayIcon, enabled, t]);
  return null;
}
