import { Tooltip as HeroTooltip, type TooltipRootProps } from "@heroui/react";

// Every tooltip of the application opens and closes without delay.
function TooltipRoot({ delay = 0, closeDelay = 0, ...props }: TooltipRootProps) {
  return <HeroTooltip.Root delay={delay} closeDelay={closeDelay} {...props} />;
}

export const Tooltip = {
  Root: TooltipRoot,
  Trigger: HeroTooltip.Trigger,
  Content: HeroTooltip.Content,
  Arrow: HeroTooltip.Arrow,
};
