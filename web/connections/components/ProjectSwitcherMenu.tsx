import { cn, Dropdown } from "@heroui/react";
import { type MouseEvent as ReactMouseEvent, type ReactNode, useEffect } from "react";
import { useTranslator } from "../../foundation/i18n";
import { type MenuArrival, useArrivingMenu } from "../../ui/widgets/menu-on-demand";
import { type Connection, findEmulatorConnectionByPort, isLiveConnection, setCurrentConnectionId, useConnections } from "../connections";
import { checkAllPorts, switchToEmulatorPort, usePortStatus } from "../emulator-ports";
import { useProjectContextMenu } from "./ProjectSwitcher";
import { EmulatorProjectItem, LiveProjectItem } from "./status";

const SECTION_HEADER = "text-[0.65rem] font-semibold tracking-wide text-muted uppercase";

/** The project switcher's menu around its trigger; loaded when the user first reaches for it. */
export default function ProjectSwitcherMenu({
  current,
  label,
  arrival,
  onArrive,
  wrapTrigger,
  triggerClassName,
  triggerProps,
  triggerContent,
}: {
  current: Connection;
  label: string;
  arrival: MenuArrival | null;
  onArrive: () => void;
  wrapTrigger: (trigger: ReactNode) => ReactNode;
  triggerClassName: string | undefined;
  triggerProps: Record<string, unknown>;
  triggerContent: ReactNode;
}) {
  const t = useTranslator();
  const connections = useConnections();
  const { portsWithStatus } = usePortStatus();
  const openContextMenu = useProjectContextMenu();
  const arriving = useArrivingMenu(arrival, '[data-testid="project-switcher"]', (open) => {
    if (open) void checkAllPorts();
  });
  useEffect(onArrive, [onArrive]);
  const liveConnections = connections.filter(isLiveConnection);
  const currentPort = isLiveConnection(current) ? null : current.ui.port;
  const disabledKeys = portsWithStatus.filter((p) => p.port !== currentPort && p.isUp === false).map((p) => `port:${p.port}`);
  return (
    <Dropdown defaultOpen={arriving.defaultOpen} onOpenChange={arriving.onOpenChange}>
      {wrapTrigger(
        <Dropdown.Trigger className={triggerClassName} {...triggerProps}>
          {triggerContent}
        </Dropdown.Trigger>,
      )}
      <Dropdown.Popover placement="top" className="min-w-[12rem]">
        <Dropdown.Menu
          {...arriving.menuProps}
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
