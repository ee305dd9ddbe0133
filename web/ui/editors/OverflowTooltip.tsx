import { cn } from "@heroui/react";
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { Tooltip } from "../widgets/tooltip";

export function isCutOff(el: { scrollWidth: number; clientWidth: number }): boolean {
  return el.scrollWidth - el.clientWidth > 1;
}

// One line of content; the full text shows in a tooltip only while it is cut off.
export function OverflowTooltip({ text, children, className, truncate = true }: { text: string; children: ReactNode; className?: string; truncate?: boolean }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [cut, setCut] = useState(false);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el || !truncate) {
      setCut(false);
      return;
    }
    const measure = () => setCut(isCutOff(el));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [text, truncate]);
  const content = (
    <div ref={ref} className={cn("min-w-0", truncate && "truncate", className)}>
      {children}
    </div>
  );
  // One structure whether cut or not, so the measured element stays the same.
  return (
    <Tooltip isDisabled={!cut}>
      <Tooltip.Trigger className="min-w-0">{content}</Tooltip.Trigger>
      <Tooltip.Content className="max-h-60 max-w-md overflow-y-auto break-all">{text}</Tooltip.Content>
    </Tooltip>
  );
}
