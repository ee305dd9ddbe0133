import { ChevronDown, ChevronRight } from "lucide-react";
import { useMemo, useState } from "react";
import { CodeEditor } from "../../ui/editors/CodeEditor";
import type { LineHighlights } from "../../ui/editors/language";
import { viewerMinHeight } from "../../ui/editors/viewer-height";
import { requestDetailSections, ruleLineTints, type FirestoreRequestRecord } from "../stream/request-logic";

function ValueSection({ label, text }: { label: string; text: string }) {
  const [isOpen, setOpen] = useState(false);
  const Chevron = isOpen ? ChevronDown : ChevronRight;
  return (
    <section className="flex flex-col gap-1" data-testid={`firestore-request-section-${label}`} data-open={isOpen || undefined}>
      <button
        type="button"
        aria-expanded={isOpen}
        onClick={() => setOpen(!isOpen)}
        data-testid={`firestore-request-section-${label}-toggle`}
        className="flex items-center gap-1 self-start text-xs font-medium uppercase tracking-wide text-muted hover:text-foreground"
      >
        {label}
        <Chevron size={14} aria-hidden />
      </button>
      {isOpen && (
        <CodeEditor
          value={text}
          language="json"
          lineNumbers
          fontSize="xs"
          variant="plain"
          minHeight={`${viewerMinHeight(text)}px`}
          maxHeight="320px"
          data-testid={`firestore-request-section-${label}-text`}
        />
      )}
    </section>
  );
}

/** The open part of a request row: the request's data and the rules with the lines that decided. */
export function FirestoreRequestDetails({ record }: { record: FirestoreRequestRecord }) {
  const sections = useMemo(
    () => requestDetailSections(record).map(({ label, value }) => ({ label, text: JSON.stringify(value, null, 2) })),
    [record],
  );
  const highlights = useMemo<LineHighlights>(() => Object.fromEntries(ruleLineTints(record)), [record]);
  return (
    <div className="flex flex-col gap-3 px-3 py-3" data-testid="firestore-request-details">
      {sections.map((section) => (
        <ValueSection key={section.label} label={section.label} text={section.text} />
      ))}
      {record.rules && (
        <section className="flex flex-col gap-1" data-testid="firestore-request-rules">
          <h4 className="text-xs font-medium uppercase tracking-wide text-muted">Rules</h4>
          <CodeEditor
            value={record.rules}
            language="text"
            lineNumbers
            fontSize="xs"
            variant="plain"
            collapsible={false}
            lineHighlights={highlights}
            minHeight="48px"
            maxHeight="480px"
            data-testid="firestore-request-rules-text"
          />
        </section>
      )}
    </div>
  );
}
