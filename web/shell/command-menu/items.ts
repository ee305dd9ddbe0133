// The command menu's items, how each source makes them, and how the groups
// are assembled. Pure: the component supplies the data and the navigation.
import { authEditPath, firestoreDataRoute, parseFirestoreRoute, storageRoute } from "../routes/route-paths";
import { COMMAND_CATEGORIES, rankCommandItems, type CommandCategory, type SearchableCommandItem } from "../../ui/search/command-search";

export const MAX_RECENT_COMMAND_ITEMS = 10;
const GROUP_LIMIT = 10;
const BROWSE_LIMIT = 3;
const ACTION_LIMIT = 5;
const RECENT_LIMIT = 5;

export type Navigate = (path: string) => void;

export interface CommandItem {
  id: string;
  label: string;
  // The category's word first, then the item's own path.
  path: string[];
  category: CommandCategory;
  keywords: string[];
  completionPath?: string[];
  completionContainerIndices?: number[];
  // Whether choosing it marks it with the flash for a moment.
  flash?: boolean;
  action: (navigate: Navigate) => void;
}

export interface CommandGroup {
  category: CommandCategory;
  items: CommandItem[];
}

export interface RecentCommandItem {
  id: string;
  category: CommandCategory;
  timestamp: number;
}

export const isActionItem = (item: { id: string }) => item.id.startsWith("action-");

export function searchableView(item: CommandItem): SearchableCommandItem {
  return { label: item.label, path: item.path.slice(1), keywords: item.keywords };
}

const nonEmpty = (values: readonly (string | null | undefined)[]) => values.filter((v): v is string => typeof v === "string" && v !== "");

// ---- sources -------------------------------------------------------------

export interface AuthUserLike {
  uid?: string | null;
  email?: string | null;
  displayName?: string | null;
}

export function authUserItems(users: readonly AuthUserLike[]): CommandItem[] {
  return users.map((user, position) => {
    const uid = user.uid || `no-uid-${position}`;
    return {
      id: `auth-user-${uid}`,
      label: user.email || user.displayName || uid,
      path: ["auth", "users", uid],
      category: "auth",
      keywords: nonEmpty([user.email, user.displayName, user.uid]),
      flash: true,
      action: (navigate) => navigate(authEditPath(uid)),
    };
  });
}

const evenPositions = (count: number) => Array.from({ length: count }, (_, i) => i).filter((i) => i % 2 === 0);

export function firestoreCollectionItems(names: readonly string[], databaseId: string): CommandItem[] {
  return [...names].sort().map((name) => ({
    id: `firestore-collection-${name}`,
    label: name,
    path: ["firestore", name],
    category: "firestore",
    keywords: [name],
    completionPath: [name],
    completionContainerIndices: [0],
    action: (navigate) => navigate(firestoreDataRoute(databaseId, [name])),
  }));
}

// A tree of collections and documents, as the Firestore cache holds it.
export type FirestoreTreeLike = Record<string, Record<string, { subCollections?: FirestoreTreeLike }>>;

export function firestoreDocumentPaths(tree: FirestoreTreeLike): string[][] {
  const out: string[][] = [];
  const walk = (node: FirestoreTreeLike, prefix: string[]) => {
    for (const [collection, documents] of Object.entries(node)) {
      for (const [documentId, document] of Object.entries(documents)) {
        const segments = [...prefix, collection, documentId];
        out.push(segments);
        if (document.subCollections) walk(document.subCollections, segments);
      }
    }
  };
  walk(tree, []);
  return out;
}

export function firestoreDocumentItem(segments: readonly string[], databaseId: string): CommandItem {
  const collection = segments[segments.length - 2];
  const documentId = segments[segments.length - 1];
  return {
    id: `firestore-${segments.join("-")}`,
    label: `${collection} / ${documentId}`,
    path: ["firestore", ...segments],
    category: "firestore",
    keywords: [collection, documentId, ...segments],
    completionPath: [...segments],
    completionContainerIndices: evenPositions(segments.length),
    flash: true,
    action: (navigate) => navigate(firestoreDataRoute(databaseId, segments)),
  };
}

export function firestorePathJumpItem(query: string, databaseId: string): CommandItem | null {
  if (!query.includes("/")) return null;
  const segments = query.split("/").map((s) => s.trim()).filter((s) => s !== "");
  if (segments.length === 0) return null;
  return {
    id: `firestore-path-jump-${segments.join("-")}`,
    label: segments.join(" / "),
    path: ["firestore", ...segments],
    category: "firestore",
    keywords: segments,
    completionPath: segments,
    completionContainerIndices: evenPositions(segments.length),
    flash: true,
    action: (navigate) => navigate(firestoreDataRoute(databaseId, segments)),
  };
}

