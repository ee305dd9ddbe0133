import { Badge, cn } from "@heroui/react";
import type { LucideIcon } from "lucide-react";
import { CountBadge, countBadgeText } from "../../ui/widgets/CountBadge";
import { Tooltip } from "../../ui/widgets/tooltip";

export interface SidebarBadge {
  content: number;
  color: "danger" | "warning";
  isInvisible: boolean;
}

export interface SidebarNavItemProps {
  icon: LucideIcon;
  label: string;
  isDisabled: boolean;
  isCompact: boolean;
  disabledTooltip: string;
  badge?: SidebarBadge;
}

function ItemBody({ icon: Icon, label, isCompact, badge }: SidebarNavItemProps) {
  if (isCompact) {
    const icon = <Icon size={16} aria-hidden />;
    return (
      <span className="flex h-full w-full items-center justify-center">
        {badge ? (
          <CountBadge count={badge.content} color={badge.color} size="sm" isInvisible={badge.isInvisible}>
            {icon}
          </CountBadge>
        ) : (
          icon
        )}
        <span className="sr-only">{label}</span>
      </span>
    );
  }
  const showBadge = badge && !badge.isInvisible && badge.content > 0;
  return (
    <span className="flex h-full w-full min-w-0 items-center gap-2 pr-3 pl-4">
      <Icon size={16} aria-hidden className="shrink-0" />
      <span className={cn(badge && "truncate")}>{label}</span>
      {showBadge && (
        <Badge color={badge.color} size="sm" className="ml-auto" data-testid="nav-badge">
          {countBadgeText(badge.content)}
        </Badge>
      )}
    </span>
  );
}

/** The content of one sidebar entry, with its tooltip. */
export function SidebarNavItem(props: SidebarNavItemProps) {
  const body = <ItemBody {...props} />;
  // A disabled entry says why; a compact one names itself.
  const tooltip = props.isDisabled ? props.disabledTooltip : props.isCompact ? props.label : null;
  if (tooltip === null) return body;
  return (
    <Tooltip.Root>
      <Tooltip.Trigger className="h-full w-full">{body}</Tooltip.Trigger>
      <Tooltip.Content placement="right">{tooltip}</Tooltip.Content>
    </Tooltip.Root>
  );
}
