import { Button } from "@heroui/react";
import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { useTranslator } from "../../foundation/i18n";
import { useSetSidebarCollapsed, useSidebarCollapsed } from "../tabs/tab-hooks";
import { HintTooltip } from "../../ui/widgets/tooltip";

/** The header button that collapses or expands this window's sidebar. */
export function SidebarCollapseToggle() {
  const t = useTranslator();
  const collapsed = useSidebarCollapsed();
  const setCollapsed = useSetSidebarCollapsed();
  const label = collapsed ? t("nav.expandSidebar") : t("nav.collapseSidebar");
  const Icon = collapsed ? PanelLeftOpen : PanelLeftClose;
  return (
    <HintTooltip label={label}>
      <Button isIconOnly size="sm" variant="ghost" aria-label={label} data-testid="sidebar-collapse-toggle" onPress={() => setCollapsed(!collapsed)}>
        <Icon size={16} aria-hidden />
      </Button>
    </HintTooltip>
  );
}
