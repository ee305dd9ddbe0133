import { Button, Popover } from "@heroui/react";
import { CalendarClock } from "lucide-react";
import { useState, type FormEvent } from "react";
import { useTranslator } from "../../foundation/i18n";
import { HintTooltip } from "../widgets/tooltip";
import { TextInput } from "../widgets/inputs";
import { formatTimestampInput, parseTimestampInput } from "../helpers/firestore-timestamp";

export function InsertTimestampButton({ onInsert }: { onInsert: (date: Date) => void }) {
  const t = useTranslator();
  const [isOpen, setIsOpen] = useState(false);
  const [text, setText] = useState("");
  const parsed = parseTimestampInput(text);
  const onOpenChange = (open: boolean) => {
    if (open) setText(formatTimestampInput(new Date()));
    setIsOpen(open);
  };
  const confirm = (event?: FormEvent) => {
    event?.preventDefault();
    if (!parsed) return;
    onInsert(parsed);
    setIsOpen(false);
  };
  return (
    <Popover isOpen={isOpen} onOpenChange={onOpenChange}>
      <HintTooltip label={t("aria.insertTimestamp")}>
        <Button isIconOnly variant="ghost" size="sm" aria-label={t("aria.insertTimestamp")} data-testid="insert-timestamp-button">
          <CalendarClock size={14} />
        </Button>
      </HintTooltip>
      <Popover.Content placement="bottom end" className="min-w-56">
        <Popover.Dialog>
          <form className="flex flex-col gap-2" onSubmit={confirm}>
            <span className="text-xs text-muted">{t("aria.pickTimestamp")}</span>
            <TextInput
              autoFocus
              onFocus={(event) => event.currentTarget.select()}
              aria-label={t("aria.pickTimestamp")}
              data-testid="insert-timestamp-input"
              value={text}
              onChange={(event) => setText(event.target.value)}
            />
            <Button type="submit" variant="primary" size="sm" isDisabled={parsed === null} data-testid="insert-timestamp-confirm">
              {t("common.insert")}
            </Button>
          </form>
        </Popover.Dialog>
      </Popover.Content>
    </Popover>
  );
}
