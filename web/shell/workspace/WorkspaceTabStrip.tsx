import { Button, cn } from "@heroui/react";
import { AppWindow, Plus, X } from "lucide-react";
import { type DragEvent as ReactDragEvent, type KeyboardEvent, type MouseEvent as ReactMouseEvent, useEffect, useRef, useState } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { currentWindowLabel } from "../../foundation/native";
import { type ContextMenuItem, useContextMenuTrigger } from "../../ui/widgets/context-menu";
import { HintTooltip } from "../../ui/widgets/tooltip";
import { useActiveTabId, useTabs } from "../tabs/tab-hooks";
import type { WorkspaceTab } from "../tabs/tab-state";
import {
  activateTab,
  adoptTab,
  closeOtherTabs,
  closeTab,
  getTabs,
  isWorkspaceWindow,
  moveTab,
  openTab,
  persistCurrentWorkspaceTabs,
} from "../tabs/tab-store";
import { sectionIconForPath, tabTitleForPath } from "../tabs/tab-titles";
import { WINDOW_DRAG_REGION_ATTRIBUTE } from "../../foundation/plugins/window";
import { captureWorkspacePreview, workspacePreviewImage } from "./preview";
import {
  encodeTabDragPayload,
  isFarOutside,
  parseTabDragPayload,
  positionIndex,
  reorderTarget,
  TAB_DRAG_MIME,
  TAB_DRAG_STORAGE_KEY,
  type TabBox,
  type TabDragPayload,
} from "./tab-drag";
import { hitTestWorkspaceStrip, moveTabToNewWindow, moveTabToWindow, registerStripDropHandle } from "./workspace-windows";

const dragRegion = { [WINDOW_DRAG_REGION_ATTRIBUTE]: "" };

interface OwnDrag {
  tab: WorkspaceTab;
  droppedOnStrip: boolean;
  ghost: HTMLElement | null;
}

function readDragStorage(): string | null {
  try {
    return localStorage.getItem(TAB_DRAG_STORAGE_KEY);
  } catch {
    return null;
  }
}

function clearDragStorage(): void {
  try {
    localStorage.removeItem(TAB_DRAG_STORAGE_KEY);
  } catch {
    // Other windows then keep their placeholder until the pointer leaves them.
  }
}

function TabBody({ tab }: { tab: WorkspaceTab }) {
  const t = useTranslator();
  const Icon = sectionIconForPath(tab.path);
  return (
    <>
      <Icon size={13} aria-hidden className="shrink-0" />
      <span className="min-w-0 flex-1 truncate">{tabTitleForPath(tab.path, t)}</span>
    </>
  );
}

