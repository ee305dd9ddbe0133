import { atom, type createStore } from "jotai";
import { platform as osPlatform } from "../../foundation/plugins/os";
import { relaunch } from "../../foundation/plugins/process";
import { check, downloadAndInstall as pluginDownloadAndInstall, type DownloadEvent, type Update } from "../../foundation/plugins/updater";
import { appLog } from "../../foundation/logging";

type AtomStore = ReturnType<typeof createStore>;

export const UPDATE_CHECK_INTERVAL_MS = 3_600_000;
// Fixed English: shown on the Settings page only.
export const LATEST_VERSION_MESSAGE = "You are on the latest version";
export const CHECK_FAILED_MESSAGE = "Failed to check for updates";
export const INSTALL_FAILED_MESSAGE = "Failed to install update";
const PROGRESS_WRITE_INTERVAL_MS = 50;

export interface UpdateState {
  isChecking: boolean;
  isDownloading: boolean;
  isInstalling: boolean;
  downloadProgress: number;
  availableUpdate: Update | null;
  updatePromptDismissed: boolean;
  error: string | null;
}

export const INITIAL_UPDATE_STATE: UpdateState = {
  isChecking: false,
  isDownloading: false,
  isInstalling: false,
  downloadProgress: 0,
  availableUpdate: null,
  updatePromptDismissed: false,
  error: null,
};

// One per window, in memory only: each window checks and installs on its own.
export const updateStateAtom = atom<UpdateState>(INITIAL_UPDATE_STATE);

function patch(store: AtomStore, change: Partial<UpdateState>): void {
  store.set(updateStateAtom, (state) => ({ ...state, ...change }));
}

export function updateTargetFor(platformName: string): string {
  if (platformName === "macos") return "darwin-universal";
  if (platformName === "windows") return "windows-x86_64";
  return "linux-x86_64";
}

export async function updateTarget(): Promise<string> {
  return updateTargetFor(await osPlatform());
}

/** The card stays closed only when the user closed it for exactly this version. */
export function nextPromptDismissed(state: UpdateState, found: Update, reShowPrompt: boolean): boolean {
  if (reShowPrompt || !state.updatePromptDismissed) return false;
  return state.availableUpdate?.version === found.version;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : "";
}

export async function checkForUpdates(
  store: AtomStore,
  { showNoUpdateMessage = false, reShowPrompt = false }: { showNoUpdateMessage?: boolean; reShowPrompt?: boolean } = {},
): Promise<void> {
  patch(store, { isChecking: true, error: null });
  try {
    const found = await check(await updateTarget());
    if (found) {
      console.log("Update available: " + found.version);
      const state = store.get(updateStateAtom);
      patch(store, { isChecking: false, availableUpdate: found, updatePromptDismissed: nextPromptDismissed(state, found, reShowPrompt) });
    } else {
      console.log("No update available");
      patch(store, {
        isChecking: false,
        availableUpdate: null,
        updatePromptDismissed: false,
        error: showNoUpdateMessage ? LATEST_VERSION_MESSAGE : null,
      });
    }
  } catch (error) {
    appLog.error("Error checking for updates:", error);
    patch(store, { isChecking: false, error: messageOf(error) || CHECK_FAILED_MESSAGE });
  }
}

/** The hourly check: it makes an update known, never forgets one, and shows no message. */
export async function silentUpdateCheck(store: AtomStore): Promise<void> {
  try {
    const found = await check(await updateTarget());
    if (!found) return;
    console.log("Periodic update check: Update available: " + found.version);
    const state = store.get(updateStateAtom);
    patch(store, { availableUpdate: found, updatePromptDismissed: nextPromptDismissed(state, found, false) });
  } catch (error) {
    appLog.error("Periodic update check failed:", error);
  }
}

/** Turns the plug-in's download events into throttled percent writes. */
export function downloadProgressHandler(store: AtomStore, now: () => number = Date.now): (event: DownloadEvent) => void {
  let total = 0;
  let received = 0;
  let lastWrite = Number.NEGATIVE_INFINITY;
  return (event) => {
    switch (event.event) {
      case "Started":
        total = event.data.contentLength ?? 0;
        console.log("Download started, total size: " + total);
        break;
      case "Progress": {
        received += event.data.chunkLength;
        const percent = total > 0 ? Math.round((received / total) * 100) : 0;
        const time = now();
        if (time - lastWrite >= PROGRESS_WRITE_INTERVAL_MS || percent === 100) {
          lastWrite = time;
          patch(store, { downloadProgress: percent });
          console.log("Download progress: " + percent + "%");
        }
        break;
      }
      case "Finished":
        console.log("Download finished");
        patch(store, { isDownloading: false, isInstalling: true, downloadProgress: 100 });
        break;
    }
  };
}

export async function downloadAndInstallUpdate(store: AtomStore): Promise<void> {
  const update = store.get(updateStateAtom).availableUpdate;
  if (!update) return;
  patch(store, { isDownloading: true, downloadProgress: 0, error: null });
  try {
    await pluginDownloadAndInstall(update, downloadProgressHandler(store));
    console.log("Update installed, relaunching...");
    await relaunch();
  } catch (error) {
    appLog.error("Error downloading/installing update:", error);
    // The update stays known, so the card and the Settings page offer it again.
    patch(store, { isDownloading: false, isInstalling: false, error: messageOf(error) || INSTALL_FAILED_MESSAGE });
  }
}

export function dismissUpdate(store: AtomStore): void {
  patch(store, { updatePromptDismissed: true, error: null });
}

export function showUpdatePrompt(store: AtomStore): void {
  patch(store, { updatePromptDismissed: false, error: null });
}
