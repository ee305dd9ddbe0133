import { Button, Dropdown } from "@heroui/react";
import { Bug, EyeOff } from "lucide-react";
import { createContext, useContext, useState, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { HintTooltip } from "./tooltip";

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
  return (
    <>
      {!hidden && (
        <div className="fixed right-4 bottom-4 z-50">
          <Dropdown>
            <HintTooltip label={t("aria.bugReport")}>
              <Button
                isIconOnly
                variant="danger-soft"
                className="shadow-md"
                aria-label={t("aria.bugReport")}
                isPending={report.isCapturing}
                isDisabled={report.isCapturing}
                data-testid="floating-bug-report-button"
              >
                <Bug size={20} />
              </Button>
            </HintTooltip>
            <Dropdown.Popover placement="top end">
              <Dropdown.Menu
                aria-label={t("aria.bugReport")}
                onAction={(key) => (key === "report" ? report.openBugReportModal() : setHidden(true))}
              >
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
        </div>
      )}
      {report.dialog}
    </>
  );
}
