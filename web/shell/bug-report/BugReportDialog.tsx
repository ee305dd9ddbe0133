import { Button, Modal as HeroModal } from "@heroui/react";
import "../../ui/kit-styles.css";
import { CircleCheck, ExternalLink } from "lucide-react";
import { type DragEvent, useEffect, useRef, useState } from "react";
import { useTranslator } from "../../foundation/i18n";
import { clearScreenshots } from "../../foundation/plugins/screenshots";
import { TextArea } from "../../ui/widgets/inputs";
import { endpoints } from "../endpoints";
import { openExternalUrl } from "../../ui/helpers/open-external";
import { shellSlots } from "../slots";
import { Modal, ModalBackdrop } from "../../ui/widgets/overlays";
import {
  baseSystemInfo,
  type BugReportMetadata,
  collectSystemInfo,
  formatSystemInfo,
  type Marker,
  readRecentLogLines,
  submitErrorReport,
  systemInfoLines,
} from "./report";
import { ScreenshotAnnotator } from "./ScreenshotAnnotator";
import { appLog } from "../../foundation/logging";

export interface BugReportDialogProps {
  isOpen: boolean;
  onClose: () => void;
  screenshotUrl: string | null;
  screenshotBlob: Blob | null;
  onReplaceScreenshot: (file: Blob) => void;
}

const COPIED_MS = 2000;

function useSystemInfo(isOpen: boolean) {
  const [info, setInfo] = useState<BugReportMetadata | null>(null);
  const [collecting, setCollecting] = useState(false);
  const hubPort = shellSlots.bugReportEmulator()?.hubPort ?? null;
  useEffect(() => {
    if (!isOpen) {
      setInfo(null);
      return;
    }
    let current = true;
    setCollecting(true);
    collectSystemInfo()
      .catch((error: unknown) => {
        appLog.error("Failed to collect metadata:", error);
        return baseSystemInfo();
      })
      .then((collected) => current && setInfo(collected))
      .finally(() => current && setCollecting(false));
    return () => {
      current = false;
    };
  }, [isOpen, hubPort]);
  return { info, collecting };
}

