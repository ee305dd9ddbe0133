// The three emulator lists the command menu fetches itself while it is open.
import { httpOrigin } from "../../ui/helpers/host-url";
import type { EmulatorAddress } from "./environment";
import type { FunctionTriggerLike } from "./items";
import { appLog } from "../../foundation/logging";

async function getJson(label: string, url: string): Promise<unknown> {
  console.log(`[Emulator Fetch] ${label} - GET ${url}`);
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
  return response.json();
}

export async function fetchFunctionTriggers(address: EmulatorAddress): Promise<FunctionTriggerLike[]> {
  try {
    const body = (await getJson("Functions", `${httpOrigin(address.host, address.port)}/backends`)) as {
      backends?: { functionTriggers?: FunctionTriggerLike[] }[];
    };
    return (body.backends ?? [])
      .flatMap((backend) => backend.functionTriggers ?? [])
      .sort((a, b) => a.name.localeCompare(b.name));
  } catch (error) {
    appLog.error("Error fetching functions:", error);
    return [];
  }
}

export async function fetchPubsubTopics(address: EmulatorAddress, projectId: string): Promise<string[]> {
  try {
    const url = `${httpOrigin(address.host, address.port)}/v1/projects/${encodeURIComponent(projectId)}/topics`;
    const body = (await getJson("Pub/Sub", url)) as { topics?: { name: string }[] };
    return (body.topics ?? []).map((topic) => topic.name);
  } catch (error) {
    appLog.error("Error fetching pubsub topics:", error);
    return [];
  }
}

export async function fetchTaskQueueKeys(address: EmulatorAddress): Promise<string[]> {
  try {
    const body = (await getJson("Task Queue Stats", `${httpOrigin(address.host, address.port)}/queueStats`)) as Record<string, unknown>;
    return Object.keys(body ?? {}).sort();
  } catch (error) {
    appLog.error("Error fetching task queues:", error);
    return [];
  }
}
