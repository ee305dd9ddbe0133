import { Button } from "@heroui/react";
import { useTranslator } from "../../foundation/i18n";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { useBugReportForm } from "./BugReportForm";

export interface ErrorFallbackProps {
  error: Error;
  componentStack: string | null;
  onTryAgain: () => void;
}

/**
 * What a crashed part of the interface shows instead. The error itself is not
 * shown; a report from here carries it only in the log excerpt.
 */
export function ErrorFallback({ onTryAgain }: ErrorFallbackProps) {
  const t = useTranslator();
  const report = useBugReportForm();
  return (
    <PageContainer className="bg-surface">
      <div role="alert" className="flex h-full flex-col items-center justify-center gap-3 p-6 text-center" data-testid="error-fallback">
        <h2 className="text-lg font-semibold">{t("errors.unexpectedCrashTitle")}</h2>
        <p className="max-w-md text-sm text-muted">{t("errors.unexpectedCrashMessage")}</p>
        <div className="flex gap-2">
          <Button size="sm" variant="primary" onPress={onTryAgain} data-testid="error-try-again">
            {t("errors.tryAgain")}
          </Button>
          <Button size="sm" variant="primary" onPress={() => window.location.reload()}>
            {t("errors.reloadApp")}
          </Button>
          <Button size="sm" variant="secondary" isPending={report.isCapturing} onPress={report.openBugReportModal} data-testid="error-report-issue">
            {t("errors.reportIssue")}
          </Button>
        </div>
      </div>
      {report.dialog}
    </PageContainer>
  );
}
