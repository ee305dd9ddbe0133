import { Button, Popover } from "@heroui/react";
import "../kit-styles.css";
import { Calendar } from "lucide-react";
import { useState } from "react";
import { useTranslator } from "../../foundation/i18n";
import { HintTooltip } from "../widgets/tooltip";
import { formatTimestampInput, parseTimestampInput } from "../helpers/firestore-timestamp";
import { TimestampInput } from "./TimestampInput";

// A calendar button floating over an editor; its popover asks for a local
// date-time and hands the parsed date on. Each opening starts from now.
export function InsertTimestampButton({ onInsert }: { onInsert: (date: Date) => void }) {
  const t = useTranslator();
  const [isOpen, setIsOpen] = useState(false);
  const [draft, setDraft] = useState("");
  const onOpenChange = (open: boolean) => {
    if (open) setDraft(formatTimestampInput(new Date()));
    setIsOpen(open);
  };
  const insert = (text: string) => {
    const date = parseTimestampInput(text);
    if (!date) return;
    onInsert(date);
    setIsOpen(false);
  };
  return (
    <Popover isOpen={isOpen} onOpenChange={onOpenChange}>
      <HintTooltip label={t("aria.insertTimestamp")}>
        <Button
          isIconOnly
          variant="ghost"
          size="sm"
          className="size-7 min-w-7 bg-background/60 backdrop-blur-sm"
          aria-label={t("aria.insertTimestamp")}
          data-testid="insert-timestamp-button"
        >
          <Calendar size={14} />
        </Button>
      </HintTooltip>
      <Popover.Content placement="bottom end" className="min-w-56">
        <Popover.Dialog aria-label={t("aria.pickTimestamp")}>
          <div className="flex flex-col gap-2">
            <span className="text-xs text-muted">{t("aria.pickTimestamp")}</span>
            <TimestampInput
              draft={draft}
              onDraftChange={setDraft}
              onCommit={insert}
              onCancel={() => setIsOpen(false)}
              commitOnBlur={false}
              activeChrome="focus"
              nowVariant="bordered"
              ariaLabel={t("aria.pickTimestamp")}
              data-testid="insert-timestamp-input"
            />
            <Button variant="primary" size="sm" isDisabled={parseTimestampInput(draft) === null} onPress={() => insert(draft)} data-testid="insert-timestamp-confirm">
              {t("common.insert")}
            </Button>
          </div>
        </Popover.Dialog>
      </Popover.Content>
    </Popover>
  );
}
