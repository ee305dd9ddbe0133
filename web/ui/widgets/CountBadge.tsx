import { Badge, type BadgeRootProps, cn } from "@heroui/react";
import type { ReactNode } from "react";

export interface CountBadgeProps {
  children: ReactNode;
  count: number;
  color?: "danger" | "warning" | "success" | "accent" | "default";
  size?: BadgeRootProps["size"];
  isInvisible?: boolean;
  className?: string;
  badgeClassName?: string;
  maxCount?: number;
}

export function countBadgeText(count: number, maxCount = 99): string {
  return count > maxCount ? `${maxCount}+` : String(count);
}

/** A count bubble at the bottom right of an icon; hidden at 0. */
export function CountBadge({
  children,
  count,
  color = "danger",
  size = "md",
  isInvisible = false,
  className,
  badgeClassName,
  maxCount = 99,
}: CountBadgeProps) {
  const showBubble = !isInvisible && count > 0;
  return (
    <span className={cn("relative inline-flex size-4 items-center justify-center", className)}>
      {children}
      {showBubble && (
        <Badge
          color={color}
          size={size}
          variant="primary"
          aria-hidden
          data-testid="count-badge"
          className={cn("pointer-events-none absolute right-0 bottom-0 translate-x-[35%] translate-y-[35%]", badgeClassName)}
        >
          {countBadgeText(count, maxCount)}
        </Badge>
      )}
    </span>
  );
}
