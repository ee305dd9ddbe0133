import { Button, cn } from "@heroui/react";
import { ChevronDown, ChevronRight, Copy } from "lucide-react";
import { useMemo, useState } from "react";
import { appLog } from "../../foundation/logging";
import { useTranslator } from "../../foundation/i18n";
import { CodeEditor } from "../../ui/editors/CodeEditor";
import type { LineHighlights } from "../../ui/editors/language";
import { showToast } from "../../ui/widgets/toast";
import { lineDiff, payloadText, viewerMinHeight } from "../history-logic";
import type { JournalEntry } from "../journal-entry";

interface SectionProps {
  id: "diff" | "before" | "after";
  label: string;
  text: string;
  language: "text" | "json";
  lineHighlights?: LineHighlights;
  initiallyOpen: boolean;
}

function PayloadSection({ id, label, text, language, lineHighlights, initiallyOpen }: SectionProps) {
  const t = useTranslator();
  const [isOpen, setOpen] = useState(initiallyOpen);
  const copy = () => {
    navigator.clipboard.writeText(text).then(
      () => showToast({ title: t("common.copied"), color: "success" }),
      (error: unknown) => appLog.error("Failed to copy mutation payload:", error),
    );
  };
  const Chevron = isOpen ? ChevronDown : ChevronRight;
  return (
    <section data-testid={`mutation-section-${id}`} data-open={isOpen || undefined} className="flex flex-col gap-1">
      <div className="flex items-center gap-2">
        <button
          type="button"
          aria-expanded={isOpen}
          onClick={() => setOpen(!isOpen)}
          data-testid={`mutation-section-${id}-toggle`}
          className="flex items-center gap-1 text-xs font-medium uppercase tracking-wide text-muted hover:text-foreground"
        >
          <Chevron size={14} aria-hidden />
          {label}
        </button>
        <Button size="sm" variant="ghost" className="h-6 px-1.5 text-xs" onPress={copy} data-testid={`mutation-section-${id}-copy`}>
          <Copy size={12} aria-hidden />
          {t("mutations.copy")}
        </Button>
      </div>
      {isOpen && (
        <CodeEditor
          value={text}
          language={language}
          lineNumbers
          fontSize="xs"
          variant="plain"
          collapsible={false}
          lineHighlights={lineHighlights}
          minHeight={`${viewerMinHeight(text)}px`}
          maxHeight="320px"
          data-testid={`mutation-section-${id}-text`}
        />
      )}
    </section>
  );
}

const isText = (value: unknown): value is string => typeof value === "string";

/** The open part of a journal row: its facts, the difference and both states. */
export function JournalEntryDetails({ entry }: { entry: JournalEntry }) {
  const t = useTranslator();
  const before = useMemo(() => payloadText(entry.before), [entry.before]);
  const after = useMemo(() => payloadText(entry.after), [entry.after]);
  const noChanges = t("mutations.noChanges");
  const diff = useMemo(() => (before !== null || after !== null ? lineDiff(before, after, noChanges) : null), [before, after, noChanges]);
  const meta = entry.meta && typeof entry.meta === "object" ? entry.meta : {};
  return (
    <div className="flex flex-col gap-3 px-3 py-3" data-testid="mutation-details">
      <div className="flex flex-wrap gap-x-4 gap-y-1 text-xs text-muted">
        <span>
          {t("mutations.entryId")}: <span className="font-mono select-text">{entry.id}</span>
        </span>
        {isText(meta.databaseId) && (
          <span>
            {t("mutations.database")}: <span className="font-mono">{meta.databaseId}</span>
          </span>
        )}
        {isText(meta.fieldPath) && (
          <span>
            {t("mutations.fieldPath")}: <span className="font-mono">{meta.fieldPath}</span>
          </span>
        )}
      </div>
      {meta.incomplete === true && (
        <div className="text-xs text-danger" data-testid="mutation-incomplete">
          {t("mutations.incomplete")} — {isText(meta.error) ? meta.error : t("mutations.incompleteHint")}
        </div>
      )}
      {diff && <PayloadSection id="diff" label={t("mutations.diff")} text={diff.text} language="text" lineHighlights={diff.lineHighlights} initiallyOpen />}
      {before !== null && <PayloadSection id="before" label={t("mutations.before")} text={before} language="json" initiallyOpen={false} />}
      {after !== null && <PayloadSection id="after" label={t("mutations.after")} text={after} language="json" initiallyOpen={false} />}
      {!diff && <div className={cn("text-xs text-muted")}>{t("mutations.noPayload")}</div>}
    </div>
  );
}
