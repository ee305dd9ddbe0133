import { useEffect } from "react";
import { isDesktopShell } from "../foundation/desktop";
import { useTranslator } from "../foundation/i18n";
import { invoke } from "../foundation/native";
import { showToast } from "../ui/widgets/toast";
import { getCurrentConnection } from "./connections";
import { type ProbeResult, probeEmulator } from "./emulator-config";
import { saveEmulatorFromProbe, selectEmulatorPort, updatePortStatus } from "./emulator-ports";
import { appLog } from "../foundation/logging";

async function collectEmulatorPorts(): Promise<number[]> {
  const pids = await invoke<number[]>("find_firebase_emulator_pids", {});
  const ports: number[] = [];
  await Promise.all(
    pids.map(async (pid) => {
      try {
        const found = await invoke<number[]>("get_listening_ports_for_pid", { pid });
        for (const port of found) if (!ports.includes(port)) ports.push(port);
      } catch (error) {
        console.debug(`Failed to get ports for PID ${pid}:`, error);
      }
    }),
  );
  return ports;
}

async function findRunningEmulators(): Promise<number[]> {
  let kept: { port: number; result: ProbeResult }[];
  try {
    const ports = await collectEmulatorPorts();
    const probes = await Promise.all(ports.map(async (port) => ({ port, result: await probeEmulator(port) })));
    kept = probes.filter((p) => p.result.up);
  } catch (error) {
    appLog.error("Failed to discover emulator ports:", error);
    return [];
  }
  try {
    for (const { port, result } of kept) {
      updatePortStatus(port, result);
      saveEmulatorFromProbe(result);
    }
    if (kept.length > 0 && getCurrentConnection() === null) selectEmulatorPort(kept[0].port);
    return kept.map((p) => p.port);
  } catch (error) {
    console.debug("Failed to discover emulators:", error);
    return [];
  }
}

let running: Promise<number[]> | null = null;

/** Finds running emulators through the host's process and port tables; nothing in a plain browser. */
export function discoverLocalEmulators(): Promise<number[]> {
  if (!isDesktopShell()) return Promise.resolve([]);
  running ??= findRunningEmulators().finally(() => {
    running = null;
  });
  return running;
}

let automaticDiscoveryDone = false;

export function useDiscoverLocalEmulators() {
  const t = useTranslator();
  const discover = async (options: { toastEmpty?: boolean } = {}) => {
    const ports = await discoverLocalEmulators();
    if (ports.length > 0) {
      showToast({ title: t("settings.discoveredLocalEmulators", { count: ports.length }), color: "success" });
    } else if (options.toastEmpty) {
      showToast({ title: t("settings.noLocalEmulatorsFound") });
    }
    return ports;
  };
  useEffect(() => {
    if (!isDesktopShell() || automaticDiscoveryDone || getCurrentConnection() !== null) return;
    automaticDiscoveryDone = true;
    void discover();
    // Only at mount: a component that mounted while connected never starts one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return { discoverLocalEmulators: discover };
}
