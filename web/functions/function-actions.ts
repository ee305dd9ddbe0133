// What the functions page hands its dialogs as their call, trigger and push
// operations, for the function its route selects.
import type { Functions } from "firebase/functions";
import type { EmulatorConfig } from "../connections/emulator-config";
import { callCallableFunction, postJsonNative, publishPubsubMessage, type FunctionTrigger, type SendResult } from "./endpoints";
import { functionKind, functionRegion, isCallableFunction, pubsubTopicOf, resolveFunctionUrl } from "./function-kind";

export interface FunctionActionContext {
  fn: FunctionTrigger | null;
  projectId: string | null;
  config: EmulatorConfig | null;
  functionsClient: Functions | null | undefined;
}

function selected(context: FunctionActionContext): { fn: FunctionTrigger; projectId: string } {
  if (!context.fn || !context.projectId) throw new Error("Function or project not available");
  return { fn: context.fn, projectId: context.projectId };
}

function urlOf(fn: FunctionTrigger, context: FunctionActionContext, projectId: string): string {
  const url = resolveFunctionUrl(fn, context.config?.functions, projectId);
  if (!url) throw new Error("Function URL not available");
  return url;
}

export async function callSelectedFunction(context: FunctionActionContext, body: unknown): Promise<SendResult> {
  const { fn, projectId } = selected(context);
  if (isCallableFunction(fn) && context.functionsClient) {
    return { status: 200, data: await callCallableFunction(context.functionsClient, fn.name, body, functionRegion(fn)) };
  }
  switch (functionKind(fn)) {
    case "firestore":
      throw new Error("Cannot directly call Firestore function. Firestore functions are event-triggered and must be triggered by Firestore events.");
    case "auth":
      throw new Error("Cannot directly call Auth function. Auth functions are event-triggered and must be triggered by Auth events.");
    case "pubsub":
      throw new Error("Pub/Sub functions should be triggered via the Push button, not direct calls.");
    case "scheduled":
      throw new Error("Scheduled functions should be triggered via the Trigger button, not direct calls.");
  }
  const { status, data } = await postJsonNative(urlOf(fn, context, projectId), body);
  return { status, data };
}

export async function triggerSelectedFunction(context: FunctionActionContext): Promise<SendResult> {
  const { fn, projectId } = selected(context);
  const { status, data } = await postJsonNative(urlOf(fn, context, projectId), {});
  return { status, data };
}

export async function pushToSelectedFunction(context: FunctionActionContext, data: unknown): Promise<SendResult> {
  const { fn, projectId } = selected(context);
  const kind = functionKind(fn);
  if (kind !== "pubsub") throw new Error(`Cannot push message to ${kind} function`);
  const topic = pubsubTopicOf(fn);
  if (!topic) throw new Error("Topic name not available for Pub/Sub function");
  const pubsub = context.config?.pubsub;
  if (!pubsub) throw new Error("Pub/Sub emulator not configured");
  return publishPubsubMessage(pubsub.host, pubsub.port, projectId, topic, data);
}
