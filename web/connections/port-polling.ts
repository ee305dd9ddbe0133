import { useAtomValue } from "jotai";
import { useEffect, useRef } from "react";
import { useTranslator } from "../foundation/i18n";
import { appStore } from "../foundation/storage/appStore";
import { getWorkspaceTabState, navigateActiveTab } from "../shell/tabs/tab-store";
import { showToast } from "../ui/widgets/toast";
import { currentConnectionAtom, getCurrentConnection, isEmulatorConnection, isLiveConnection, setCurrentConnectionId } from "./connections";
import { type ProbeResult, probeEmulator } from "./emulator-config";
import { forgetEmulatorConfig, getEmulatorConfig } from "./emulator-config-store";
import {
  checkAllPorts,
  portCheckStateAtom,
  saveEmulatorFromProbe,
  storeConfigFromProbe,
  updatePortStatus,
} from "./emulator-ports";
import { notifyConnectionError, onConnectionError } from "./remote-calls";
import { appLog } from "../foundation/logging";

export const PORT_RETRY_ATTEMPTS = 3;
const RETRY_PAUSES_MS = [500, 1000];
export const PORT_POLL_INTERVAL_MS = 10_000;
const PORT_CHANGE_DELAY_MS = 100;
const DISCONNECT_GUARD_MS = 2000;

function currentEmulatorPort(): number | null {
  const connection = getCurrentConnection();
  return isEmulatorConnection(connection) ? connection.ui.port : null;
}

// Per window: the layout mounts the polling once.
let sequenceRunning = false;
let cancelPause: (() => void) | null = null;
let checkingAllPorts = false;

function pause(ms: number): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      cancelPause = null;
      resolve(true);
    }, ms);
    cancelPause = () => {
      clearTimeout(timer);
      cancelPause = null;
      resolve(false);
    };
  });
}

/**
 * Probes `port` up to three times; the first up probe adopts the emulator. A
 * sequence asked for while one runs answers down at once unless it brings a
 * result of its own (focus), which takes over.
 */
export async function runProbeSequence(port: number, first?: ProbeResult): Promise<ProbeResult> {
  if (sequenceRunning && !first) return { up: false };
  cancelPause?.();
  sequenceRunning = true;
  try {
    let result = first ?? (await probeEmulator(port));
    for (let attempt = 1; ; attempt++) {
      updatePortStatus(port, result);
      // A slow probe must not take the user back to a project they left meanwhile.
      if (result.up && currentEmulatorPort() !== port) return result;
      if (result.up) {
        const connection = saveEmulatorFromProbe(result);
        if (connection && !isLiveConnection(getCurrentConnection())) setCurrentConnectionId(connection.connectionId);
        return result;
      }
      if (attempt >= PORT_RETRY_ATTEMPTS) break;
      if (!(await pause(RETRY_PAUSES_MS[attempt - 1]))) return result;
      if (currentEmulatorPort() !== port) return result;
      result = await probeEmulator(port);
    }
    appLog.error("All retry attempts failed. Emulator port still down.");
    if (currentEmulatorPort() === port) notifyConnectionError();
    return result;
  } finally {
    sequenceRunning = false;
  }
}

export async function runCheckOfAllPorts(given?: ReadonlyMap<number, ProbeResult>): Promise<void> {
  if (checkingAllPorts) return;
  checkingAllPorts = true;
  appStore.set(portCheckStateAtom, (s) => ({ ...s, isCheckingPorts: true }));
  try {
    await checkAllPorts(given);
  } finally {
    checkingAllPorts = false;
    appStore.set(portCheckStateAtom, { isCheckingPorts: false, hasCompletedInitialCheck: true });
  }
}

async function sequenceThenCheck(port: number): Promise<void> {
  const last = await runProbeSequence(port);
  await runCheckOfAllPorts(new Map([[port, last]]));
}

/** Keeps the current emulator connection alive and notices when it leaves or comes back. */
export function useEmulatorPortPolling(): void {
  const connection = useAtomValue(currentConnectionAtom);
  const port = isEmulatorConnection(connection) ? connection.ui.port : null;
  const isFirstPort = useRef(true);

  // A port that changes to another port is acted on after a short delay, so a
  // burst of changes probes only the last one.
  useEffect(() => {
    if (port === null) {
      isFirstPort.current = false;
      void runCheckOfAllPorts();
      return;
    }
    const act = () => void sequenceThenCheck(port);
    if (isFirstPort.current) {
      isFirstPort.current = false;
      act();
      return;
    }
    const timer = setTimeout(act, PORT_CHANGE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [port]);

  useEffect(() => {
    if (!isEmulatorConnection(connection) || getEmulatorConfig(connection.connectionId)) return;
    let stale = false;
    void probeEmulator(connection.ui.port).then((result) => {
      if (stale) return;
      updatePortStatus(connection.ui.port, result);
      if (result.up) storeConfigFromProbe(result);
    });
    return () => {
      stale = true;
    };
  }, [connection]);

  useEffect(() => {
    const recheck = () => {
      const current = currentEmulatorPort();
      if (current === null) {
        void runCheckOfAllPorts();
        return;
      }
      void probeEmulator(current).then((result) => runProbeSequence(current, result));
    };
    const onFocus = () => {
      if (document.hasFocus() && document.visibilityState === "visible") recheck();
    };
    const onVisibility = () => {
      if (document.visibilityState === "visible") recheck();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisibility);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisibility);
    };
  }, []);

  useEffect(() => {
    if (connection !== null) return;
    const timer = setInterval(() => void runCheckOfAllPorts(), PORT_POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [connection]);

  useEffect(() => () => cancelPause?.(), []);
}

let lastDisconnectAt = Number.NEGATIVE_INFINITY;

/** What the window does when the current emulator stops answering; the connection stays current. */
export function handleEmulatorDisconnect(message: string): void {
  const now = Date.now();
  if (now - lastDisconnectAt < DISCONNECT_GUARD_MS) return;
  lastDisconnectAt = now;
  appLog.warn("Emulator connection lost. Marking selected project as down...");
  const connection = getCurrentConnection();
  if (!isEmulatorConnection(connection)) return;
  forgetEmulatorConfig(connection.connectionId);
  updatePortStatus(connection.ui.port, { up: false });
  showToast({ title: message, color: "warning" });
  const state = getWorkspaceTabState();
  const active = state.tabs.find((tab) => tab.id === state.activeTabId);
  if (!active?.path.startsWith("/settings")) navigateActiveTab("/settings");
}

export function useEmulatorDisconnectHandler(): void {
  const t = useTranslator();
  useEffect(() => onConnectionError(() => handleEmulatorDisconnect(t("settings.emulatorDisconnected"))), [t]);
}
