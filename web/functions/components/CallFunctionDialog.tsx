import { Button } from "@heroui/react";
import { CalendarClock, Play } from "lucide-react";
import { useState } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { trackEvent } from "../../shell/analytics/analytics";
import { JsonTextEditor } from "../../ui/editors/JsonTextEditor";
import { EMPTY_BODY_TEXT, readBodyText, TASK_QUEUE_BODY_TEXT, wrapTaskQueueBody } from "../body-logic";
import { buildCurlCommand, callableBody, type SendResult } from "../endpoints";
import { Caption, CopyCurlButton, MonoBlock, OutcomeView, SideDrawer, useRequestOutcome } from "./dialog-parts";

export interface CallFunctionDialogProps {
  isOpen: boolean;
  onClose: () => void;
  functionName: string;
  functionUrl: string | null;
  isCallable: boolean;
  isTaskQueue?: boolean;
  onCall: (body: unknown) => Promise<SendResult>;
}

export function CallFunctionDialog({ isOpen, onClose, functionName, functionUrl, isCallable, isTaskQueue = false, onCall }: CallFunctionDialogProps) {
  const t = useTranslator();
  const initialText = isTaskQueue ? TASK_QUEUE_BODY_TEXT : EMPTY_BODY_TEXT;
  const [text, setText] = useState(initialText);
  const { outcome, isPending, run, reset } = useRequestOutcome();

  const requestBody = () => {
    const body = readBodyText(text);
    return isTaskQueue ? wrapTaskQueueBody(body) : body;
  };
  const call = () =>
    run(
      () => onCall(requestBody()),
      () => trackEvent("function_call", { function_name: functionName, is_callable: isCallable ? "true" : "false" }),
    );
  const curl = () => {
    if (!functionUrl) return null;
    const body = readBodyText(text);
    const sent = isCallable ? callableBody(body) : isTaskQueue ? wrapTaskQueueBody(body) : body;
    return buildCurlCommand(functionUrl, sent);
  };
  const close = () => {
    setText(initialText);
    reset();
    onClose();
  };

  return (
    <SideDrawer
      isOpen={isOpen}
      onDismiss={close}
      testId="call-function-dialog"
      header={
        <div className="flex items-center gap-2 text-base font-semibold">
          <Play size={16} aria-hidden />
          <span>
            {t("functions.callFunction")}: {functionName}
          </span>
        </div>
      }
      footer={
        <>
          <Button variant="tertiary" onPress={close}>
            {t("common.close")}
          </Button>
          <CopyCurlButton build={curl} />
          <Button variant="primary" onPress={() => void call()} isPending={isPending} isDisabled={!isDesktopShell()} data-testid="dialog-call-button">
            <Play size={14} aria-hidden />
            {isPending ? t("functions.executing") : t("functions.callFunction")}
          </Button>
        </>
      }
    >
      {!isCallable && functionUrl && (
        <div className="flex flex-col gap-1">
          <Caption>URL</Caption>
          <MonoBlock testId="dialog-url">{functionUrl}</MonoBlock>
        </div>
      )}
      {isCallable && (
        <div className="flex flex-col gap-1">
          <Caption>{t("functions.callingViaSDK")}</Caption>
          <MonoBlock>{`functions.callable('${functionName}')(data)`}</MonoBlock>
        </div>
      )}
      <div className="flex flex-col gap-1">
        <Caption>{t("functions.requestBody")}</Caption>
        <JsonTextEditor value={text} onChange={setText} minHeight="100px" maxHeight="180px" variant="framed" data-testid="dialog-body-editor" />
        {isTaskQueue && <div className="text-xs text-warning">{t("functions.taskQueuePayloadWarning")}</div>}
      </div>
      <OutcomeView outcome={outcome} successHeading={t("functions.response")} />
    </SideDrawer>
  );
}

export interface TriggerScheduledFunctionDialogProps {
  isOpen: boolean;
  onClose: () => void;
  functionName: string;
  targetUrl: string | null;
  onTrigger: () => Promise<SendResult>;
}

export function TriggerScheduledFunctionDialog({ isOpen, onClose, functionName, targetUrl, onTrigger }: TriggerScheduledFunctionDialogProps) {
  const t = useTranslator();
  const { outcome, isPending, run, reset } = useRequestOutcome();
  const close = () => {
    reset();
    onClose();
  };
  return (
    <SideDrawer
      isOpen={isOpen}
      onDismiss={close}
      testId="trigger-function-dialog"
      header={
        <div className="flex items-center gap-2 text-base font-semibold">
          <CalendarClock size={16} aria-hidden />
          <span>
            {t("functions.triggerScheduledFunction")} {functionName}
          </span>
        </div>
      }
      footer={
        <>
          <Button variant="tertiary" onPress={close}>
            {t("common.close")}
          </Button>
          <CopyCurlButton build={() => (targetUrl ? buildCurlCommand(targetUrl, {}) : null)} />
          <Button variant="primary" onPress={() => void run(onTrigger)} isPending={isPending} data-testid="dialog-trigger-button">
            <CalendarClock size={14} aria-hidden />
            {isPending ? t("functions.triggering") : t("functions.triggerFunction")}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-1">
        <Caption>{t("functions.target")}</Caption>
        <MonoBlock testId="dialog-url">{targetUrl ?? "—"}</MonoBlock>
      </div>
      <OutcomeView outcome={outcome} successHeading={t("common.result")} />
    </SideDrawer>
  );
}
