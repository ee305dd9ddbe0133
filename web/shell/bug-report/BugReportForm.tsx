import { lazy, Suspense, useState } from "react";
import type { BugReportBinding } from "../../ui/widgets/bug-report-button";
import { useBugReport } from "./useBugReport";

// The dialog loads when a form first opens, and stays for its closing and later openings.
const BugReportDialog = lazy(async () => ({ default: (await import("./BugReportDialog")).BugReportDialog }));

/** One form with its own picture, for each place that opens the bug report. */
export function useBugReportForm(): BugReportBinding {
  const report = useBugReport();
  const [opened, setOpened] = useState(false);
  if (report.isModalOpen && !opened) setOpened(true);
  return {
    isCapturing: report.isCapturing,
    openBugReportModal: () => void report.openBugReportModal(),
    dialog: opened ? (
      <Suspense fallback={null}>
        <BugReportDialog
          isOpen={report.isModalOpen}
          onClose={report.closeBugReportModal}
          screenshotUrl={report.screenshotUrl}
          screenshotBlob={report.screenshotBlob}
          onReplaceScreenshot={report.replaceScreenshot}
        />
      </Suspense>
    ) : null,
  };
}
