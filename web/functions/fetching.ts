// The two lists of the pages, fetched through the SWR cache (on mount, on a
// change of connection, on focus and when the network returns; no timer) and
// written to the window's atoms together with their connection.
import { appLog } from "../foundation/logging";
import { useAtomValue, useSetAtom } from "jotai";
import { useEffect, useRef } from "react";
import useSWR from "swr";
import { currentConnectionAtom } from "../connections/connections";
import type { HostAndPort } from "../connections/emulator-config";
import { currentEmulatorConfigAtom } from "../connections/emulator-ports";
import { emulatorFetch } from "../connections/remote-calls";
import { httpOrigin } from "../ui/helpers/host-url";
import { parseQueueKey, type FunctionTrigger, type QueueStats } from "./endpoints";
import { functionsFromBackends, topicNameOf } from "./function-kind";
import { fetchedFunctionsAtom, fetchedQueuesAtom, type QueueItem } from "./state";

export function functionsCacheKey(connectionId: string): string {
  return `functions/backends/${connectionId}`;
}

export async function fetchFunctionsList(functions: HostAndPort): Promise<FunctionTrigger[]> {
  try {
    const response = await emulatorFetch(`${httpOrigin(functions.host, functions.port)}/backends`);
    if (!response.ok) throw new Error(`Failed to fetch functions: ${response.statusText}`);
    return functionsFromBackends(await response.json());
  } catch (error) {
    appLog.error("Error fetching functions:", error);
    return [];
  }
}

export interface QueueEmulators {
  pubsub?: HostAndPort;
  tasks?: HostAndPort;
}

/** Topics, then task queues; one failing emulator leaves the other's rows. */
export async function fetchQueueRows(emulators: QueueEmulators, projectId: string): Promise<QueueItem[]> {
  const rows: QueueItem[] = [];
  if (emulators.pubsub) {
    try {
      const response = await emulatorFetch(`${httpOrigin(emulators.pubsub.host, emulators.pubsub.port)}/v1/projects/${projectId}/topics`);
      if (response.ok) {
        const body = (await response.json()) as { topics?: { name: string }[] };
        for (const topic of body?.topics ?? []) rows.push({ name: topicNameOf(topic.name), type: "pubsub", fullPath: topic.name });
      }
    } catch (error) {
      appLog.error("Error fetching Pub/Sub topics:", error);
    }
  }
  if (emulators.tasks) {
    try {
      const response = await emulatorFetch(`${httpOrigin(emulators.tasks.host, emulators.tasks.port)}/queueStats`);
      if (response.ok) {
        const body = (await response.json()) as Record<string, QueueStats>;
        for (const [key, stats] of Object.entries(body ?? {})) {
          const { queueName, location } = parseQueueKey(key, projectId);
          rows.push({ name: queueName, location, type: "taskqueue", fullPath: key, stats });
        }
      }
    } catch (error) {
      appLog.error("Error fetching Task Queues:", error);
    }
  }
  return rows;
}

function sortedText<T extends { name: string }>(list: readonly T[]): string {
  return JSON.stringify([...list].sort((a, b) => a.name.localeCompare(b.name)));
}

// Writes a fetched list only when it differs from the one last written for
// this key; a new key writes whatever comes first (the empty list while loading).
function useWriteWhenChanged<T extends { name: string }>(
  key: string | null,
  connectionId: string | null,
  list: T[] | undefined,
  write: (value: { connectionId: string; list: T[] }) => void,
) {
  const last = useRef<{ key: string | null; text: string | null }>({ key: null, text: null });
  useEffect(() => {
    if (key === null || connectionId === null) return;
    if (last.current.key !== key) last.current = { key, text: null };
    const value = list ?? [];
    const text = sortedText(value);
    if (text === last.current.text) return;
    last.current.text = text;
    write({ connectionId, list: value });
  }, [key, connectionId, list, write]);
}

export interface ListFetch<T> {
  data: T[] | undefined;
  isLoading: boolean;
  error: unknown;
}

/** The functions list of the current connection; both pages run it under one key. */
export function useFunctionsFetch(): ListFetch<FunctionTrigger> {
  const connection = useAtomValue(currentConnectionAtom);
  const functions = useAtomValue(currentEmulatorConfigAtom)?.functions;
  const key = connection && functions ? functionsCacheKey(connection.connectionId) : null;
  const { data, isLoading, error } = useSWR(key, () => fetchFunctionsList(functions as HostAndPort));
  useWriteWhenChanged(key, connection?.connectionId ?? null, data, useSetAtom(fetchedFunctionsAtom));
  return { data, isLoading, error };
}

export function useQueuesFetch(): ListFetch<QueueItem> {
  const connection = useAtomValue(currentConnectionAtom);
  const config = useAtomValue(currentEmulatorConfigAtom);
  const emulators: QueueEmulators = { pubsub: config?.pubsub, tasks: config?.tasks };
  const key = connection && (emulators.pubsub || emulators.tasks) ? `queues/${connection.connectionId}` : null;
  const projectId = connection?.projectId ?? "";
  const { data, isLoading, error } = useSWR(key, () => fetchQueueRows(emulators, projectId));
  useWriteWhenChanged(key, connection?.connectionId ?? null, data, useSetAtom(fetchedQueuesAtom));
  return { data, isLoading, error };
}