/** The row of this window's tabs: activate, close, reorder, and move tabs between windows. */
export function WorkspaceTabStrip() {
  const t = useTranslator();
  const tabs = useTabs();
  const activeTabId = useActiveTabId();
  const label = currentWindowLabel();
  const strip = useRef<HTMLDivElement>(null);
  const ownDrag = useRef<OwnDrag | null>(null);
  const lastPointer = useRef<{ x: number; y: number } | null>(null);
  const pendingReorderX = useRef<number | null>(null);
  const reorderFrame = useRef<number | null>(null);
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [placeholder, setPlaceholder] = useState<{ tab: WorkspaceTab; index: number } | null>(null);
  const placeholderRef = useRef(placeholder);
  placeholderRef.current = placeholder;

  const tabBoxes = (): TabBox[] => {
    const elements = strip.current?.querySelectorAll<HTMLElement>("[data-workspace-tab]") ?? [];
    return [...elements].map((element) => {
      const rect = element.getBoundingClientRect();
      return { left: rect.left, width: rect.width };
    });
  };

  useEffect(
    () =>
      registerStripDropHandle({
        show: (tab, x) => setPlaceholder({ tab, index: positionIndex(tabBoxes(), x) }),
        hide: () => setPlaceholder(null),
        indexFor: (x) => placeholderRef.current?.index ?? (x === undefined ? undefined : positionIndex(tabBoxes(), x)),
      }),
    [],
  );

  // The source window removes the mirrored payload when its drag ends.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === TAB_DRAG_STORAGE_KEY && event.newValue === null) setPlaceholder(null);
    };
    window.addEventListener("storage", onStorage);
    return () => window.removeEventListener("storage", onStorage);
  }, []);

  const applyReorder = () => {
    reorderFrame.current = null;
    const x = pendingReorderX.current;
    const drag = ownDrag.current;
    pendingReorderX.current = null;
    if (x === null || !drag) return;
    const from = getTabs().findIndex((tab) => tab.id === drag.tab.id);
    if (from === -1) return;
    const to = reorderTarget(tabBoxes(), from, x);
    if (to !== from) moveTab(from, to);
  };

  const onDocumentDragOver = (event: DragEvent) => {
    // Accepting the drag everywhere makes every release a drop, so nothing animates back.
    event.preventDefault();
    if (event.dataTransfer) event.dataTransfer.dropEffect = "move";
    lastPointer.current = { x: event.clientX, y: event.clientY };
  };

  const onTabDragStart = (event: ReactDragEvent<HTMLDivElement>, tab: WorkspaceTab) => {
    if ((event.target as Element).closest?.("[data-tab-close]")) {
      event.preventDefault();
      return;
    }
    const text = encodeTabDragPayload({ tab, sourceLabel: label });
    event.dataTransfer.setData(TAB_DRAG_MIME, text);
    event.dataTransfer.effectAllowed = "move";
    try {
      localStorage.setItem(TAB_DRAG_STORAGE_KEY, text);
    } catch {
      // Without the mirror other windows show no placeholder; the move still completes.
    }
    lastPointer.current = null;

    const element = event.currentTarget;
    const preview = workspacePreviewImage();
    let ghost: HTMLElement;
    let offsetX: number;
    let offsetY: number;
    if (preview) {
      const image = preview.cloneNode() as HTMLImageElement;
      image.style.width = `${preview.naturalWidth}px`;
      image.style.height = `${preview.naturalHeight}px`;
      image.style.opacity = "0.25";
      ghost = image;
      offsetX = (event.clientX * preview.naturalWidth) / window.innerWidth;
      offsetY = (event.clientY * preview.naturalHeight) / window.innerHeight;
    } else {
      const rect = element.getBoundingClientRect();
      ghost = element.cloneNode(true) as HTMLElement;
      // The copy is only a picture: it must not count as a tab anywhere.
      for (const name of ["data-workspace-tab", "data-testid", "role", "aria-selected", "tabindex"]) ghost.removeAttribute(name);
      ghost.style.width = `${rect.width}px`;
      offsetX = event.clientX - rect.left;
      offsetY = event.clientY - rect.top;
    }
    Object.assign(ghost.style, { position: "fixed", top: "-10000px", left: "-10000px", pointerEvents: "none" });
    ghost.setAttribute("aria-hidden", "true");
    document.body.appendChild(ghost);
    event.dataTransfer.setDragImage(ghost, offsetX, offsetY);

    setDraggingId(tab.id);
    ownDrag.current = { tab, droppedOnStrip: false, ghost };
    document.addEventListener("dragover", onDocumentDragOver);
    activateTab(tab.id);
  };

  const onTabDragEnd = (event: ReactDragEvent<HTMLDivElement>, tabId: string) => {
    const drag = ownDrag.current;
    ownDrag.current = null;
    document.removeEventListener("dragover", onDocumentDragOver);
    drag?.ghost?.remove();
    if (reorderFrame.current !== null) {
      cancelAnimationFrame(reorderFrame.current);
      ownDrag.current = drag;
      applyReorder();
      ownDrag.current = null;
    }
    clearDragStorage();
    persistCurrentWorkspaceTabs();
    setDraggingId(null);
    if (!drag || drag.tab.id !== tabId || drag.droppedOnStrip || !isDesktopShell()) return;

    const end = event.clientX === 0 && event.clientY === 0 ? lastPointer.current : { x: event.clientX, y: event.clientY };
    const stripRect = strip.current?.getBoundingClientRect();
    void (async () => {
      const hit = await hitTestWorkspaceStrip();
      if (hit) {
        await moveTabToWindow(tabId, hit);
        return;
      }
      if (!end || !stripRect || !isFarOutside(stripRect, end)) return;
      await moveTabToNewWindow(tabId, "cursor");
    })();
  };

  const onStripDragOver = (event: ReactDragEvent<HTMLDivElement>) => {
    if (ownDrag.current) {
      event.preventDefault();
      pendingReorderX.current = event.clientX;
      reorderFrame.current ??= requestAnimationFrame(applyReorder);
      return;
    }
    const payload = parseTabDragPayload(readDragStorage());
    if (!payload || payload.sourceLabel === label) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "move";
    setPlaceholder((current) => {
      const index = positionIndex(tabBoxes(), event.clientX);
      return current?.tab.id === payload.tab.id && current.index === index ? current : { tab: payload.tab, index };
    });
  };

  const onStripDragLeave = (event: ReactDragEvent<HTMLDivElement>) => {
    if (ownDrag.current) return;
    if (event.relatedTarget instanceof Node && strip.current?.contains(event.relatedTarget)) return;
    setPlaceholder(null);
  };

  const onStripDrop = (event: ReactDragEvent<HTMLDivElement>) => {
    event.preventDefault();
    if (ownDrag.current) {
      ownDrag.current.droppedOnStrip = true;
      return;
    }
    let payload: TabDragPayload | null = parseTabDragPayload(event.dataTransfer.getData(TAB_DRAG_MIME));
    if (!payload) {
      const mirrored = parseTabDragPayload(readDragStorage());
      payload = mirrored && mirrored.sourceLabel !== label ? mirrored : null;
    }
    if (!payload || payload.sourceLabel === label) return;
    adoptTab(payload.tab, positionIndex(tabBoxes(), event.clientX));
    setPlaceholder(null);
  };

  const onTabPointerDown = (tabId: string) => {
    void captureWorkspacePreview();
    activateTab(tabId);
  };

  const onTabAuxClick = (event: ReactMouseEvent, tabId: string) => {
    if (event.button !== 1) return;
    event.preventDefault();
    closeTab(tabId);
  };

  const onTabKeyDown = (event: KeyboardEvent, tabId: string) => {
    if (event.key === "Enter" || event.key === " ") {
      event.preventDefault();
      activateTab(tabId);
    }
  };

  const contextMenu = useContextMenuTrigger();
  const tabMenu = (tab: WorkspaceTab) => {
    const items: ContextMenuItem[] = [];
    // A workspace window's only tab would leave an empty window behind.
    if (isDesktopShell() && !(isWorkspaceWindow() && tabs.length === 1)) {
      items.push({ key: "moveToNewWindow", label: t("workspaceTabs.moveToNewWindow"), icon: <AppWindow size={14} /> });
    }
    items.push({ key: "closeTab", label: t("workspaceTabs.closeTab"), icon: <X size={14} /> });
    items.push({ key: "closeOtherTabs", label: t("workspaceTabs.closeOtherTabs") });
    return contextMenu(items, (key) => {
      if (key === "moveToNewWindow") void moveTabToNewWindow(tab.id, "offset");
      else if (key === "closeTab") closeTab(tab.id);
      else if (key === "closeOtherTabs") closeOtherTabs(tab.id);
    });
  };

  const tabElements = tabs.map((tab) => {
    const active = tab.id === activeTabId;
    return (
      <div
        key={tab.id}
        role="tab"
        aria-selected={active}
        tabIndex={active ? 0 : -1}
        draggable
        data-workspace-tab={tab.id}
        data-testid="workspace-tab"
        className={cn(
          "group flex h-7 max-w-48 min-w-0 shrink items-center gap-1.5 rounded-md pr-1 pl-2 text-xs outline-none focus-visible:ring-2 focus-visible:ring-focus",
          active ? "bg-default text-foreground" : "text-muted hover:bg-default/50",
          draggingId === tab.id && "opacity-35",
        )}
        onPointerDown={() => onTabPointerDown(tab.id)}
        onMouseDown={(event) => event.button === 1 && event.preventDefault()}
        onAuxClick={(event) => onTabAuxClick(event, tab.id)}
        onKeyDown={(event) => onTabKeyDown(event, tab.id)}
        onContextMenu={tabMenu(tab)}
        onDragStart={(event) => onTabDragStart(event, tab)}
        onDragEnd={(event) => onTabDragEnd(event, tab.id)}
      >
        <TabBody tab={tab} />
        <button
          type="button"
          data-tab-close=""
          draggable={false}
          aria-label={t("workspaceTabs.closeTab")}
          className={cn(
            "flex size-4 shrink-0 items-center justify-center rounded hover:bg-default-hover",
            active ? "opacity-60 hover:opacity-100" : "opacity-0 group-hover:opacity-100",
          )}
          onClick={(event) => {
            event.stopPropagation();
            closeTab(tab.id);
          }}
        >
          <X size={12} aria-hidden />
        </button>
      </div>
    );
  });

  if (placeholder) {
    tabElements.splice(
      Math.min(placeholder.index, tabElements.length),
      0,
      <div
        key="inbound-placeholder"
        aria-hidden
        data-testid="workspace-tab-placeholder"
        className="pointer-events-none flex h-7 max-w-48 min-w-0 shrink items-center gap-1.5 rounded-md bg-default px-2 text-xs text-foreground opacity-35"
      >
        <TabBody tab={placeholder.tab} />
      </div>,
    );
  }

  return (
    <div className="flex h-full min-w-0 flex-1 items-center">
      <div
        ref={strip}
        role="tablist"
        aria-label={t("aria.workspaceTabs")}
        className="flex min-w-0 items-center gap-1"
        onPointerEnter={() => void captureWorkspacePreview()}
        onDragOver={onStripDragOver}
        onDragLeave={onStripDragLeave}
        onDrop={onStripDrop}
      >
        {tabElements}
      </div>
      <HintTooltip label={t("workspaceTabs.newTab")}>
        <Button
            isIconOnly
            size="sm"
            variant="ghost"
            aria-label={t("workspaceTabs.newTab")}
            data-testid="new-tab-button"
            className="ml-1 size-7 min-w-7 shrink-0"
            onPress={() => openTab("/")}
          >
            <Plus size={14} aria-hidden />
        </Button>
      </HintTooltip>
      <div className="h-full min-w-4 flex-1" {...dragRegion} />
    </div>
  );
}
