import { cn } from "@heroui/react";
import { Code, Database, FileText, Folder, Layers, type LucideIcon, Settings, Shield } from "lucide-react";
import { type MouseEvent as ReactMouseEvent, useEffect, useLayoutEffect, useRef, useState } from "react";
import { useTranslator } from "../../foundation/i18n";
import { useSetSidebarWidth, useSidebarWidth } from "../../foundation/settings";
import { firestoreDataRoute, parseFirestoreRoute, parseStorageRoute, storageRoute } from "../routes/route-paths";
import { shellSlots } from "../slots";
import { useActiveTabPath, useSidebarCollapsed } from "../tabs/tab-hooks";
import { isModifierClick, openInNewTabMenuItem, openOnMiddleClick, preventMiddleClickDefault } from "../tabs/tab-clicks";
import { useContextMenuTrigger } from "../../ui/widgets/context-menu";
import { navigateActiveTab, openTab, setSidebarCollapsed } from "../tabs/tab-store";
import { sectionForPath } from "../tabs/tab-titles";
import {
  commitSidebarDrag,
  endSidebarAnimation,
  moveSidebarDrag,
  SIDEBAR_COLLAPSED_WIDTH,
  SIDEBAR_MAX_WIDTH,
  SIDEBAR_MIN_WIDTH,
  type SidebarDrag,
  startSidebarDrag,
} from "./sidebar-resize";
import { type SidebarBadge, SidebarNavItem } from "./SidebarNavItem";

export interface SidebarItem {
  id: string;
  icon: LucideIcon;
  label: string;
  route: string;
  isDisabled: boolean;
  badge?: SidebarBadge;
}

const WIDTH_TRANSITION = "width 200ms ease-out";

function useServiceItems(): SidebarItem[] {
  const t = useTranslator();
  const connection = shellSlots.useConnectionState();
  const activePath = useActiveTabPath();
  const selectedDatabaseId = shellSlots.useSelectedDatabaseId();
  const bucket = shellSlots.useStorageEntryBucket(parseStorageRoute(activePath).bucket);
  const counts = shellSlots.useFirestoreBadgeCounts();

  const databaseId = parseFirestoreRoute(activePath).databaseId ?? selectedDatabaseId ?? "(default)";
  const firestoreCount = connection.isLive ? 0 : counts.unseenFailedRequests + counts.pendingIndexes;
  const firestoreBadge: SidebarBadge | undefined = connection.hasFirestore
    ? {
        content: firestoreCount,
        color: counts.unseenFailedRequests > 0 ? "danger" : "warning",
        isInvisible: firestoreCount === 0,
      }
    : undefined;

  return [
    { id: "auth", icon: Shield, label: t("tabs.auth"), route: "/auth", isDisabled: !connection.hasAuthAdmin },
    {
      id: "firestore",
      icon: Database,
      label: t("tabs.firestore"),
      route: firestoreDataRoute(databaseId),
      isDisabled: !connection.hasFirestore,
      badge: firestoreBadge,
    },
    { id: "functions", icon: Code, label: t("tabs.functions"), route: "/functions", isDisabled: !connection.hasFunctions },
    {
      id: "queues",
      icon: Layers,
      label: t("tabs.queues"),
      route: "/queues",
      isDisabled: !connection.hasPubSubEmulator && !connection.hasTasksEmulator,
    },
    { id: "storage", icon: Folder, label: t("tabs.storage"), route: storageRoute(bucket), isDisabled: !connection.hasStorage },
    { id: "logs", icon: FileText, label: t("tabs.logs"), route: "/logs", isDisabled: !connection.hasLoggingEmulator },
  ];
}

