import { cn } from "@heroui/react";
import type { FocusEvent, SyntheticEvent } from "react";
import { useTranslator } from "../../foundation/i18n";
import { formatTimestampInput } from "../helpers/firestore-timestamp";
import { InlineEditableText } from "./InlineEditableText";

export interface TimestampInputProps {
  draft: string;
  onDraftChange: (text: string) => void;
  onCommit: (text: string) => void;
  onCancel?: () => void;
  onBlur?: (event: FocusEvent<HTMLInputElement>) => void;
  onActivate?: (event: SyntheticEvent) => void;
  commitOnBlur?: boolean;
  activeChrome?: "editing" | "focus";
  editing?: boolean;
  autoFocus?: boolean;
  selectOnFocus?: boolean;
  nowVariant?: "bordered" | "ghost-hover";
  onNow?: () => void;
  textClassName?: string;
  ariaLabel?: string;
  placeholder?: string;
  "data-testid"?: string;
}

const NOW_VARIANT_CLASS = {
  plain: "",
  bordered: "rounded border border-border",
  // Shown while the row around it is hovered or holds the focus.
  "ghost-hover": "opacity-0 group-hover:opacity-100 group-focus-within:opacity-100 focus:opacity-100",
};

/** The "YYYY-MM-DD, HH:MM:SS" text of a timestamp, with a "Now" button while editing. */
export function TimestampInput({
  draft,
  onDraftChange,
  onCommit,
  onCancel,
  onBlur,
  onActivate,
  commitOnBlur = true,
  activeChrome = "editing",
  editing = true,
  autoFocus = true,
  selectOnFocus = true,
  nowVariant,
  onNow,
  textClassName,
  ariaLabel,
  placeholder = "YYYY-MM-DD, HH:MM:SS",
  "data-testid": testId,
}: TimestampInputProps) {
  const t = useTranslator();
  return (
    <span className="inline-flex min-w-0 items-baseline gap-2" data-testid={testId}>
      <InlineEditableText
        value={draft}
        onChange={onDraftChange}
        onCommit={onCommit}
        onCancel={onCancel}
        onBlur={onBlur}
        onActivate={onActivate}
        editing={editing}
        commitOnBlur={commitOnBlur}
        activeChrome={activeChrome}
        autoFocus={autoFocus}
        selectOnFocus={selectOnFocus}
        textClassName={textClassName}
        aria-label={ariaLabel}
        placeholder={placeholder}
      />
      {editing && (
        <button
          type="button"
          tabIndex={nowVariant === "ghost-hover" ? -1 : undefined}
          className={cn("shrink-0 px-1.5 text-xs text-muted hover:text-accent", NOW_VARIANT_CLASS[nowVariant ?? "plain"])}
          // The text keeps the focus: a press here must not end its edit.
          onMouseDown={(event) => event.preventDefault()}
          onClick={(event) => {
            event.stopPropagation();
            if (onNow) onNow();
            else onDraftChange(formatTimestampInput(new Date()));
          }}
        >
          {t("firestore.now")}
        </button>
      )}
    </span>
  );
}
