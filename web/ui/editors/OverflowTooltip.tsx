import { cn } from "@heroui/react";
import { useRef, useState, type ReactNode } from "react";
import { Tooltip } from "../widgets/tooltip";

export function isCutOff(el: { scrollWidth: number; clientWidth: number }): boolean {
  return el.scrollWidth - el.clientWidth > 1;
}

// One line of content; the full text shows in a tooltip only while it is cut off.
// Whether it is cut off is measured when the tooltip is about to open, not when
// the line is drawn: a long table draws many of them, and each measure forces a layout.
export function OverflowTooltip({ text, children, className, truncate = true }: { text: string; children: ReactNode; className?: string; truncate?: boolean }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [open, setOpen] = useState(false);
  const onOpenChange = (next: boolean) => setOpen(next && truncate && ref.current !== null && isCutOff(ref.current));
  return (
    <Tooltip isOpen={open} onOpenChange={onOpenChange}>
      <Tooltip.Trigger className="min-w-0">
        <div ref={ref} className={cn("min-w-0", truncate && "truncate", className)}>
          {children}
        </div>
      </Tooltip.Trigger>
      <Tooltip.Content className="max-h-60 max-w-md overflow-y-auto break-all">{text}</Tooltip.Content>
    </Tooltip>
  );
}