const pathSegments = (path: string) => path.split("/").filter((s) => s !== "");

export function storageFolderItems(folderPaths: readonly string[], bucket: string): CommandItem[] {
  return [...folderPaths]
    .sort()
    .map((folderPath) => {
      const segments = pathSegments(folderPath);
      const name = segments[segments.length - 1] ?? folderPath;
      return {
        id: `storage-directory-${folderPath}`,
        label: name,
        path: ["storage", ...segments],
        category: "storage" as const,
        keywords: [name, ...segments],
        completionPath: segments,
        completionContainerIndices: segments.map((_, i) => i),
        action: (navigate: Navigate) => navigate(storageRoute(bucket, segments)),
      };
    });
}

export function storageFileItems(filePaths: readonly string[], bucket: string): CommandItem[] {
  return filePaths.map((filePath) => {
    const segments = pathSegments(filePath);
    const name = segments[segments.length - 1] ?? filePath;
    return {
      id: `storage-${filePath}`,
      label: segments.length > 0 ? segments.join(" / ") : name,
      path: ["storage", ...segments],
      category: "storage",
      keywords: [name, ...segments],
      completionPath: segments,
      completionContainerIndices: segments.slice(0, -1).map((_, i) => i),
      flash: true,
      action: (navigate) => navigate(storageRoute(bucket, segments)),
    };
  });
}

export interface FunctionTriggerLike {
  name: string;
  entryPoint?: string;
  platform?: string;
  httpsTrigger?: object;
  labels?: Record<string, string>;
  taskQueueTrigger?: object;
  eventTrigger?: { eventType?: string };
  blockingTrigger?: object;
}

export type TriggerKind = "callable" | "taskqueue" | "http" | "pubsub" | "firestore" | "event" | "auth" | "unknown";

export function triggerKindOf(trigger: FunctionTriggerLike): TriggerKind {
  if (trigger.httpsTrigger && trigger.labels?.["deployment-callable"] === "true") return "callable";
  if (trigger.taskQueueTrigger) return "taskqueue";
  if (trigger.httpsTrigger) return "http";
  if (trigger.eventTrigger) {
    const type = trigger.eventTrigger.eventType ?? "";
    if (type.includes("pubsub") || type === "google.pubsub.topic.publish" || type === "google.cloud.pubsub.topic.v1.messagePublished") return "pubsub";
    if (type.includes("firestore") || type.startsWith("providers/cloud.firestore") || type.startsWith("google.cloud.firestore")) return "firestore";
    return "event";
  }
  if (trigger.blockingTrigger) return "auth";
  return "unknown";
}

export interface FunctionLabels {
  callFunction: string;
  publishMessage: string;
}

// Actions first, then the functions, each sorted by name: ties keep that order.
export function functionItems(triggers: readonly FunctionTriggerLike[], labels: FunctionLabels): CommandItem[] {
  const sorted = [...triggers].sort((a, b) => a.name.localeCompare(b.name));
  const actions: CommandItem[] = [];
  for (const fn of sorted) {
    const kind = triggerKindOf(fn);
    if (kind === "http" || kind === "callable") {
      actions.push({
        id: `action-function-call-${fn.name}`,
        label: `${labels.callFunction} ${fn.name}`,
        path: ["functions", fn.name],
        category: "functions",
        keywords: nonEmpty(["call", "invoke", fn.name, fn.entryPoint]),
        action: (navigate) => navigate(`/functions/call/${encodeURIComponent(fn.name)}`),
      });
    } else if (kind === "pubsub" || kind === "taskqueue") {
      actions.push({
        id: `action-function-push-${fn.name}`,
        label: `${labels.publishMessage} ${fn.name}`,
        path: ["functions", fn.name],
        category: "functions",
        keywords: nonEmpty(["push", "message", fn.name, fn.entryPoint]),
        action: (navigate) => navigate("/queues"),
      });
    }
  }
  const functions: CommandItem[] = sorted.map((fn) => ({
    id: `function-${fn.name}`,
    label: fn.name,
    path: ["functions", fn.name],
    category: "functions",
    keywords: nonEmpty([fn.name, fn.entryPoint, fn.platform]),
    action: (navigate) => navigate("/functions"),
  }));
  return [...actions, ...functions];
}

export function pubsubTopicItems(topics: readonly string[]): CommandItem[] {
  return topics.map((name) => ({
    id: `pubsub-topic-${name}`,
    label: name,
    path: ["pubsub", name],
    category: "pubsub",
    keywords: [name],
    action: (navigate) => navigate("/queues"),
  }));
}

