import { cn } from "@heroui/react";
import { ChevronsUpDown, Copy, Lock, Server } from "lucide-react";
import type { ReactNode } from "react";
import { type Translator, useTranslator } from "../../foundation/i18n";
import { type ContextMenuItem, useContextMenuTrigger } from "../../ui/widgets/context-menu";
import { showToast } from "../../ui/widgets/toast";
import { useMenuOnDemand, useModuleOnDemand } from "../../ui/widgets/menu-on-demand";
import { Tooltip } from "../../ui/widgets/tooltip";
import {
  type Connection,
  isEmulatorConnection,
  isLiveConnection,
  setConnectionAccessMode,
  useConnections,
  useCurrentConnection,
} from "../connections";
import { checkAllPorts, usePortStatus } from "../emulator-ports";
import { LiveProjectIcon, StatusDot } from "./status";
import { appLog } from "../../foundation/logging";

export function projectContextMenuItems(connection: Connection, t: Translator): ContextMenuItem[] {
  return [
    {
      key: "toggle-readonly",
      label: t("connection.readOnly"),
      icon: <Lock size={14} aria-hidden />,
      checked: connection.accessMode === "readonly",
    },
    { key: "copy-project-id", label: t("connection.copyProjectId"), icon: <Copy size={14} aria-hidden /> },
  ];
}

/** The right-click menu of a connection: read-only on or off, and its project id copied. */
export function useProjectContextMenu() {
  const t = useTranslator();
  const trigger = useContextMenuTrigger();
  return (connection: Connection) =>
    trigger(
      projectContextMenuItems(connection, t),
      (key) => {
        if (key === "toggle-readonly") {
          setConnectionAccessMode(connection.connectionId, connection.accessMode === "readonly" ? "readwrite" : "readonly");
        } else if (key === "copy-project-id") {
          navigator.clipboard.writeText(connection.projectId).then(
            () => showToast({ title: t("common.copied"), color: "success" }),
            (error: unknown) => appLog.error("Failed to copy project ID:", error),
          );
        }
      },
      `sidebar-project:${connection.connectionId}`,
    );
}

const loadProjectSwitcherMenu = () => import("./ProjectSwitcherMenu");

/** The current connection at the foot of the sidebar, and the menu that switches it. */
export function ProjectSwitcher({ isCollapsed }: { isCollapsed: boolean }) {
  const t = useTranslator();
  const current = useCurrentConnection();
  const connections = useConnections();
  const { portsWithStatus } = usePortStatus();
  const openContextMenu = useProjectContextMenu();
  const menu = useMenuOnDemand(loadProjectSwitcherMenu);
  const ProjectSwitcherMenu = useModuleOnDemand(loadProjectSwitcherMenu, menu.wanted);
  if (!current) return null;

  const liveConnections = connections.filter(isLiveConnection);
  const currentPort = isEmulatorConnection(current) ? current.ui.port : null;
  const currentStatus = portsWithStatus.find((p) => p.port === currentPort)?.isUp ?? null;
  const hasChoices = portsWithStatus.length + liveConnections.length > 1;
  const readOnly = current.accessMode === "readonly";
  const label = hasChoices ? t("nav.switchProject") : t("nav.currentProject");
  const marker = isLiveConnection(current) ? <LiveProjectIcon /> : <StatusDot status={currentStatus} />;

  const buttonClass = cn(
    "flex items-center rounded-md outline-none hover:bg-default/50 focus-visible:ring-2 focus-visible:ring-focus",
    isCollapsed ? "relative mx-auto size-9 justify-center" : "h-9 w-full gap-2 px-2 text-left",
  );
  const buttonProps = { "aria-label": label, "data-testid": "project-switcher", "data-connection-id": current.connectionId };
  const content = isCollapsed ? (
    <>
      <Server size={18} aria-hidden />
      <span className="absolute right-1 bottom-1">{isLiveConnection(current) ? <LiveProjectIcon size={8} /> : marker}</span>
      {readOnly && <Lock size={8} aria-hidden className="absolute top-1 left-1 text-muted" />}
    </>
  ) : (
    <>
      {marker}
      <span className="min-w-0 flex-1 truncate text-xs" data-testid="project-switcher-project">
        {current.projectId}
      </span>
      {currentPort !== null && <span className="text-xs text-muted tabular-nums">{currentPort}</span>}
      {readOnly && <Lock size={12} aria-hidden className="text-muted" />}
      {hasChoices && <ChevronsUpDown size={14} aria-hidden className="text-muted" />}
    </>
  );
  // Right-clicking the button opens the current connection's menu.
  const withContextMenu = (node: ReactNode) => (
    <div className={cn(isCollapsed && "flex justify-center")} onContextMenu={openContextMenu(current)}>
      {node}
    </div>
  );

  if (!hasChoices) {
    const button = (
      <button type="button" className={buttonClass} {...buttonProps}>
        {content}
      </button>
    );
    if (!isCollapsed) return withContextMenu(button);
    return withContextMenu(
      <Tooltip>
        <Tooltip.Trigger>{button}</Tooltip.Trigger>
        <Tooltip.Content placement="right">
          <div className="text-xs">{current.projectId}</div>
          <div className="text-xs text-muted">{readOnly ? t("connection.readOnly") : (currentPort ?? "")}</div>
        </Tooltip.Content>
      </Tooltip>,
    );
  }

  // Until the user first reaches for the menu, its trigger is a plain button drawn the same;
  // it also stands in while the menu's module loads.
  const plainTrigger = withContextMenu(
    <button
      type="button"
      className={cn("dropdown__trigger", buttonClass)}
      data-slot="dropdown-trigger"
      {...buttonProps}
      {...menu.plainTriggerProps}
      onPointerEnter={menu.preload}
      onFocus={menu.preload}
      onClick={(event) => {
        // The menu opens as it arrives, which its own open handler does not see.
        if (!menu.wanted) void checkAllPorts();
        menu.open({ byKeyboard: event.detail === 0, focused: document.activeElement === event.currentTarget });
      }}
    >
      {content}
    </button>,
  );
  if (!ProjectSwitcherMenu) return plainTrigger;
  return (
    <ProjectSwitcherMenu
      current={current}
      label={label}
      arrival={menu.arrival}
      onArrive={menu.arrived}
      wrapTrigger={withContextMenu}
      triggerClassName={buttonClass}
      triggerProps={buttonProps}
      triggerContent={content}
    />
  );
}
