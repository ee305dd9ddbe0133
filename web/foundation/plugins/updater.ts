import { invoke, listen } from "../native";

export interface Update {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
  rawJson: Record<string, unknown>;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

// The newer release for the platform key ("linux-x86_64"), or null.
export function check(target: string): Promise<Update | null> {
  return invoke<Update | null>("plugin:updater|check", { target });
}

let nextChannel = 0;

// Downloads, verifies against the built-in key and installs; progress comes
// as events on a name of this call's own.
export async function downloadAndInstall(update: Pick<Update, "rid">, onEvent?: (event: DownloadEvent) => void): Promise<void> {
  const channel = `updater://progress/${Date.now()}-${nextChannel++}`;
  const unlisten = listen<DownloadEvent>(channel, (event) => onEvent?.(event));
  try {
    await invoke("plugin:updater|download_and_install", { rid: update.rid, onEvent: channel });
  } finally {
    unlisten();
  }
}
