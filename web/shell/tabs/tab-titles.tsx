import { Code, Database, FileText, Folder, History, Layers, type LucideIcon, Plus, Settings, Shield } from "lucide-react";
import type { Translator } from "../../foundation/i18n";
import { parseFirestoreRoute, parseStorageRoute } from "../routes/route-paths";
import { pathWithoutQuery } from "./tab-state";

export type Section = "auth" | "firestore" | "functions" | "queues" | "storage" | "logs" | "settings";

const SECTIONS: readonly Section[] = ["auth", "firestore", "functions", "queues", "storage", "logs", "settings"];

/** Plain prefix tests, first match wins ("/authx" counts as auth). */
export function sectionForPath(path: string): Section | null {
  const bare = pathWithoutQuery(path);
  return SECTIONS.find((section) => bare.startsWith(`/${section}`)) ?? null;
}

const SECTION_ICONS: Record<Section, LucideIcon> = {
  auth: Shield,
  firestore: Database,
  functions: Code,
  queues: Layers,
  storage: Folder,
  logs: FileText,
  settings: Settings,
};

export function sectionIconForPath(path: string): LucideIcon {
  if (pathWithoutQuery(path).startsWith("/mutations")) return History;
  const section = sectionForPath(path);
  return section ? SECTION_ICONS[section] : Plus;
}

const SECTION_TITLE_KEYS: Record<Exclude<Section, "firestore" | "storage">, string> = {
  settings: "settings.title",
  auth: "tabs.auth",
  functions: "tabs.functions",
  queues: "tabs.queues",
  logs: "tabs.logs",
};

export function tabTitleForPath(path: string, t: Translator): string {
  const bare = pathWithoutQuery(path);
  if (bare.startsWith("/mutations")) return t("mutations.title");
  const section = sectionForPath(bare);
  if (section === "firestore") {
    const route = parseFirestoreRoute(bare);
    if (route.dataPathParts.length > 0) return route.dataPathParts[route.dataPathParts.length - 1];
    if (route.section === "requests") return t("firestore.sections.requests");
    if (route.section === "indexes") return t("firestore.sections.indexes");
    return route.databaseId ?? t("tabs.firestore");
  }
  if (section === "storage") {
    const route = parseStorageRoute(bare);
    if (route.pathParts.length > 0) return route.pathParts[route.pathParts.length - 1];
    return route.bucket ?? t("tabs.storage");
  }
  if (section) return t(SECTION_TITLE_KEYS[section]);
  return t("workspaceTabs.newTab");
}
