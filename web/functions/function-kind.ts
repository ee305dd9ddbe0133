// What a function of `/backends` is and where it is reached. The emulator
// lists a trigger a function lacks as null, so "has a trigger" means present
// and not null throughout.
import type { HostAndPort } from "../connections/emulator-config";
import { DEFAULT_FUNCTIONS_REGION, functionUrl, type FunctionTrigger } from "./endpoints";

export type FunctionKind = "scheduled" | "callable" | "taskqueue" | "http" | "pubsub" | "firestore" | "event" | "auth" | "unknown";

const has = (value: unknown): boolean => value !== undefined && value !== null;

export function isCallableFunction(fn: FunctionTrigger): boolean {
  return has(fn.httpsTrigger) && fn.labels?.["deployment-callable"] === "true";
}

export function functionKind(fn: FunctionTrigger): FunctionKind {
  if (has(fn.schedule)) return "scheduled";
  if (isCallableFunction(fn)) return "callable";
  if (has(fn.taskQueueTrigger)) return "taskqueue";
  if (has(fn.httpsTrigger)) return "http";
  if (fn.eventTrigger) {
    const eventType = fn.eventTrigger.eventType ?? "";
    if (eventType.includes("pubsub")) return "pubsub";
    if (eventType.includes("firestore")) return "firestore";
    return "event";
  }
  if (has(fn.blockingTrigger)) return "auth";
  return "unknown";
}

export type FirestoreOperation = "write" | "create" | "update" | "delete";

export function firestoreOperation(fn: FunctionTrigger): FirestoreOperation | null {
  const eventType = (fn.eventTrigger?.eventType ?? "").toLowerCase();
  if (!eventType.includes("firestore")) return null;
  if (eventType.includes("write") || eventType.includes("written")) return "write";
  if (eventType.includes("create")) return "create";
  if (eventType.includes("update")) return "update";
  if (eventType.includes("delete")) return "delete";
  return null;
}

export function blockingTriggerKind(fn: FunctionTrigger): string {
  const eventType = fn.blockingTrigger?.eventType ?? "";
  const lower = eventType.toLowerCase();
  if (lower.includes("beforecreate") || lower.includes("before.create")) return "beforeCreate";
  if (lower.includes("beforesignin") || lower.includes("before.signin") || lower.includes("before.sign.in")) return "beforeSignIn";
  return eventType;
}

export function functionKindLabel(fn: FunctionTrigger, kind: FunctionKind = functionKind(fn)): string {
  switch (kind) {
    case "scheduled":
      return "Scheduled";
    case "callable":
      return "Callable";
    case "taskqueue":
      return "Task Queue";
    case "http":
      return "HTTPS";
    case "pubsub":
      return "Pub/Sub";
    case "firestore": {
      const operation = firestoreOperation(fn);
      return operation ? `Firestore (${operation})` : "Firestore";
    }
    case "event":
      return "Event";
    case "auth": {
      const blocking = blockingTriggerKind(fn);
      return blocking ? `Auth (${blocking})` : "Auth";
    }
    default:
      return "Unknown";
  }
}

export type BadgeColor = "default" | "accent" | "danger" | "success" | "warning";

export function functionKindColor(kind: FunctionKind): BadgeColor {
  switch (kind) {
    case "callable":
      return "accent";
    case "taskqueue":
      return "danger";
    case "http":
      return "success";
    case "firestore":
      return "warning";
    default:
      return "default";
  }
}

export function functionVersion(fn: FunctionTrigger): "v1" | "v2" {
  return fn.platform === "gcfv2" ? "v2" : "v1";
}

export function firestoreDocumentPattern(fn: FunctionTrigger): string | null {
  const trigger = fn.eventTrigger;
  if (!trigger) return null;
  const pattern = trigger.eventFilterPathPatterns?.document;
  if (pattern !== undefined && pattern !== null) return pattern;
  if (trigger.resource && (trigger.eventType ?? "").toLowerCase().includes("firestore")) {
    const at = trigger.resource.indexOf("/documents/");
    return at >= 0 ? trigger.resource.slice(at + "/documents/".length) : null;
  }
  return null;
}

function afterTopics(text: string): string {
  const at = text.indexOf("topics/");
  return at >= 0 ? text.slice(at + "topics/".length) : text;
}

export function pubsubTopicOf(fn: FunctionTrigger): string | null {
  const trigger = fn.eventTrigger;
  if (!trigger || !(trigger.eventType ?? "").includes("pubsub")) return null;
  const topic = trigger.eventFilters?.topic;
  if (topic) return afterTopics(topic);
  if (trigger.resource && trigger.resource.includes("topics/")) return afterTopics(trigger.resource);
  return null;
}

export function scheduleInfo(fn: FunctionTrigger): { schedule: string; timeZone: string } {
  return { schedule: fn.schedule?.schedule ?? "", timeZone: fn.schedule?.timeZone || "UTC" };
}

/** The region a function is served from; the default region when it names none. */
export function functionRegion(fn: FunctionTrigger): string {
  return fn.region || DEFAULT_FUNCTIONS_REGION;
}

/** The function's URL segment: its `id` without the "<region>-" prefix when it has one, else its name. */
function urlSegment(fn: FunctionTrigger): string {
  const prefix = `${fn.region}-`;
  return fn.id && fn.region && fn.id.startsWith(prefix) ? fn.id.slice(prefix.length) : fn.name;
}

/** Where the page calls or triggers a function; event-run kinds are served under "<name>-0". */
export function resolveFunctionUrl(fn: FunctionTrigger, functions: HostAndPort | undefined, projectId: string | null): string | null {
  if (fn.httpsTrigger?.url) return fn.httpsTrigger.url;
  if (!functions || !projectId) return null;
  const kind = functionKind(fn);
  let segment = urlSegment(fn);
  if ((kind === "pubsub" || kind === "scheduled") && !segment.endsWith("-0")) segment += "-0";
  return functionUrl(functions.host, functions.port, projectId, functionRegion(fn), segment);
}

/** Where a task queue's tasks go when this function handles them. */
export function resolveTaskHandlerUrl(fn: FunctionTrigger, functions: HostAndPort | undefined, projectId: string | null): string | null {
  if (fn.httpsTrigger?.url) return fn.httpsTrigger.url;
  if (!has(fn.httpsTrigger) || !functions || !projectId) return null;
  return functionUrl(functions.host, functions.port, projectId, functionRegion(fn), urlSegment(fn));
}

export function findTaskQueueHandler(functions: readonly FunctionTrigger[], queueName: string, location: string): FunctionTrigger | null {
  return functions.find((fn) => has(fn.taskQueueTrigger) && fn.name === queueName && fn.region === location) ?? null;
}

export function topicNameOf(fullName: string): string {
  return afterTopics(fullName);
}

/** Every backend's triggers, in order, sorted by name. */
export function functionsFromBackends(body: unknown): FunctionTrigger[] {
  const backends = (body as { backends?: unknown } | null)?.backends;
  if (!Array.isArray(backends)) return [];
  return backends
    .flatMap((backend) => (Array.isArray(backend?.functionTriggers) ? (backend.functionTriggers as FunctionTrigger[]) : []))
    .sort((a, b) => a.name.localeCompare(b.name));
}
