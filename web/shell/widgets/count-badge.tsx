import { cn } from "@heroui/react";
import type { ReactNode } from "react";

export type BadgeColor = "danger" | "warning" | "success" | "accent";

const COLOR_CLASS: Record<BadgeColor, string> = {
  danger: "bg-danger text-danger-foreground",
  warning: "bg-warning text-warning-foreground",
  success: "bg-success text-success-foreground",
  accent: "bg-accent text-accent-foreground",
};

export function countBadgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 99 ? "99+" : String(count);
}

// An icon with a small count at its top right; no count at 0.
export function CountBadge({ count, color = "danger", size = "md", children }: { count: number; color?: BadgeColor; size?: "sm" | "md"; children: ReactNode }) {
  const text = countBadgeText(count);
  return (
    <span className="relative inline-flex">
      {children}
      {text !== null && (
        <span
          data-testid="count-badge"
          className={cn(
            "absolute -top-1.5 -right-2 rounded-full px-1 font-medium leading-none",
            size === "sm" ? "text-[10px] py-0.5" : "text-xs py-0.5",
            COLOR_CLASS[color],
          )}
        >
          {text}
        </span>
      )}
    </span>
  );
}
