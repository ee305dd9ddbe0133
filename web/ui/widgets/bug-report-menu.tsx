import { Dropdown } from "@heroui/react";
import { Bug, EyeOff } from "lucide-react";
import { type ReactNode, useEffect } from "react";
import { useTranslator } from "../../foundation/i18n";
import { type MenuArrival, useArrivingMenu } from "./menu-on-demand";

/** The floating bug-report button's menu around its trigger; loaded when the user first reaches for it. */
export default function BugReportMenu({
  trigger,
  arrival,
  onArrive,
  onReport,
  onHide,
}: {
  trigger: ReactNode;
  arrival: MenuArrival | null;
  onArrive: () => void;
  onReport: () => void;
  onHide: () => void;
}) {
  const t = useTranslator();
  const arriving = useArrivingMenu(arrival, '[data-testid="floating-bug-report-button"]');
  useEffect(onArrive, [onArrive]);
  return (
    <Dropdown defaultOpen={arriving.defaultOpen} onOpenChange={arriving.onOpenChange}>
      {trigger}
      <Dropdown.Popover placement="top end">
        <Dropdown.Menu {...arriving.menuProps} aria-label={t("aria.bugReport")} onAction={(key) => (key === "report" ? onReport() : onHide())}>
          <Dropdown.Item id="report" textValue={t("errors.bugReport")}>
            <Bug size={16} aria-hidden />
            {t("errors.bugReport")}
          </Dropdown.Item>
          <Dropdown.Item id="hide" textValue={t("errors.hideReportButton")}>
            <EyeOff size={16} aria-hidden />
            {t("errors.hideReportButton")}
          </Dropdown.Item>
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}
