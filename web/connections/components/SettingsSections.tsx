import { Button, cn, Spinner } from "@heroui/react";
import { Check, Lock, Radar, X } from "lucide-react";
import { type ReactNode, useEffect, useState } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { type ContextMenuItem, useContextMenuTrigger } from "../../ui/widgets/context-menu";
import { Tooltip } from "../../ui/widgets/tooltip";
import {
  type Connection,
  findEmulatorConnectionByPort,
  getConnections,
  getCurrentConnection,
  isLiveConnection,
  removeConnection,
  setConnectionAccessMode,
  setCurrentConnectionId,
  useConnections,
  useCurrentConnection,
} from "../connections";
import { probeEmulator } from "../emulator-config";
import { checkAllPorts, saveEmulatorFromProbe, switchToEmulatorPort, updatePortStatus, usePortStatus } from "../emulator-ports";
import { useDiscoverLocalEmulators } from "../discovery";
import { PORT_POLL_INTERVAL_MS } from "../port-polling";
import { LiveConnectPicker } from "./LiveConnectPicker";
import { StatusDot } from "./status";

/** The port at the start of the text (digits only), when it is 1 to 65535. */
export function parsePortText(text: string): number | null {
  const digits = /^\d+/.exec(text);
  if (!digits) return null;
  const port = Number.parseInt(digits[0], 10);
  return port >= 1 && port <= 65535 ? port : null;
}

// Removing the current connection makes the first remaining one current.
function removeAndReselect(connectionId: string): void {
  const wasCurrent = getCurrentConnection()?.connectionId === connectionId;
  removeConnection(connectionId);
  if (wasCurrent) setCurrentConnectionId(getConnections()[0]?.connectionId ?? null);
}

function useReadOnlyMenu() {
  const t = useTranslator();
  const trigger = useContextMenuTrigger();
  return (connection: Connection) => {
    const items: ContextMenuItem[] = [
      { key: "toggle-readonly", label: t("connection.readOnly"), icon: <Lock size={14} aria-hidden />, checked: connection.accessMode === "readonly" },
    ];
    return trigger(
      items,
      () => setConnectionAccessMode(connection.connectionId, connection.accessMode === "readonly" ? "readwrite" : "readonly"),
      `settings-connection:${connection.connectionId}`,
    );
  };
}

function Chip({
  children,
  isCurrent,
  tone,
  isDimmed,
  onPress,
  onRemove,
  onContextMenu,
  testId,
}: {
  children: ReactNode;
  isCurrent: boolean;
  tone: "success" | "warning";
  isDimmed?: boolean;
  onPress: () => void;
  onRemove: () => void;
  onContextMenu?: (event: React.MouseEvent) => void;
  testId: string;
}) {
  const t = useTranslator();
  return (
    <div
      data-testid={testId}
      data-current={isCurrent || undefined}
      onContextMenu={onContextMenu}
      className={cn(
        "group relative flex items-center gap-1.5 rounded-full border px-3 py-1 text-xs",
        isCurrent ? (tone === "success" ? "border-success bg-success/10" : "border-warning bg-warning/10") : "border-border",
        isDimmed && "opacity-50",
      )}
    >
      <button type="button" className="flex items-center gap-1.5 outline-none" onClick={onPress}>
        {children}
        {isCurrent && <Check size={12} aria-hidden className={tone === "success" ? "text-success" : "text-warning"} />}
      </button>
      <Tooltip>
        <Tooltip.Trigger aria-label={t("tooltips.remove")}>
          <button type="button" aria-label={t("tooltips.remove")} className="hidden text-muted group-hover:inline-flex" onClick={onRemove}>
            <X size={12} aria-hidden />
          </button>
        </Tooltip.Trigger>
        <Tooltip.Content>{t("tooltips.remove")}</Tooltip.Content>
      </Tooltip>
    </div>
  );
}