function NavList({
  items,
  selectedId,
  isCompact,
  disabledTooltip,
  ariaLabel,
  className,
}: {
  items: SidebarItem[];
  selectedId: string | null;
  isCompact: boolean;
  disabledTooltip: string;
  ariaLabel?: string;
  className?: string;
}) {
  const t = useTranslator();
  const contextMenu = useContextMenuTrigger();
  const onClick = (item: SidebarItem, event: ReactMouseEvent) => {
    if (item.isDisabled) return;
    if (isModifierClick(event)) {
      event.stopPropagation();
      openTab(item.route);
      return;
    }
    // Choosing the section already shown keeps the tab where it is.
    if (item.id !== selectedId) navigateActiveTab(item.route);
  };
  return (
    <div role="tablist" aria-orientation="vertical" aria-label={ariaLabel} className={cn("flex flex-col gap-0.5", className)}>
      {items.map((item) => {
        const selected = item.id === selectedId;
        return (
          <button
            key={item.id}
            type="button"
            role="tab"
            aria-selected={selected}
            aria-disabled={item.isDisabled || undefined}
            data-tarnel-nav-item={item.id}
            data-testid={`nav-${item.id}`}
            className={cn(
              "relative h-9 w-full rounded-md text-left text-sm outline-none focus-visible:ring-2 focus-visible:ring-focus",
              selected ? "bg-default text-foreground" : "text-muted hover:bg-default/50",
              item.isDisabled && "cursor-default opacity-50 hover:bg-transparent",
              isCompact && "text-center",
            )}
            onClick={(event) => onClick(item, event)}
            onAuxClick={(event) => {
              if (!item.isDisabled) openOnMiddleClick(event, item.route);
            }}
            onContextMenu={item.isDisabled ? undefined : contextMenu([openInNewTabMenuItem(t)], () => openTab(item.route))}
          >
            <SidebarNavItem
              icon={item.icon}
              label={item.label}
              isDisabled={item.isDisabled}
              isCompact={isCompact}
              disabledTooltip={disabledTooltip}
              badge={item.badge}
            />
          </button>
        );
      })}
    </div>
  );
}

