import { Button } from "@heroui/react";
import { Play, Send } from "lucide-react";
import { useEffect, useState } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { JsonTextEditor } from "../../ui/editors/JsonTextEditor";
import { readBodyText } from "../body-logic";
import { buildCurlCommand, cloudTaskBody, postJsonNative, pubsubPublishBody, type SendResult } from "../endpoints";
import { CallFunctionDialog } from "./CallFunctionDialog";
import { Caption, CopyCurlButton, MonoBlock, OutcomeView, SideDrawer, useRequestOutcome } from "./dialog-parts";

export interface PushMessageDialogProps {
  isOpen: boolean;
  onClose: () => void;
  targetName: string;
  subtitle?: string;
  onPush: (data: unknown) => Promise<SendResult>;
  url: string;
  type: "pubsub" | "taskqueue";
  functionName?: string;
  initialBody?: unknown;
  taskTargetUrl?: string | null;
  /** Said under the endpoint when the task goes to no known handler. */
  taskTargetNote?: string;
}

function bodyText(initialBody: unknown): string {
  return initialBody === undefined ? "{}" : JSON.stringify(initialBody);
}

export function PushMessageDialog(props: PushMessageDialogProps) {
  const { isOpen, onClose, targetName, subtitle, onPush, url, type, functionName, initialBody, taskTargetUrl } = props;
  const t = useTranslator();
  const initialText = bodyText(initialBody);
  const [text, setText] = useState(initialText);
  const [isCallingDirectly, setCallingDirectly] = useState(false);
  const [isHidden, setHidden] = useState(false);
  const { outcome, isPending, run, reset } = useRequestOutcome();
  const isTaskQueue = type === "taskqueue";
  const title = isTaskQueue ? t("queues.dispatchTask") : t("queues.publishMessage");

  // A new target, type or opening starts from the initial body again.
  useEffect(() => {
    setText(initialText);
    if (isOpen) setHidden(false);
  }, [initialText, type, isOpen]);

  const close = () => {
    setText(initialText);
    reset();
    onClose();
  };
  const dismiss = () => {
    setHidden(true);
    onClose();
  };
  const curl = () => {
    const body = readBodyText(text);
    return buildCurlCommand(url, isTaskQueue ? cloudTaskBody(body, taskTargetUrl) : pubsubPublishBody(body));
  };

  return (
    <>
      <SideDrawer
        isOpen={isOpen && !isHidden && !isCallingDirectly}
        onDismiss={dismiss}
        testId="push-message-dialog"
        header={
          <>
            <div className="flex items-center gap-2 text-base font-semibold">
              <Send size={16} aria-hidden />
              <span>
                {title} {targetName}
              </span>
            </div>
            {subtitle && <div className="text-xs text-muted">{subtitle}</div>}
          </>
        }
        footer={
          <>
            <Button variant="tertiary" onPress={close}>
              {t("common.close")}
            </Button>
            <CopyCurlButton build={curl} />
            <Button variant="primary" onPress={() => void run(() => onPush(readBodyText(text)))} isPending={isPending} data-testid="dialog-push-button">
              <Send size={14} aria-hidden />
              {isPending ? t("queues.pushing") : title}
            </Button>
          </>
        }
      >
        <div className="flex flex-col gap-1">
          <Caption>{t("queues.queueEndpoint")}</Caption>
          <MonoBlock testId="dialog-url">{url}</MonoBlock>
          {isTaskQueue && props.taskTargetNote && (
            <div className="text-xs text-warning" data-testid="dialog-task-target-note">
              {props.taskTargetNote}
            </div>
          )}
        </div>
        {isTaskQueue && functionName && (
          <div className="flex items-center gap-2">
            <Button size="sm" variant="secondary" isDisabled={!isDesktopShell()} onPress={() => setCallingDirectly(true)} data-testid="dialog-call-directly">
              <Play size={14} aria-hidden />
              {t("queues.callFunctionDirectly")}
            </Button>
            <span className="text-xs text-muted">{t("queues.skipQueueAndCall", { functionName })}</span>
          </div>
        )}
        <div className="flex flex-col gap-1">
          <Caption>{isTaskQueue ? t("queues.taskData") : t("queues.messageBody")}</Caption>
          <JsonTextEditor value={text} onChange={setText} minHeight="120px" maxHeight="200px" variant="framed" data-testid="dialog-body-editor" />
          {isTaskQueue && <div className="text-xs text-muted">Enter the data to send to the task handler function</div>}
        </div>
        <OutcomeView outcome={outcome} successHeading={t("common.result")} />
      </SideDrawer>
      {isTaskQueue && functionName && (
        <CallFunctionDialog
          isOpen={isOpen && isCallingDirectly}
          onClose={() => {
            setCallingDirectly(false);
            onClose();
          }}
          functionName={functionName}
          functionUrl={taskTargetUrl ?? null}
          isCallable={false}
          isTaskQueue
          onCall={async (body) => {
            if (!taskTargetUrl) throw new Error("Function URL not available");
            const { status, data } = await postJsonNative(taskTargetUrl, body);
            return { status, data };
          }}
        />
      )}
    </>
  );
}