export function taskQueueItems(keys: readonly string[], queueName: (key: string) => string): CommandItem[] {
  return keys.map((key) => {
    const name = queueName(key);
    return {
      id: `task-queue-${key}`,
      label: name,
      path: ["tasks", name],
      category: "tasks",
      keywords: [name, key],
      action: (navigate) => navigate("/queues"),
    };
  });
}

// ---- context from the active tab ------------------------------------------

export function currentCategoryOf(path: string, emulators: { pubsub?: boolean; tasks?: boolean }): CommandCategory | null {
  const first = path.split("/").filter((s) => s !== "")[0];
  if (first === "auth" || first === "firestore" || first === "functions" || first === "storage") return first;
  if (first === "queues") return emulators.pubsub ? "pubsub" : emulators.tasks ? "tasks" : null;
  return null;
}

export function currentDatabaseOf(path: string, selectedDatabase: string | null | undefined): string {
  return parseFirestoreRoute(path).databaseId ?? (selectedDatabase || "(default)");
}

// The collection shown in a Firestore data route: the data path parts, without
// the document when one is open. Empty outside the data section.
export function collectionOnScreen(path: string): string[] {
  const { section, dataPathParts } = parseFirestoreRoute(path);
  if (section !== "data") return [];
  return dataPathParts.length % 2 === 0 ? dataPathParts.slice(0, -1) : dataPathParts;
}

// The folder a Storage search lists: empty for the whole bucket.
export function storageSearchScope(query: string, category: CommandCategory | null): string[] {
  const text = query.trim().replace(/^\/+/, "");
  if (text === "" || category !== "storage" || !text.includes("/")) return [];
  const parts = text.split("/").filter((s) => s !== "");
  if (text.endsWith("/")) return parts;
  return parts.length >= 2 ? parts.slice(0, -1) : [];
}

// ---- assembling the groups -------------------------------------------------

export interface CommandSources {
  auth: CommandItem[];
  firestoreCollections: CommandItem[];
  firestorePathJump: CommandItem | null;
  firestoreDocuments: CommandItem[];
  storageFolders: CommandItem[];
  storageFiles: CommandItem[];
  functions: CommandItem[];
  pubsub: CommandItem[];
  tasks: CommandItem[];
  actions: CommandItem[];
}

export const EMPTY_SOURCES: CommandSources = {
  auth: [],
  firestoreCollections: [],
  firestorePathJump: null,
  firestoreDocuments: [],
  storageFolders: [],
  storageFiles: [],
  functions: [],
  pubsub: [],
  tasks: [],
  actions: [],
};

function dedupe(items: readonly CommandItem[]): CommandItem[] {
  const seen = new Set<string>();
  return items.filter((item) => (seen.has(item.id) ? false : (seen.add(item.id), true)));
}

export interface BuiltMenu {
  actions: CommandItem[];
  recent: CommandItem[];
  groups: CommandGroup[];
}

export function buildCommandMenu(
  sources: CommandSources,
  options: { query: string; category: CommandCategory | null; currentCategory: CommandCategory | null; recent: readonly RecentCommandItem[] },
): BuiltMenu {
  const { query, category } = options;
  const rank = (items: readonly CommandItem[], max: number) => rankCommandItems(items, query, max, searchableView);
  const byCategory = new Map<CommandCategory, CommandItem[]>();
  if (query.trim() !== "") {
    byCategory.set("auth", rank(sources.auth, GROUP_LIMIT));
    byCategory.set("functions", rank(sources.functions, GROUP_LIMIT));
    byCategory.set(
      "firestore",
      dedupe([
        ...rank(sources.firestoreCollections, GROUP_LIMIT),
        ...(sources.firestorePathJump ? [sources.firestorePathJump] : []),
        ...rank(sources.firestoreDocuments, GROUP_LIMIT),
      ]).slice(0, GROUP_LIMIT),
    );
    byCategory.set(
      "storage",
      dedupe([...rank(sources.storageFolders, GROUP_LIMIT), ...rank(sources.storageFiles, GROUP_LIMIT)]).slice(0, GROUP_LIMIT),
    );
    byCategory.set("pubsub", rank(sources.pubsub, GROUP_LIMIT));
    byCategory.set("tasks", rank(sources.tasks, GROUP_LIMIT));
  } else {
    byCategory.set("functions", sources.functions.filter((item) => !isActionItem(item)).slice(0, BROWSE_LIMIT));
    byCategory.set("pubsub", sources.pubsub.slice(0, BROWSE_LIMIT));
    byCategory.set("tasks", sources.tasks.slice(0, BROWSE_LIMIT));
    byCategory.set("firestore", sources.firestoreCollections.slice(0, BROWSE_LIMIT));
    byCategory.set("storage", sources.storageFolders.slice(0, BROWSE_LIMIT));
  }
  const order: CommandCategory[] = query.trim() !== "" ? ["auth", "functions", "firestore", "storage", "pubsub", "tasks"] : ["functions", "pubsub", "tasks", "firestore", "storage"];
  let groups: CommandGroup[] = order
    .filter((c) => category === null || c === category)
    .map((c) => ({ category: c, items: byCategory.get(c) ?? [] }))
    .filter((g) => g.items.length > 0);
  if (options.currentCategory !== null) {
    groups = [...groups.filter((g) => g.category === options.currentCategory), ...groups.filter((g) => g.category !== options.currentCategory)];
  }

  const offered = sources.actions.filter((a) => category === null || a.category === category);
  const actions = query.trim() !== "" ? rank(offered, ACTION_LIMIT) : offered;

  const shown = new Map(groups.flatMap((g) => g.items).map((item) => [item.id, item]));
  const recent: CommandItem[] = [];
  for (const entry of [...options.recent].sort((a, b) => b.timestamp - a.timestamp)) {
    const item = shown.get(entry.id);
    if (item && !recent.includes(item)) recent.push(item);
    if (recent.length >= RECENT_LIMIT) break;
  }
  const recentIds = new Set(recent.map((i) => i.id));
  groups = groups.map((g) => ({ ...g, items: g.items.filter((i) => !recentIds.has(i.id)) })).filter((g) => g.items.length > 0);
  return { actions, recent, groups };
}

