import { cn } from "@heroui/react";
import { useEffect, useRef, useState, type FocusEvent, type SyntheticEvent } from "react";
import { useTranslator } from "../../foundation/i18n";
import { InlineEditableText } from "../../ui/editors/InlineEditableText";
import { TimestampInput } from "../../ui/editors/TimestampInput";
import { MONO_TEXT_CLASS, PlainSwitch } from "../../ui/widgets/inputs";
import { isInvalidReferenceText, REFERENCE_PATH_PLACEHOLDER } from "../paths/path-texts";
import { formatTimestampInput, isValidEditValue, parseEditText, valueToEditText, valueTypeColorClass } from "../values/display-logic";
import type { FirestoreValueType } from "../values/wire-logic";
import { geoPointFromDrafts, geoPointJson, geoPointPairOf, type GeoPointPair } from "./geo-logic";

export { TimestampInput };

/** How the create form uses the inline editable text: always editing, no focus of its own, underline only while focused. */
export const INLINE_VALUE_INPUT_DEFAULTS = {
  editing: true,
  autoFocus: false,
  selectOnFocus: false,
  activeChrome: "focus",
  commitOnBlur: true,
} as const;

const stop = (event: SyntheticEvent) => event.stopPropagation();

const SmallSwitch = ({ isSelected, onChange, label }: { isSelected: boolean; onChange: (selected: boolean) => void; label: string }) => (
  <PlainSwitch size="sm" isSelected={isSelected} onChange={onChange} label={label} />
);

export interface BooleanValueInputProps {
  value: unknown;
  draft: string;
  editing: boolean;
  onDraftChange: (text: string) => void;
  onActivate: () => void;
  searchHighlight?: boolean;
}

export function BooleanValueInput({ value, draft, editing, onDraftChange, onActivate, searchHighlight }: BooleanValueInputProps) {
  const groupRef = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (editing) groupRef.current?.focus({ preventScroll: true });
  }, [editing]);
  if (!editing) {
    const shown = value === true || value === "true" ? "true" : "false";
    return (
      <span
        className={cn(MONO_TEXT_CLASS, valueTypeColorClass("boolean"), searchHighlight && "bg-warning/30")}
        onClick={(event) => {
          event.stopPropagation();
          onActivate();
        }}
      >
        {shown}
      </span>
    );
  }
  const on = draft === "true";
  return (
    <div
      ref={groupRef}
      role="group"
      aria-label="Boolean value"
      tabIndex={0}
      className="inline-flex items-center outline-none"
      onMouseDown={(event) => event.preventDefault()}
      onClick={stop}
      onKeyDown={(event) => {
        if (event.key !== " ") return;
        event.preventDefault();
        event.stopPropagation();
        onDraftChange(on ? "false" : "true");
      }}
    >
      <SmallSwitch isSelected={on} onChange={(selected) => onDraftChange(selected ? "true" : "false")} label="Boolean value" />
    </div>
  );
}

export interface GeoPointInputProps {
  latitudeDraft: string;
  longitudeDraft: string;
  onLatitudeChange: (text: string) => void;
  onLongitudeChange: (text: string) => void;
  onLatitudeCommit: (text: string) => void;
  onLongitudeCommit: (text: string) => void;
  onCancel?: () => void;
  onBlur?: (event: FocusEvent<HTMLInputElement>) => void;
  onActivate?: (event: SyntheticEvent) => void;
  commitOnBlur?: boolean;
  activeChrome?: "editing" | "focus";
  autoFocus?: boolean;
  textClassName?: string;
  ariaLabel?: string;
  "data-testid"?: string;
}

export function GeoPointInput(props: GeoPointInputProps) {
  const t = useTranslator();
  const { commitOnBlur = true, activeChrome = "editing", autoFocus = true } = props;
  const common = {
    editing: true,
    inputType: "number",
    selectOnFocus: false,
    commitOnBlur,
    activeChrome,
    onCancel: props.onCancel,
    onBlur: props.onBlur,
    onActivate: props.onActivate,
    textClassName: props.textClassName,
  } as const;
  return (
    <span role="group" aria-label={props.ariaLabel} className={cn("inline-flex items-baseline", MONO_TEXT_CLASS)} onClick={stop} data-testid={props["data-testid"]}>
      <InlineEditableText
        {...common}
        value={props.latitudeDraft}
        onChange={props.onLatitudeChange}
        onCommit={props.onLatitudeCommit}
        autoFocus={autoFocus}
        aria-label={t("firestore.latitude")}
      />
      <span aria-hidden className="text-muted">
        ,{"\u00a0"}
      </span>
      <InlineEditableText
        {...common}
        value={props.longitudeDraft}
        onChange={props.onLongitudeChange}
        onCommit={props.onLongitudeCommit}
        autoFocus={false}
        aria-label={t("firestore.longitude")}
      />
    </span>
  );
}

// A draft that follows its value: a change of the value's text from outside
// replaces the draft, typing changes only the draft.
function useFollowingDraft(text: string): [string, (text: string) => void] {
  const [draft, setDraft] = useState(text);
  const seen = useRef(text);
  if (seen.current !== text) {
    seen.current = text;
    setDraft(text);
  }
  return [draft, setDraft];
}

