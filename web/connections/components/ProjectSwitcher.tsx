import { cn, Dropdown } from "@heroui/react";
import { ChevronsUpDown, Copy, Lock, Server } from "lucide-react";
import type { MouseEvent as ReactMouseEvent, ReactNode } from "react";
import { type Translator, useTranslator } from "../../foundation/i18n";
import { type ContextMenuItem, useContextMenuTrigger } from "../../ui/widgets/context-menu";
import { showToast } from "../../ui/widgets/toast";
import { Tooltip } from "../../ui/widgets/tooltip";
import {
  type Connection,
  findEmulatorConnectionByPort,
  isEmulatorConnection,
  isLiveConnection,
  setConnectionAccessMode,
  setCurrentConnectionId,
  useConnections,
  useCurrentConnection,
} from "../connections";
import { checkAllPorts, switchToEmulatorPort, usePortStatus } from "../emulator-ports";
import { EmulatorProjectItem, LiveProjectIcon, LiveProjectItem, StatusDot } from "./status";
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

function useProjectContextMenu() {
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

const SECTION_HEADER = "text-[0.65rem] font-semibold tracking-wide text-muted uppercase";

/** The current connection at the foot of the sidebar, and the menu that switches it. */
export function ProjectSwitcher({ isCollapsed }: { isCollapsed: boolean }) {
  const t = useTranslator();
  const current = useCurrentConnection();
  const connections = useConnections();
  const { portsWithStatus } = usePortStatus();
  const openContextMenu = useProjectContextMenu();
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

  const disabledKeys = portsWithStatus.filter((p) => p.port !== currentPort && p.isUp === false).map((p) => `port:${p.port}`);
  return (
    <Dropdown
      onOpenChange={(open) => {
        if (open) void checkAllPorts();
      }}
    >
      {withContextMenu(
        <Dropdown.Trigger className={buttonClass} {...buttonProps}>
          {content}
        </Dropdown.Trigger>,
      )}
      <Dropdown.Popover placement="top" className="min-w-[12rem]">
        <Dropdown.Menu
          aria-label={label}
          disabledKeys={["header-emulator", "header-live", ...disabledKeys]}
          onAction={(key) => {
            const id = String(key);
            if (id.startsWith("port:")) void switchToEmulatorPort(Number(id.slice(5)));
            else if (id.startsWith("live:") && id !== current.connectionId) setCurrentConnectionId(id);
          }}
        >
          {portsWithStatus.length > 0 ? (
            <Dropdown.Item id="header-emulator" textValue={t("nav.emulatorProjects")} className={SECTION_HEADER}>
              {t("nav.emulatorProjects")}
            </Dropdown.Item>
          ) : null}
          {portsWithStatus.map((entry) => {
            const saved = findEmulatorConnectionByPort(connections, entry.port);
            const itemLabel = saved?.projectId || entry.projectId || "Unknown";
            return (
              <Dropdown.Item
                key={entry.port}
                id={`port:${entry.port}`}
                textValue={`${itemLabel} ${entry.port}`}
                data-testid={`project-switcher-port-${entry.port}`}
                className={cn(entry.port === currentPort && "bg-default")}
                onContextMenu={saved ? (event: ReactMouseEvent) => openContextMenu(saved)(event) : undefined}
              >
                <EmulatorProjectItem
                  projectId={itemLabel}
                  port={entry.port}
                  status={entry.isUp}
                  showReadOnlyLock={saved?.accessMode === "readonly"}
                />
              </Dropdown.Item>
            );
          })}
          {liveConnections.length > 0 ? (
            <Dropdown.Item id="header-live" textValue={t("nav.liveProjects")} className={SECTION_HEADER}>
              {t("nav.liveProjects")}
            </Dropdown.Item>
          ) : null}
          {liveConnections.map((connection) => (
            <Dropdown.Item
              key={connection.connectionId}
              id={connection.connectionId}
              textValue={connection.projectId}
              data-testid={`project-switcher-live-${connection.projectId}`}
              className={cn(connection.connectionId === current.connectionId && "bg-default")}
              onContextMenu={(event: ReactMouseEvent) => openContextMenu(connection)(event)}
            >
              <LiveProjectItem projectId={connection.projectId} showReadOnlyLock={connection.accessMode === "readonly"} />
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}