export function recordRecentItem(recent: readonly RecentCommandItem[], item: CommandItem, now: number): RecentCommandItem[] {
  if (isActionItem(item)) return [...recent];
  return [{ id: item.id, category: item.category, timestamp: now }, ...recent.filter((r) => r.id !== item.id)].slice(0, MAX_RECENT_COMMAND_ITEMS);
}

export const CATEGORY_ORDER = COMMAND_CATEGORIES;

// ---- actions ---------------------------------------------------------------

export interface ActionLabels {
  addUser: string;
  addDocument: string;
  uploadFile: string;
  newFolder: string;
}

// The offered actions; each request callback hands the page its request after
// the navigation (the pages own those request atoms).
export function commandActions(options: {
  labels: ActionLabels;
  canAdministerAuth: boolean;
  isReadWrite: boolean;
  hasFirestore: boolean;
  hasStorage: boolean;
  activeTabPath: string;
  databaseId: string;
  storageBucket: string;
  storageFolder: readonly string[];
  requestAddDocument?: (request: { databaseId: string; path: string[]; requestId: number }) => void;
  requestUpload?: (request: { requestId: number }) => void;
  requestCreateFolder?: (request: { requestId: number }) => void;
  now?: () => number;
}): CommandItem[] {
  const now = options.now ?? Date.now;
  const actions: CommandItem[] = [];
  if (options.canAdministerAuth && options.isReadWrite) {
    actions.push({
      id: "action-auth-add-user",
      label: options.labels.addUser,
      path: [],
      category: "auth",
      keywords: ["add", "create", "new", "user"],
      action: (navigate) => navigate("/auth/new"),
    });
  }
  const collection = collectionOnScreen(options.activeTabPath);
  if (options.hasFirestore && options.isReadWrite && collection.length > 0) {
    actions.push({
      id: "action-firestore-add-document",
      label: `${options.labels.addDocument} ${collection.join(" / ")}`,
      path: ["firestore", ...collection],
      category: "firestore",
      keywords: ["add", "create", "new", "document"],
      action: (navigate) => {
        navigate(firestoreDataRoute(options.databaseId, collection));
        options.requestAddDocument?.({ databaseId: options.databaseId, path: collection, requestId: now() });
      },
    });
  }
  if (options.hasStorage) {
    const route = storageRoute(options.storageBucket, options.storageFolder);
    const path = ["storage", ...options.storageFolder];
    actions.push(
      {
        id: "action-storage-upload",
        label: options.labels.uploadFile,
        path,
        category: "storage",
        keywords: ["upload", "file", "add"],
        action: (navigate) => {
          navigate(route);
          options.requestUpload?.({ requestId: now() });
        },
      },
      {
        id: "action-storage-new-folder",
        label: options.labels.newFolder,
        path,
        category: "storage",
        keywords: ["new", "folder", "create", "directory"],
        action: (navigate) => {
          navigate(route);
          options.requestCreateFolder?.({ requestId: now() });
        },
      },
    );
  }
  return actions;
}