export function TimestampValueInput({ value, onChange, ariaLabel }: { value: unknown; onChange: (date: Date) => void; ariaLabel: string }) {
  const text = valueToEditText(value, "timestamp");
  const [draft, setDraft] = useFollowingDraft(text);
  const commit = (typed: string) => {
    const parsed = parseEditText(typed, "timestamp");
    if (isValidEditValue(parsed, "timestamp")) onChange(parsed as Date);
    else setDraft(text);
  };
  return (
    <span className="group inline-flex min-w-0">
      <TimestampInput
        {...INLINE_VALUE_INPUT_DEFAULTS}
        draft={draft}
        onDraftChange={setDraft}
        onCommit={commit}
        onCancel={() => setDraft(text)}
        nowVariant="ghost-hover"
        onNow={() => {
          const now = new Date();
          setDraft(formatTimestampInput(now));
          onChange(now);
        }}
        textClassName={valueTypeColorClass("timestamp")}
        ariaLabel={ariaLabel}
      />
    </span>
  );
}

const coordinateText = (n: number) => String(n);

export function GeoPointValueInput({ value, onChange, ariaLabel }: { value: unknown; onChange: (geopoint: unknown) => void; ariaLabel: string }) {
  const pair = geoPointPairOf(value);
  const [latitudeDraft, setLatitudeDraft] = useState(coordinateText(pair.latitude));
  const [longitudeDraft, setLongitudeDraft] = useState(coordinateText(pair.longitude));
  const seen = useRef<GeoPointPair>(pair);
  if (seen.current.latitude !== pair.latitude || seen.current.longitude !== pair.longitude) {
    seen.current = pair;
    setLatitudeDraft(coordinateText(pair.latitude));
    setLongitudeDraft(coordinateText(pair.longitude));
  }
  const drafts = useRef({ latitudeDraft, longitudeDraft });
  drafts.current = { latitudeDraft, longitudeDraft };
  const rewrite = (next: GeoPointPair) => {
    setLatitudeDraft(coordinateText(next.latitude));
    setLongitudeDraft(coordinateText(next.longitude));
  };
  const commit = () => {
    const merged = geoPointFromDrafts(drafts.current.latitudeDraft, drafts.current.longitudeDraft, pair);
    onChange(parseEditText(geoPointJson(merged), "geopoint"));
    rewrite(merged);
  };
  return (
    <GeoPointInput
      latitudeDraft={latitudeDraft}
      longitudeDraft={longitudeDraft}
      onLatitudeChange={setLatitudeDraft}
      onLongitudeChange={setLongitudeDraft}
      onLatitudeCommit={commit}
      onLongitudeCommit={commit}
      onCancel={() => rewrite(pair)}
      activeChrome="focus"
      textClassName={valueTypeColorClass("geopoint")}
      ariaLabel={ariaLabel}
    />
  );
}

export type TextValueType = "string" | "number" | "reference" | "bytes";

export function TextValueInput({ type, value, onChange, ariaLabel }: { type: TextValueType; value: unknown; onChange: (text: string) => void; ariaLabel: string }) {
  const text = valueToEditText(value, type);
  const [draft, setDraft] = useFollowingDraft(text);
  const color = valueTypeColorClass(type);
  const invalid = type === "reference" && isInvalidReferenceText(draft);
  const quote = type === "string" ? '"' : undefined;
  return (
    <InlineEditableText
      {...INLINE_VALUE_INPUT_DEFAULTS}
      value={draft}
      onChange={setDraft}
      onCommit={onChange}
      onCancel={() => setDraft(text)}
      prefix={quote}
      suffix={quote}
      affixClassName={color}
      placeholder={type === "reference" ? REFERENCE_PATH_PLACEHOLDER : type === "bytes" ? "base64" : undefined}
      textClassName={cn(color, invalid && "text-danger underline decoration-danger decoration-wavy")}
      aria-label={ariaLabel}
      aria-invalid={invalid || undefined}
    />
  );
}

export interface CreateValueInputProps {
  type: FirestoreValueType;
  value: unknown;
  onValueChange: (value: unknown) => void;
  onInputChange: (text: string, type: FirestoreValueType) => void;
  ariaLabel: string;
}

/** The value cell of one field row of the create form. */
export function CreateValueInput({ type, value, onValueChange, onInputChange, ariaLabel }: CreateValueInputProps) {
  switch (type) {
    case "null":
      return <span className={cn(MONO_TEXT_CLASS, valueTypeColorClass("null"))}>null</span>;
    case "boolean":
      return <SmallSwitch isSelected={Boolean(value)} onChange={(selected) => onValueChange(selected)} label={ariaLabel} />;
    case "timestamp":
      return <TimestampValueInput value={value} onChange={onValueChange} ariaLabel={ariaLabel} />;
    case "geopoint":
      return <GeoPointValueInput value={value} onChange={onValueChange} ariaLabel={ariaLabel} />;
    case "string":
    case "number":
    case "reference":
    case "bytes":
      return <TextValueInput type={type} value={value} onChange={(text) => onInputChange(text, type)} ariaLabel={ariaLabel} />;
    default:
      return null;
  }
}
