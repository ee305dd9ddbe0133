import { appLog } from "../../foundation/logging";
import { Button } from "@heroui/react";
import { Check, Copy } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { CodeEditor } from "../../ui/editors/CodeEditor";
import { Drawer, DrawerContent, DrawerOverlay } from "../../ui/widgets/overlays";
import { failureOutcome, successOutcome, type CallOutcome } from "../body-logic";

/** The side drawer the three dialogs share: header, stacked sections, footer. */
export function SideDrawer({
  isOpen,
  onDismiss,
  header,
  footer,
  children,
  testId,
}: {
  isOpen: boolean;
  onDismiss: () => void;
  header: ReactNode;
  footer: ReactNode;
  children: ReactNode;
  testId: string;
}) {
  return (
    <Drawer isOpen={isOpen} onOpenChange={(open) => !open && onDismiss()}>
      <DrawerOverlay>
        <DrawerContent placement="right" className="w-[min(36rem,82vw)] max-w-[82vw]">
          <Drawer.Dialog data-testid={testId} className="flex h-full flex-col">
            <Drawer.Header className="flex flex-col gap-1">{header}</Drawer.Header>
            <Drawer.Body className="flex min-h-0 flex-1 flex-col gap-4 overflow-auto">{children}</Drawer.Body>
            <Drawer.Footer className="flex justify-end gap-2">{footer}</Drawer.Footer>
          </Drawer.Dialog>
        </DrawerContent>
      </DrawerOverlay>
    </Drawer>
  );
}

export function Caption({ children }: { children: ReactNode }) {
  return <div className="text-xs font-medium text-muted">{children}</div>;
}

export function MonoBlock({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <div className="rounded-md bg-surface-secondary px-3 py-2 font-mono text-xs break-all" data-testid={testId}>
      {children}
    </div>
  );
}

/** Runs one request at a time and keeps its outcome until reset. */
export function useRequestOutcome() {
  const [outcome, setOutcome] = useState<CallOutcome | null>(null);
  const [isPending, setPending] = useState(false);
  const run = useCallback(async (request: () => Promise<{ status: number; data?: unknown }>, onSuccess?: () => void) => {
    setPending(true);
    setOutcome(null);
    try {
      const answer = await request();
      onSuccess?.();
      setOutcome(successOutcome(answer));
    } catch (error) {
      setOutcome(failureOutcome(error));
    } finally {
      setPending(false);
    }
  }, []);
  const reset = useCallback(() => setOutcome(null), []);
  return { outcome, isPending, run, reset };
}

export function OutcomeView({ outcome, successHeading }: { outcome: CallOutcome | null; successHeading: string }) {
  const t = useTranslator();
  if (!outcome) return null;
  return (
    <div className="flex flex-col gap-2" data-testid="dialog-outcome" data-success={outcome.success ? "true" : "false"}>
      <div className={outcome.success ? "text-sm font-medium text-success" : "text-sm font-medium text-danger"}>
        {outcome.success ? successHeading : t("common.error")}
        {outcome.status !== undefined && <span className="ml-2 text-xs font-normal text-muted">HTTP {outcome.status}</span>}
      </div>
      {outcome.success ? (
        <CodeEditor value={JSON.stringify(outcome.data, null, 2) ?? "null"} maxHeight="240px" minHeight="40px" data-testid="dialog-outcome-data" />
      ) : (
        <div className="text-sm break-words whitespace-pre-wrap text-danger" data-testid="dialog-outcome-error">
          {outcome.error}
        </div>
      )}
    </div>
  );
}

/** Copies the request as a cURL command; nothing to copy when `build` answers null. */
export function CopyCurlButton({ build }: { build: () => string | null }) {
  const t = useTranslator();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = async () => {
    const text = build();
    if (text === null) return;
    try {
      await navigator.clipboard.writeText(text);
      setCopied(true);
      clearTimeout(timer.current);
      timer.current = setTimeout(() => setCopied(false), 2000);
    } catch (error) {
      appLog.error("Failed to copy cURL:", error);
    }
  };
  return (
    <Button variant="tertiary" onPress={() => void copy()} data-testid="dialog-copy-curl">
      {copied ? <Check size={14} aria-hidden /> : <Copy size={14} aria-hidden />}
      {copied ? t("common.copied") : t("functions.copyCurl")}
    </Button>
  );
}