/** The settings page's emulator connections: add by Emulator UI port, discover, switch, remove. */
export function EmulatorConnectionsSection() {
  const t = useTranslator();
  const connections = useConnections();
  const current = useCurrentConnection();
  const { portsWithStatus } = usePortStatus();
  const { discoverLocalEmulators } = useDiscoverLocalEmulators();
  const readOnlyMenu = useReadOnlyMenu();
  const [portText, setPortText] = useState("4000");
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const port = parsePortText(portText);
  const alreadyAdded = port !== null && findEmulatorConnectionByPort(connections, port) !== null;
  const canAdd = port !== null && !alreadyAdded && !adding;
  const hasSavedPorts = portsWithStatus.length > 0;

  useEffect(() => {
    if (!hasSavedPorts) return;
    void checkAllPorts();
    const timer = setInterval(() => void checkAllPorts(), PORT_POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [hasSavedPorts]);

  const add = async () => {
    if (port === null || findEmulatorConnectionByPort(getConnections(), port)) return;
    setAdding(true);
    setError(null);
    try {
      const result = await probeEmulator(port);
      updatePortStatus(port, result);
      if (result.up) saveEmulatorFromProbe(result);
      else setError(t("settings.emulatorNotRunningOnPort", { port }));
    } finally {
      setAdding(false);
    }
  };

  return (
    <div className="flex flex-col gap-3" data-testid="settings-emulator-connections">
      <div className="flex flex-wrap items-end gap-2">
        <label className="flex flex-col gap-1 text-xs">
          {t("settings.emulatorUIPort")}
          <input
            id="emulator-port"
            type="number"
            min={1}
            max={65535}
            placeholder="4000"
            value={portText}
            aria-invalid={error !== null || undefined}
            className={cn("w-28 rounded-md border bg-transparent px-2 py-1 text-sm", error ? "border-danger" : "border-border")}
            onChange={(event) => {
              setPortText(event.target.value);
              setError(null);
            }}
            onKeyDown={(event) => {
              if (event.key === "Enter" && canAdd) void add();
            }}
          />
        </label>
        <Button size="sm" isDisabled={!canAdd} isPending={adding} onPress={() => void add()} data-testid="settings-add-emulator">
          {alreadyAdded ? t("settings.emulatorAlreadyAdded") : t("settings.addEmulator")}
        </Button>
        {isDesktopShell() && (
          <Button size="sm" variant="secondary" onPress={() => void discoverLocalEmulators({ toastEmpty: true })}>
            <Radar size={14} aria-hidden />
            {t("settings.discoverLocalEmulators")}
          </Button>
        )}
      </div>
      {error && <p className="text-xs text-danger" data-testid="settings-port-error">{error}</p>}
      <div className="flex flex-wrap gap-2">
        {portsWithStatus.map((entry) => {
          const saved = findEmulatorConnectionByPort(connections, entry.port);
          const isCurrent = saved !== null && saved.connectionId === current?.connectionId;
          return (
            <Chip
              key={entry.port}
              testId={`settings-emulator-chip-${entry.port}`}
              tone="success"
              isCurrent={isCurrent}
              isDimmed={entry.isUp === false}
              onPress={() => {
                if (!isCurrent && entry.isUp) void switchToEmulatorPort(entry.port);
              }}
              onRemove={() => saved && removeAndReselect(saved.connectionId)}
              onContextMenu={saved ? readOnlyMenu(saved) : undefined}
            >
              {entry.isUp === null ? <Spinner size="sm" /> : <StatusDot status={entry.isUp} />}
              <span>{saved?.projectId || entry.projectId || "Unknown"}</span>
              <span className="text-muted">·</span>
              <span className="tabular-nums">{entry.port}</span>
              {saved?.accessMode === "readonly" && <Lock size={12} aria-hidden className="text-muted" />}
            </Chip>
          );
        })}
      </div>
    </div>
  );
}

/** The settings page's live connections: the connect picker, switch, remove. */
export function LiveConnectionsSection() {
  const connections = useConnections();
  const current = useCurrentConnection();
  const readOnlyMenu = useReadOnlyMenu();
  return (
    <div className="flex flex-col gap-3" data-testid="settings-live-connections">
      <LiveConnectPicker />
      <div className="flex flex-wrap gap-2">
        {connections.filter(isLiveConnection).map((connection) => {
          const isCurrent = connection.connectionId === current?.connectionId;
          return (
            <Chip
              key={connection.connectionId}
              testId={`settings-live-chip-${connection.projectId}`}
              tone="warning"
              isCurrent={isCurrent}
              onPress={() => {
                if (!isCurrent) setCurrentConnectionId(connection.connectionId);
              }}
              onRemove={() => removeAndReselect(connection.connectionId)}
              onContextMenu={readOnlyMenu(connection)}
            >
              <span>{connection.projectId}</span>
              {connection.accountEmail && (
                <>
                  <span className="text-muted">·</span>
                  <span className="text-muted">{connection.accountEmail}</span>
                </>
              )}
              {connection.accessMode === "readonly" && <Lock size={12} aria-hidden className="text-muted" />}
            </Chip>
          );
        })}
      </div>
    </div>
  );
}
