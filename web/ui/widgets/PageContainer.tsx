import type { DragEventHandler, ReactNode } from "react";
import { cn } from "@heroui/react";

export interface PageContainerProps {
  children?: ReactNode;
  className?: string;
  onDragOver?: DragEventHandler<HTMLDivElement>;
  onDragLeave?: DragEventHandler<HTMLDivElement>;
  onDrop?: DragEventHandler<HTMLDivElement>;
  "data-testid"?: string;
}

/** The full-size frame every page draws in. */
export function PageContainer({ children, className, onDragOver, onDragLeave, onDrop, ...rest }: PageContainerProps) {
  return (
    <div
      className={cn("flex h-full w-full flex-col", className)}
      onDragOver={onDragOver}
      onDragLeave={onDragLeave}
      onDrop={onDrop}
      data-testid={rest["data-testid"]}
    >
      <div className="flex min-h-0 w-full flex-1 flex-col">{children}</div>
    </div>
  );
}