/** The left column: service entries, project switcher and Settings; resizable and collapsible. */
export function Sidebar() {
  const t = useTranslator();
  const connection = shellSlots.useConnectionState();
  const activePath = useActiveTabPath();
  const collapsed = useSidebarCollapsed();
  const storedWidth = useSidebarWidth();
  const setStoredWidth = useSetSidebarWidth();
  const items = useServiceItems();
  const ProjectSwitcher = shellSlots.projectSwitcher;

  const element = useRef<HTMLElement>(null);
  const drag = useRef<SidebarDrag | null>(null);
  const [dragging, setDragging] = useState(false);
  const displayedWidth = collapsed ? SIDEBAR_COLLAPSED_WIDTH : storedWidth;
  const [measuredWidth, setMeasuredWidth] = useState(displayedWidth);
  const isCompact = measuredWidth < SIDEBAR_MIN_WIDTH;

  useLayoutEffect(() => {
    const node = element.current;
    if (!node) return;
    setMeasuredWidth(node.getBoundingClientRect().width || displayedWidth);
    const observer = new ResizeObserver(([entry]) => setMeasuredWidth(entry.contentRect.width));
    observer.observe(node);
    return () => observer.disconnect();
  }, [displayedWidth]);

  const section = sectionForPath(activePath);
  const selectedServiceId = section && section !== "settings" ? section : null;
  const disabledTooltip = connection.isLive ? t("errors.notAvailableForLive") : t("errors.notConnectedToProject");

  const beginDrag = (event: ReactMouseEvent) => {
    if (event.button !== 0 || !element.current) return;
    event.preventDefault();
    const node = element.current;
    drag.current = startSidebarDrag(event.clientX, node.getBoundingClientRect().width || displayedWidth);
    setDragging(true);
  };

  useEffect(() => {
    if (!dragging) return;
    const node = element.current;
    const body = document.body.style;
    const previous = { cursor: body.cursor, userSelect: body.userSelect };
    body.cursor = "col-resize";
    body.userSelect = "none";
    if (node) node.style.transition = "none";
    const restore = () => {
      body.cursor = previous.cursor;
      body.userSelect = previous.userSelect;
      if (node) node.style.transition = WIDTH_TRANSITION;
    };
    const onMove = (event: MouseEvent) => {
      if (!drag.current || !node) return;
      const { drag: next, step } = moveSidebarDrag(drag.current, event.clientX);
      drag.current = next;
      if (step.kind === "show") {
        node.style.transition = "none";
        node.style.width = `${step.width}px`;
        setMeasuredWidth(step.width);
      } else if (step.kind === "animateCollapse") {
        requestAnimationFrame(() => {
          node.style.transition = WIDTH_TRANSITION;
          node.style.width = `${SIDEBAR_COLLAPSED_WIDTH}px`;
        });
      }
    };
    const onTransitionEnd = () => {
      if (drag.current) drag.current = endSidebarAnimation(drag.current);
    };
    const onUp = () => {
      const current = drag.current;
      drag.current = null;
      restore();
      setDragging(false);
      if (!current || !node) return;
      const commit = commitSidebarDrag(current);
      // React leaves the style alone when the committed width equals the last one, so set it here.
      node.style.width = `${commit.collapsed ? SIDEBAR_COLLAPSED_WIDTH : commit.width}px`;
      if (commit.collapsed) {
        setSidebarCollapsed(true);
      } else {
        setSidebarCollapsed(false);
        setStoredWidth(commit.width);
      }
    };
    document.addEventListener("mousemove", onMove);
    document.addEventListener("mouseup", onUp);
    node?.addEventListener("transitionend", onTransitionEnd);
    return () => {
      document.removeEventListener("mousemove", onMove);
      document.removeEventListener("mouseup", onUp);
      node?.removeEventListener("transitionend", onTransitionEnd);
      // Unmounted mid-drag: give the page back its cursor and commit nothing.
      if (drag.current) {
        drag.current = null;
        restore();
      }
    };
  }, [dragging, setStoredWidth]);

  const settingsItem: SidebarItem = {
    id: "settings",
    icon: Settings,
    label: t("settings.title"),
    route: "/settings",
    isDisabled: false,
  };

  return (
    <nav
      ref={element}
      data-tarnel-nav="true"
      data-testid="sidebar"
      className={cn(
        "relative z-40 flex shrink-0 flex-col border-r border-border select-none",
        isCompact ? "overflow-visible" : "overflow-hidden",
      )}
      style={{ width: displayedWidth, transition: WIDTH_TRANSITION }}
      onMouseDown={preventMiddleClickDefault}
    >
      <NavList
        items={items}
        selectedId={selectedServiceId}
        isCompact={isCompact}
        disabledTooltip={disabledTooltip}
        ariaLabel={t("aria.sections")}
        className={cn("min-h-0 flex-1 py-2", isCompact ? "px-1" : "px-2", !isCompact && "overflow-y-auto")}
      />
      <div className={cn("flex flex-col gap-1 border-t border-border py-2", isCompact ? "px-1" : "px-2")}>
        {ProjectSwitcher && <ProjectSwitcher isCompact={isCompact} />}
        <NavList
          items={[settingsItem]}
          selectedId={section === "settings" ? "settings" : null}
          isCompact={isCompact}
          disabledTooltip={disabledTooltip}
        />
      </div>
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label={t("nav.resizeSidebar")}
        data-testid="sidebar-resize-handle"
        className={cn(
          "absolute top-0 -right-0.5 z-10 h-full w-1 cursor-col-resize hover:bg-accent/50",
          dragging && "bg-accent/50",
        )}
        onMouseDown={beginDrag}
        onDoubleClick={() => {
          setSidebarCollapsed(false);
          setStoredWidth(SIDEBAR_MAX_WIDTH);
        }}
      />
    </nav>
  );
}
