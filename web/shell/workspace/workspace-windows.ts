import { useEffect } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { EVENT } from "../../foundation/events";
import { currentWindowLabel, emitTo, invoke, listen } from "../../foundation/native";
import { isWorkspaceLabel, MAIN_WINDOW_LABEL, WORKSPACE_LABEL_PREFIX, type WorkspaceTab, workspaceTabSchema } from "../tabs/tab-state";
import {
  adoptTab,
  closeCurrentWindow,
  detachTab,
  dropWorkspaceTabs,
  isSidebarCollapsed,
  persistWorkspaceTabs,
  readAllWorkspaceTabs,
} from "../tabs/tab-store";
import { onCloseRequested } from "../../foundation/plugins/window";
import { appLog } from "../../foundation/logging";

export const ADOPT_TAB_EVENT = EVENT.workspaceAdoptTab;

export type WorkspaceWindowPlacement = "restore" | "cursor" | "offset";

export interface WorkspaceStripHit {
  label: string;
  x: number;
}

/** The mounted tab strip's hooks for an inbound placeholder; at most one per window. */
export interface StripDropHandle {
  show(tab: WorkspaceTab, x: number): void;
  hide(): void;
  indexFor(x?: number): number | undefined;
}

let stripDropHandle: StripDropHandle | null = null;

export function registerStripDropHandle(handle: StripDropHandle): () => void {
  stripDropHandle = handle;
  return () => {
    if (stripDropHandle === handle) stripDropHandle = null;
  };
}

export function getStripDropHandle(): StripDropHandle | null {
  return stripDropHandle;
}

/** A label no stored window uses, from the first 8 hex digits of a random UUID. */
export function newWorkspaceLabel(uuid: () => string = () => crypto.randomUUID()): string {
  const taken = readAllWorkspaceTabs();
  for (let attempt = 0; attempt < 8; attempt++) {
    const label = WORKSPACE_LABEL_PREFIX + uuid().slice(0, 8);
    if (!taken.has(label)) return label;
  }
  return WORKSPACE_LABEL_PREFIX + uuid().replaceAll("-", "").slice(0, 12);
}

export async function openWorkspaceWindow(label: string, placement: WorkspaceWindowPlacement): Promise<void> {
  await invoke("open_workspace_window", { label, placement });
}

/** Which other window's strip is under the pointer; null outside the desktop shell and on any failure. */
export async function hitTestWorkspaceStrip(): Promise<WorkspaceStripHit | null> {
  if (!isDesktopShell()) return null;
  try {
    const hit = await invoke<unknown>("hit_test_workspace_strip");
    if (typeof hit !== "object" || hit === null) return null;
    const { label, x } = hit as Record<string, unknown>;
    return typeof label === "string" && typeof x === "number" ? { label, x } : null;
  } catch {
    return null;
  }
}

/** Reopens, in `main`, every stored workspace window that has tabs. */
export async function restoreWorkspaceWindows(): Promise<void> {
  if (!isDesktopShell() || currentWindowLabel() !== MAIN_WINDOW_LABEL) return;
  for (const [label, state] of readAllWorkspaceTabs()) {
    if (!isWorkspaceLabel(label) || state.tabs.length === 0) continue;
    try {
      await openWorkspaceWindow(label, "restore");
    } catch (error) {
      appLog.warn("Failed to restore workspace window:", label, error);
    }
  }
}

// After a failed hand-over the tab comes back: appended, or only activated when it never left.
function takeBack(tab: WorkspaceTab, message: string, error: unknown): void {
  adoptTab(tab);
  appLog.warn(message, error);
}

export async function moveTabToNewWindow(tabId: string, placement: WorkspaceWindowPlacement): Promise<void> {
  if (!isDesktopShell()) return;
  const detached = detachTab(tabId);
  if (!detached) return;
  const label = newWorkspaceLabel();
  persistWorkspaceTabs(label, { tabs: [detached.tab], activeTabId: detached.tab.id, sidebarCollapsed: isSidebarCollapsed() });
  try {
    await openWorkspaceWindow(label, placement);
  } catch (error) {
    dropWorkspaceTabs(label);
    takeBack(detached.tab, "Failed to detach workspace tab:", error);
    return;
  }
  if (detached.closeSourceWindow) closeCurrentWindow();
}

export async function moveTabToWindow(tabId: string, hit: WorkspaceStripHit): Promise<void> {
  if (!isDesktopShell()) return;
  const detached = detachTab(tabId);
  if (!detached) return;
  try {
    await emitTo(hit.label, ADOPT_TAB_EVENT, { tab: detached.tab, x: hit.x });
  } catch (error) {
    takeBack(detached.tab, "Failed to merge workspace tab:", error);
    return;
  }
  if (detached.closeSourceWindow) closeCurrentWindow();
}

function readAdoptPayload(payload: unknown): { tab: WorkspaceTab; x?: number } | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { tab, x } = payload as Record<string, unknown>;
  const parsed = workspaceTabSchema.safeParse(tab);
  if (!parsed.success) return null;
  return { tab: parsed.data, x: typeof x === "number" && Number.isFinite(x) ? x : undefined };
}

export function handleAdoptTab(payload: unknown): void {
  const adopted = readAdoptPayload(payload);
  if (!adopted) return;
  const strip = getStripDropHandle();
  const index = strip?.indexFor(adopted.x);
  strip?.hide();
  adoptTab(adopted.tab, index);
}

/**
 * Once per window: takes in tabs handed over by other windows, forgets a
 * workspace window's tabs when it is closed, and lets `main` reopen the
 * stored workspace windows.
 */
export function useAdoptTabListener(): void {
  useEffect(() => {
    if (!isDesktopShell()) return;
    const label = currentWindowLabel();
    const unlistenAdopt = listen(ADOPT_TAB_EVENT, handleAdoptTab);
    const unlistenClose = isWorkspaceLabel(label) ? onCloseRequested(() => dropWorkspaceTabs(label)) : () => {};
    void restoreWorkspaceWindows();
    return () => {
      unlistenAdopt();
      unlistenClose();
    };
  }, []);
}
