import { Button } from "@heroui/react";
import { PanelLeftClose, PanelLeftOpen } from "lucide-react";
import { useTranslator } from "../../foundation/i18n";
import { useSetSidebarCollapsed, useSidebarCollapsed } from "../tabs/tab-hooks";
import { HintTooltip } from "./tooltip";

export function SidebarCollapseToggle() {
  const t = useTranslator();
  const collapsed = useSidebarCollapsed();
  const setCollapsed = useSetSidebarCollapsed();
  const label = collapsed ? t("nav.expandSidebar") : t("nav.collapseSidebar");
  return (
    <HintTooltip label={label}>
      <Button isIconOnly variant="ghost" size="sm" aria-label={label} data-testid="sidebar-collapse-toggle" onPress={() => setCollapsed(!collapsed)}>
        {collapsed ? <PanelLeftOpen size={16} /> : <PanelLeftClose size={16} />}
      </Button>
    </HintTooltip>
  );
}
