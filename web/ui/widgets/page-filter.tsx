import { lazy, Suspense } from "react";
import { createPortal } from "react-dom";
import { useLocation } from "react-router";
import { useIsActiveTab } from "./tab-scope";
import { HEADER_SLOT_FILTER, useHeaderSlot } from "./toolbar";

// The field and its animations load with the first page that has a filter.
const PageFilterField = lazy(async () => ({ default: (await import("./page-filter-field")).PageFilterField }));

const FILTERED_SECTIONS = new Set(["auth", "storage", "functions", "queues", "logs"]);

// Lists that read the page filter: the Firestore data section and these sections.
export function isPageFilterPath(path: string): boolean {
  const [section, databaseId, part] = path.split("/").filter((s) => s !== "");
  if (section === "firestore") return databaseId !== undefined && part === "data";
  return section !== undefined && FILTERED_SECTIONS.has(section);
}

// Room from the control to the nearer of the search field and the action buttons.
export function pageFilterWidth(controlLeft: number, actionButtonsLeft: number, searchLeft: number | null): number {
  const edge = searchLeft === null ? actionButtonsLeft : Math.min(searchLeft, actionButtonsLeft);
  return Math.max(100, edge - controlLeft - 8);
}

export function PageFilterControl({ currentTab }: { currentTab?: string }) {
  const location = useLocation();
  const path = currentTab !== undefined ? `/${currentTab}` : location.pathname;
  const enabled = isPageFilterPath(path);
  const isActive = useIsActiveTab();
  const slot = useHeaderSlot(HEADER_SLOT_FILTER);
  if (!enabled || slot === undefined) return null;
  if (slot !== null && !isActive) return null;
  const control = (
    <Suspense fallback={null}>
      <PageFilterField />
    </Suspense>
  );
  return slot !== null ? createPortal(control, slot) : control;
}
