import type { BugReportBinding } from "../../ui/widgets/bug-report-button";
import { BugReportDialog } from "./BugReportDialog";
import { useBugReport } from "./useBugReport";

/** One form with its own picture, for each place that opens the bug report. */
export function useBugReportForm(): BugReportBinding {
  const report = useBugReport();
  return {
    isCapturing: report.isCapturing,
    openBugReportModal: () => void report.openBugReportModal(),
    dialog: (
      <BugReportDialog
        isOpen={report.isModalOpen}
        onClose={report.closeBugReportModal}
        screenshotUrl={report.screenshotUrl}
        screenshotBlob={report.screenshotBlob}
        onReplaceScreenshot={report.replaceScreenshot}
      />
    ),
  };
}
