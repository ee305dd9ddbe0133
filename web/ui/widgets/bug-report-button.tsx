import { Button } from "@heroui/react";
import { Bug } from "lucide-react";
import { createContext, useContext, useState, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { useMenuOnDemand, useModuleOnDemand } from "./menu-on-demand";
import { HintTooltip } from "./tooltip";

const loadBugReportMenu = () => import("./bug-report-menu");

// What the floating button needs of the bug report: the report's own module
// provides it around the layout, together with its dialog.
export interface BugReportBinding {
  isCapturing: boolean;
  openBugReportModal: () => void;
  dialog: ReactNode;
}

const BugReportContext = createContext<BugReportBinding>({ isCapturing: false, openBugReportModal: () => {}, dialog: null });

export function BugReportProvider({ value, children }: { value: BugReportBinding; children: ReactNode }) {
  return <BugReportContext value={value}>{children}</BugReportContext>;
}

export function FloatingBugReportButton() {
  const t = useTranslator();
  const report = useContext(BugReportContext);
  // Hidden until the page reloads; deliberately not a setting.
  const [hidden, setHidden] = useState(false);
  const menu = useMenuOnDemand(loadBugReportMenu);
  const BugReportMenu = useModuleOnDemand(loadBugReportMenu, menu.wanted);
  // The plain trigger also stands in while the menu's module loads.
  const trigger = (plain: boolean) => (
    <HintTooltip label={t("aria.bugReport")}>
      <Button
        isIconOnly
        variant="danger-soft"
        className="shadow-md"
        aria-label={t("aria.bugReport")}
        isPending={report.isCapturing}
        isDisabled={report.isCapturing}
        data-testid="floating-bug-report-button"
        {...(plain && {
          ...menu.plainTriggerProps,
          onHoverStart: menu.preload,
          onFocus: menu.preload,
          onPress: (press) =>
            menu.open({ byKeyboard: press.pointerType === "keyboard", focused: document.activeElement === press.target }),
        })}
      >
        <Bug size={20} />
      </Button>
    </HintTooltip>
  );
  return (
    <>
      {!hidden && (
        <div className="fixed right-4 bottom-4 z-50">
          {BugReportMenu ? (
            <BugReportMenu
              trigger={trigger(false)}
              arrival={menu.arrival}
              onArrive={menu.arrived}
              onReport={report.openBugReportModal}
              onHide={() => setHidden(true)}
            />
          ) : (
            trigger(true)
          )}
        </div>
      )}
      {report.dialog}
    </>
  );
}
