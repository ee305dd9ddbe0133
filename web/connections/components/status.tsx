import { cn } from "@heroui/react";
import { Cloud, Lock } from "lucide-react";
import type { ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { Tooltip } from "../../ui/widgets/tooltip";

export function StatusDot({ status, className }: { status?: boolean | null; className?: string }) {
  const state = status === true ? "up" : status === false ? "down" : "unknown";
  return (
    <span
      data-testid="status-dot"
      data-status={state}
      aria-hidden
      className={cn(
        "inline-block size-2 shrink-0 rounded-full",
        state === "up" && "bg-success",
        state === "down" && "bg-danger",
        state === "unknown" && "animate-pulse bg-default-foreground/40",
        className,
      )}
    />
  );
}

export function ReadOnlyLockIcon({ size = 12 }: { size?: number }) {
  const t = useTranslator();
  const label = t("connection.accessModeReadOnly");
  return (
    <Tooltip>
      <Tooltip.Trigger aria-label={label}>
        <span data-testid="read-only-lock" className="inline-flex text-muted">
          <Lock size={size} aria-hidden />
          <span className="sr-only">{label}</span>
        </span>
      </Tooltip.Trigger>
      <Tooltip.Content>{label}</Tooltip.Content>
    </Tooltip>
  );
}

export function LiveProjectIcon({ size = 12, className }: { size?: number; className?: string }) {
  return <Cloud size={size} aria-hidden data-testid="live-icon" className={cn("shrink-0 text-warning", className)} />;
}

function ProjectItem({ leading, projectId, trailing }: { leading: ReactNode; projectId: string; trailing?: ReactNode }) {
  return (
    <span className="flex min-w-0 flex-1 items-center gap-2">
      {leading}
      <span className="min-w-0 flex-1 truncate text-xs">{projectId}</span>
      {trailing && <span className="flex shrink-0 items-center gap-1">{trailing}</span>}
    </span>
  );
}

export function EmulatorProjectItem({
  projectId,
  port,
  status,
  showPort = true,
  showReadOnlyLock = false,
}: {
  projectId: string;
  port: number;
  status?: boolean | null;
  showPort?: boolean;
  showReadOnlyLock?: boolean;
}) {
  const trailing =
    showReadOnlyLock || showPort ? (
      <>
        {showReadOnlyLock && <ReadOnlyLockIcon />}
        {showPort && <span className="text-xs text-muted tabular-nums">{port}</span>}
      </>
    ) : undefined;
  return <ProjectItem leading={<StatusDot status={status} />} projectId={projectId} trailing={trailing} />;
}

export function LiveProjectItem({ projectId, showReadOnlyLock }: { projectId: string; showReadOnlyLock?: boolean }) {
  return (
    <ProjectItem
      leading={<LiveProjectIcon />}
      projectId={projectId}
      trailing={showReadOnlyLock ? <ReadOnlyLockIcon /> : undefined}
    />
  );
}
