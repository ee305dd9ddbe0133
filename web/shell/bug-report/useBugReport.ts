import { useCallback, useEffect, useRef, useState } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { appLog } from "../../foundation/logging";

// The picture is released only after the closing animation.
const RELEASE_AFTER_CLOSE_MS = 300;

export function useBugReport() {
  const [isModalOpen, setModalOpen] = useState(false);
  const [isCapturing, setCapturing] = useState(false);
  const [screenshotUrl, setScreenshotUrl] = useState<string | null>(null);
  const [screenshotBlob, setScreenshotBlob] = useState<Blob | null>(null);
  const urlRef = useRef<string | null>(null);

  const keep = useCallback((blob: Blob | null) => {
    if (urlRef.current) URL.revokeObjectURL(urlRef.current);
    urlRef.current = blob ? URL.createObjectURL(blob) : null;
    setScreenshotUrl(urlRef.current);
    setScreenshotBlob(blob);
  }, []);

  useEffect(() => () => void (urlRef.current && URL.revokeObjectURL(urlRef.current)), []);

  const openBugReportModal = useCallback(async () => {
    if (isDesktopShell()) {
      setCapturing(true);
      try {
        // Taken before the form shows, so the form is not in the picture; the
        // report's module loads with the first report.
        const { captureAppWindowScreenshot } = await import("./report");
        keep(await captureAppWindowScreenshot());
      } catch (error) {
        appLog.error("Failed to capture screenshot:", error);
      } finally {
        setCapturing(false);
      }
    }
    setModalOpen(true);
  }, [keep]);

  const closeBugReportModal = useCallback(() => {
    setModalOpen(false);
    setTimeout(() => keep(null), RELEASE_AFTER_CLOSE_MS);
  }, [keep]);

  const replaceScreenshot = useCallback((file: Blob) => keep(file), [keep]);

  return { isModalOpen, isCapturing, screenshotUrl, screenshotBlob, openBugReportModal, closeBugReportModal, replaceScreenshot };
}
