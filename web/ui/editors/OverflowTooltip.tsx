import { cn } from "@heroui/react";
import { useRef, useState, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { Tooltip } from "../widgets/tooltip";

export function isCutOff(el: { scrollWidth: number; clientWidth: number }): boolean {
  return el.scrollWidth - el.clientWidth > 1;
}

// The tooltip trigger's own class and attributes, so the line reads the same before its tooltip is set up.
const TRIGGER_CLASS = "tooltip__trigger min-w-0";

// Cut off with an ellipsis, clipped rather than hidden: a hidden overflow makes each line a scroll
// container, which the browser keeps a layer of its own for.
const CLIPPED_LINE = "overflow-clip text-ellipsis whitespace-nowrap";

// One line of content; the full text shows in a tooltip only while it is cut off.
// Whether it is cut off is measured when the tooltip is about to open, not when
// the line is drawn: a long table draws many of them, and each measure forces a layout.
// For the same reason the tooltip itself is set up only once the pointer first
// reaches the line: a scroll through a long list then mounts plain lines. It is set up for one
// text: a line that comes to say another (a recycled row) is a plain line again, in the same elements.
export function OverflowTooltip({ text, children, className, truncate = true }: { text: string; children: ReactNode; className?: string; truncate?: boolean }) {
  const ref = useRef<HTMLDivElement | null>(null);
  const [armedFor, setArmedFor] = useState<string | null>(null);
  const armed = armedFor === text;
  const [open, setOpen] = useState(false);
  const openIfCutOff = (next: boolean) => setOpen(next && truncate && ref.current !== null && isCutOff(ref.current));
  const line = (
    <div ref={ref} className={cn("min-w-0", truncate && CLIPPED_LINE, className)}>
      {children}
    </div>
  );
  if (!armed) {
    // Set up at once, within the event: a press that follows must land on the elements it will
    // release on, or the browser sends no click.
    const arm = () =>
      flushSync(() => {
        setArmedFor(text);
        openIfCutOff(true);
      });
    return (
      <div role="button" data-slot="tooltip-trigger" className={TRIGGER_CLASS} onPointerEnter={arm}>
        {line}
      </div>
    );
  }
  // The hover that set the tooltip up began before its trigger listened, so leaving closes it here too.
  return (
    <Tooltip isOpen={open} onOpenChange={openIfCutOff}>
      <Tooltip.Trigger className="min-w-0" onPointerLeave={() => setOpen(false)}>
        {line}
      </Tooltip.Trigger>
      <Tooltip.Content className="max-h-60 max-w-md overflow-y-auto break-all">{text}</Tooltip.Content>
    </Tooltip>
  );
}
