import { Button } from "@heroui/react";
import { useAtomValue, useStore } from "jotai";
import { Download, Sparkles, X } from "lucide-react";
import { useCallback, useEffect, useMemo } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { listen } from "../../foundation/native";
import { MENU_CHECK_FOR_UPDATES } from "../sidebar/nav-events";
import {
  checkForUpdates,
  dismissUpdate,
  downloadAndInstallUpdate,
  showUpdatePrompt,
  silentUpdateCheck,
  UPDATE_CHECK_INTERVAL_MS,
  updateStateAtom,
  type UpdateState,
} from "./update-state";

export interface Updater extends UpdateState {
  checkForUpdates: (options?: { showNoUpdateMessage?: boolean; reShowPrompt?: boolean }) => Promise<void>;
  downloadAndInstall: () => Promise<void>;
  dismissUpdate: () => void;
  showUpdatePrompt: () => void;
}

export function useUpdater(): Updater {
  const store = useStore();
  const state = useAtomValue(updateStateAtom, { store });
  const operations = useMemo(
    () => ({
      checkForUpdates: (options?: { showNoUpdateMessage?: boolean; reShowPrompt?: boolean }) => checkForUpdates(store, options),
      downloadAndInstall: () => downloadAndInstallUpdate(store),
      dismissUpdate: () => dismissUpdate(store),
      showUpdatePrompt: () => showUpdatePrompt(store),
    }),
    [store],
  );
  return { ...state, ...operations };
}

export function usePeriodicUpdateCheck(): void {
  const store = useStore();
  useEffect(() => {
    if (!isDesktopShell()) return;
    void silentUpdateCheck(store);
    const timer = setInterval(() => void silentUpdateCheck(store), UPDATE_CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [store]);
}

/** The menu's check: re-shows a known update, else checks and stays quiet when none is found. */
export function useMenuUpdateCheck(): void {
  const store = useStore();
  const known = useAtomValue(updateStateAtom, { store }).availableUpdate;
  const onMenuCheck = useCallback(() => {
    if (known) showUpdatePrompt(store);
    else void checkForUpdates(store, { reShowPrompt: true, showNoUpdateMessage: false });
  }, [known, store]);
  useEffect(() => {
    if (!isDesktopShell()) return;
    return listen(MENU_CHECK_FOR_UPDATES, onMenuCheck);
  }, [onMenuCheck]);
}

export function UpdateNotification() {
  const t = useTranslator();
  const updater = useUpdater();
  const { availableUpdate, updatePromptDismissed, isDownloading, isInstalling, downloadProgress } = updater;
  if (!availableUpdate || updatePromptDismissed) return null;
  const busy = isDownloading || isInstalling;
  const label = isInstalling
    ? t("settings.updateNotification.installing")
    : isDownloading
      ? t("settings.updateNotification.downloading", { progress: downloadProgress })
      : t("settings.updateNotification.downloadAndRestart");
  return (
    <div
      className="fixed right-4 bottom-4 z-[60] w-56 rounded-xl border border-border bg-surface p-3 shadow-lg"
      data-testid="update-notification"
      role="status"
    >
      <div className="flex items-start gap-2">
        <Sparkles size={18} className="mt-0.5 shrink-0 text-accent" aria-hidden />
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold">{t("settings.updateNotification.title")}</div>
          <div className="text-xs text-muted">{t("settings.updateNotification.versionReady", { version: availableUpdate.version })}</div>
        </div>
        {!busy && (
          <Button isIconOnly size="sm" variant="ghost" aria-label={t("common.close")} onPress={updater.dismissUpdate} data-testid="update-notification-close">
            <X size={14} />
          </Button>
        )}
      </div>
      {isDownloading && <ProgressLine value={downloadProgress} label={t("aria.downloadProgress")} />}
      <Button
        className="mt-3 w-full"
        size="sm"
        variant="primary"
        isPending={busy}
        onPress={() => void updater.downloadAndInstall()}
        data-testid="update-notification-install"
      >
        {!busy && <Download size={14} aria-hidden />}
        {label}
      </Button>
    </div>
  );
}

export function ProgressLine({ value, label }: { value: number; label: string }) {
  return (
    <div
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={value}
      className="mt-2 h-1 w-full overflow-hidden rounded-full bg-default"
    >
      <div className="h-full bg-accent transition-[width]" style={{ width: `${value}%` }} />
    </div>
  );
}

/** Mounted once per window by the shell: the periodic and menu checks and the card. */
export function UpdateHost() {
  usePeriodicUpdateCheck();
  useMenuUpdateCheck();
  return <UpdateNotification />;
}
