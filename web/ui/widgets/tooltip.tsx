import { Tooltip as LibraryTooltip } from "@heroui/react";
import type { ComponentProps, ReactNode } from "react";

function TooltipRoot(props: ComponentProps<typeof LibraryTooltip>) {
  return <LibraryTooltip delay={0} closeDelay={0} {...props} />;
}

// The shell's tooltip: it opens and closes without delay.
export const Tooltip = Object.assign(TooltipRoot, {
  Root: TooltipRoot,
  Trigger: LibraryTooltip.Trigger,
  Content: LibraryTooltip.Content,
});

// A trigger (usually a button) with a one-line text tooltip.
export function HintTooltip({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <Tooltip>
      {children}
      <Tooltip.Content>{label}</Tooltip.Content>
    </Tooltip>
  );
}