export function BugReportDialog({ isOpen, onClose, screenshotUrl, screenshotBlob, onReplaceScreenshot }: BugReportDialogProps) {
  const t = useTranslator();
  const [description, setDescription] = useState("");
  const [markers, setMarkers] = useState<Marker[]>([]);
  const annotated = useRef<Blob | null>(null);
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [copied, setCopied] = useState(false);
  const [dragDepth, setDragDepth] = useState(0);
  const { info, collecting } = useSystemInfo(isOpen);

  useEffect(() => {
    if (isOpen) {
      setDescription("");
      return;
    }
    setMarkers([]);
    annotated.current = null;
    setSent(false);
    setCopied(false);
    setDragDepth(0);
  }, [isOpen]);

  const submit = async () => {
    if (!screenshotBlob || !info) return;
    setSending(true);
    try {
      const log = await readRecentLogLines();
      await submitErrorReport({ screenshot: annotated.current ?? screenshotBlob, log, description: description.trim(), markers, metadata: info });
      await clearScreenshots().catch((error: unknown) => appLog.warn("Screenshot cleanup failed:", error));
      setSent(true);
    } catch (error) {
      appLog.error("Failed to submit error report:", error);
      const message = error instanceof Error && error.message ? error.message : t("common.unknownError");
      window.alert(`${t("errorReport.failedToSubmitErrorReport")}: ${message}`);
    } finally {
      setSending(false);
    }
  };

  const copyInfo = async () => {
    if (!info) return;
    try {
      await navigator.clipboard.writeText(formatSystemInfo(info, t));
      setCopied(true);
      setTimeout(() => setCopied(false), COPIED_MS);
    } catch (error) {
      appLog.error("Failed to copy:", error);
    }
  };

  const isFileDrag = (event: DragEvent) => Array.from(event.dataTransfer?.types ?? []).includes("Files");
  const dropZone = {
    onDragEnter: (event: DragEvent) => {
      if (!isFileDrag(event)) return;
      event.preventDefault();
      setDragDepth((depth) => depth + 1);
    },
    onDragLeave: (event: DragEvent) => {
      if (!isFileDrag(event)) return;
      setDragDepth((depth) => Math.max(0, depth - 1));
    },
    onDragOver: (event: DragEvent) => {
      if (!isFileDrag(event)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "copy";
    },
    onDrop: (event: DragEvent) => {
      event.preventDefault();
      setDragDepth(0);
      const file = event.dataTransfer?.files?.[0];
      if (!file || !file.type.startsWith("image/")) return;
      setMarkers([]);
      annotated.current = null;
      onReplaceScreenshot(file);
    },
  };

  const lines = info ? systemInfoLines(info, t) : [];
  return (
    <Modal isOpen={isOpen} onOpenChange={(open) => !open && onClose()}>
      <ModalBackdrop>
        <HeroModal.Container size="lg" scroll="inside">
          <HeroModal.Dialog data-testid="bug-report-dialog">
            {sent ? (
              <>
                <HeroModal.Header>
                  <HeroModal.Heading>{t("errorReport.successTitle")}</HeroModal.Heading>
                </HeroModal.Header>
                <HeroModal.Body className="flex flex-col items-center gap-3 text-center">
                  <CircleCheck size={48} className="text-success" aria-hidden />
                  <p data-testid="bug-report-success">{t("errorReport.successMessage")}</p>
                </HeroModal.Body>
                <HeroModal.Footer>
                  <Button variant="primary" onPress={onClose}>
                    {t("common.close")}
                  </Button>
                </HeroModal.Footer>
              </>
            ) : (
              <>
                <HeroModal.Header>
                  <HeroModal.Heading>{t("errorReport.title")}</HeroModal.Heading>
                </HeroModal.Header>
                <HeroModal.Body className="flex flex-col gap-4">
                  <p className="text-sm">{t("errorReport.description")}</p>
                  {screenshotUrl && (
                    <div {...dropZone} className={`relative rounded-lg ${dragDepth > 0 ? "ring-2 ring-accent" : ""}`} data-testid="bug-report-drop-zone">
                      <ScreenshotAnnotator
                        screenshotUrl={screenshotUrl}
                        markers={markers}
                        onMarkersChange={setMarkers}
                        onAnnotatedBlob={(blob) => (annotated.current = blob)}
                      />
                      {dragDepth > 0 && (
                        <div className="pointer-events-none absolute inset-0 flex items-center justify-center rounded-lg border-2 border-dashed border-accent bg-background/70 text-sm">
                          {t("errorReport.dropToReplaceScreenshot")}
                        </div>
                      )}
                      <p className="mt-1 text-center text-xs text-muted">{t("errorReport.replaceScreenshotHint")}</p>
                    </div>
                  )}
                  <div className="flex flex-col gap-1">
                    <label htmlFor="bug-report-description" className="text-sm font-medium">
                      {t("errorReport.problemDescription")}
                    </label>
                    <TextArea
                      id="bug-report-description"
                      rows={3}
                      className="min-h-[92px]"
                      autoCorrect="off"
                      autoCapitalize="off"
                      placeholder={t("errorReport.problemDescriptionPlaceholder")}
                      value={description}
                      onChange={(event) => setDescription(event.target.value)}
                      data-testid="bug-report-description"
                    />
                    <p className="text-xs text-muted">{t("errorReport.problemDescriptionHelp")}</p>
                  </div>
                  {collecting && <p className="text-sm text-muted">{t("errorReport.collectingSystemInformation")}</p>}
                  {info && !collecting && (
                    <div className="rounded-lg border border-border p-3 text-sm" data-testid="bug-report-system-info">
                      <div className="mb-1 font-semibold">{t("errorReport.systemInformation")}</div>
                      {lines.map(([label, value]) => (
                        <div key={label}>
                          <b>{label}</b>: {value}
                        </div>
                      ))}
                      <Button size="sm" variant={copied ? "primary" : "secondary"} className="mt-2" onPress={() => void copyInfo()}>
                        {copied ? t("errorReport.copiedToClipboard") : t("errorReport.copyEnvironmentInfo")}
                      </Button>
                    </div>
                  )}
                  {endpoints().issueTrackerUrl && (
                    <p className="text-sm">
                      {t("errorReport.preferGitHubBeforeLink")}
                      <a
                        href={endpoints().issueTrackerUrl}
                        className="inline-flex items-center gap-1 text-accent underline"
                        onClick={(event) => {
                          event.preventDefault();
                          void openExternalUrl(endpoints().issueTrackerUrl);
                        }}
                      >
                        {t("errorReport.preferGitHubLinkText")}
                        <ExternalLink size={12} aria-hidden />
                      </a>
                      {t("errorReport.preferGitHubAfterLink")}
                    </p>
                  )}
                </HeroModal.Body>
                <HeroModal.Footer>
                  <Button variant="tertiary" isDisabled={sending} onPress={onClose}>
                    {t("common.cancel")}
                  </Button>
                  <Button
                    variant="primary"
                    isPending={sending}
                    isDisabled={!screenshotBlob || !info || collecting}
                    onPress={() => void submit()}
                    data-testid="bug-report-submit"
                  >
                    {sending ? t("errorReport.submitting") : t("errorReport.submit")}
                  </Button>
                </HeroModal.Footer>
              </>
            )}
          </HeroModal.Dialog>
        </HeroModal.Container>
      </ModalBackdrop>
    </Modal>
  );
}
