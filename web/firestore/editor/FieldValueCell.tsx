import { cn } from "@heroui/react";
import type { SyntheticEvent } from "react";
import { InlineEditableText } from "../../ui/editors/InlineEditableText";
import { OverflowTooltip } from "../../ui/editors/OverflowTooltip";
import { MONO_TEXT_CLASS } from "../../ui/widgets/inputs";
import { Tooltip } from "../../ui/widgets/tooltip";
import { geoPointJson, parseGeoPointText } from "../inputs/geo-logic";
import { BooleanValueInput, GeoPointInput, TimestampInput } from "../inputs/value-inputs";
import { MediaPreview } from "../paths/MediaPreview";
import { isInvalidReferenceText, REFERENCE_PATH_PLACEHOLDER, type ReferenceStatus } from "../paths/path-texts";
import { formatTimestamp, parseTimestampInput, valueToEditText, valueTypeColorClass, type FirestoreDisplayPrefs } from "../values/display-logic";
import type { FirestoreValueType } from "../values/wire-logic";
import { valueSummary } from "./editor-logic";

export interface ReferenceCellInfo {
  path: string;
  status: ReferenceStatus;
  onNavigate: () => void;
  invalidPathTooltip: string;
  navigateTooltip: string;
}

export interface FieldValueCellProps {
  type: FirestoreValueType;
  value: unknown;
  draft: string;
  editing: boolean;
  searchHighlight: boolean;
  onDraftChange: (text: string) => void;
  onCommit: (text: string) => void;
  onCancel: () => void;
  onActivate: (event?: SyntheticEvent) => void;
  canWrite: boolean;
  reference?: ReferenceCellInfo;
  dataTestId: string;
  prefs: FirestoreDisplayPrefs;
}

const HIGHLIGHT_CLASS = "bg-warning/30";

export const REFERENCE_COLOURS: Record<ReferenceStatus, string> = {
  exists: "text-accent hover:underline",
  broken: "text-muted hover:underline",
  invalid: "text-danger underline decoration-danger decoration-wavy",
};

function GeoPointEditor({ draft, onDraftChange, onCommit, onCancel }: Pick<FieldValueCellProps, "draft" | "onDraftChange" | "onCommit" | "onCancel">) {
  const pair = parseGeoPointText(draft);
  // Each coordinate's text is kept while typed; the edit text holds both as JSON.
  const change = (which: "latitude" | "longitude") => (text: string) => {
    const number = parseFloat(text);
    onDraftChange(geoPointJson({ ...pair, [which]: Number.isNaN(number) ? pair[which] : number }));
  };
  return (
    <GeoPointInput
      latitudeDraft={String(pair.latitude)}
      longitudeDraft={String(pair.longitude)}
      onLatitudeChange={change("latitude")}
      onLongitudeChange={change("longitude")}
      onLatitudeCommit={() => onCommit(draft)}
      onLongitudeCommit={() => onCommit(draft)}
      onCancel={onCancel}
      commitOnBlur={false}
      textClassName={valueTypeColorClass("geopoint")}
      ariaLabel="Geopoint"
    />
  );
}

/** One value, shown or edited by its kind. */
export function FieldValueCell(props: FieldValueCellProps) {
  const { type, value, draft, editing, searchHighlight, onDraftChange, onCommit, onCancel, onActivate, canWrite, reference, dataTestId, prefs } = props;
  const color = valueTypeColorClass(type);
  const highlight = searchHighlight && HIGHLIGHT_CLASS;

  if (type === "null") {
    return (
      <span data-testid={dataTestId} className={cn(MONO_TEXT_CLASS, color, highlight)}>
        null
      </span>
    );
  }
  if (type === "boolean") {
    return (
      <span data-testid={dataTestId}>
        <BooleanValueInput value={value} draft={draft} editing={editing} onDraftChange={onDraftChange} onActivate={() => onActivate()} searchHighlight={searchHighlight} />
      </span>
    );
  }
  if (type === "timestamp") {
    if (editing) {
      return (
        <TimestampInput
          data-testid={dataTestId}
          draft={draft}
          onDraftChange={onDraftChange}
          onCommit={onCommit}
          onCancel={onCancel}
          commitOnBlur={false}
          nowVariant="bordered"
          textClassName={color}
          ariaLabel="Timestamp"
        />
      );
    }
    const date = typeof value === "string" ? parseTimestampInput(value) : null;
    const shown = typeof value === "string" ? (date ? formatTimestamp(date, prefs) : value) : valueSummary(value, prefs);
    return (
      <span data-testid={dataTestId} className={cn("min-w-0", MONO_TEXT_CLASS, color, highlight, canWrite && "cursor-text")} onClick={(event) => (event.stopPropagation(), onActivate(event))}>
        <OverflowTooltip text={shown}>{shown}</OverflowTooltip>
      </span>
    );
  }
  if (type === "geopoint") {
    if (editing) {
      return (
        <span data-testid={dataTestId}>
          <GeoPointEditor draft={draft} onDraftChange={onDraftChange} onCommit={onCommit} onCancel={onCancel} />
        </span>
      );
    }
    const shown = valueSummary(value, prefs);
    return (
      <span
        data-testid={dataTestId}
        role="button"
        tabIndex={0}
        className={cn(MONO_TEXT_CLASS, color, highlight, "cursor-pointer")}
        onClick={(event) => (event.stopPropagation(), onActivate(event))}
        onKeyDown={(event) => {
          if (event.key !== "Enter" && event.key !== " ") return;
          event.preventDefault();
          event.stopPropagation();
          onActivate(event);
        }}
      >
        {shown}
      </span>
    );
  }
  if (type === "string" || type === "number" || type === "reference" || type === "bytes") {
    const editText = valueToEditText(value, type);
    const shown = editing ? draft : type === "number" || type === "bytes" ? valueSummary(value, prefs) : editText;
    const invalidWhileEditing = type === "reference" && editing && isInvalidReferenceText(draft);
    const tooltipText = type === "string" ? `"${editText}"` : type === "bytes" ? editText || "base64" : shown;
    const referenceStatus = reference && !editing ? reference.status : invalidWhileEditing ? "invalid" : null;
    const textClass = cn(color, highlight, referenceStatus && REFERENCE_COLOURS[referenceStatus], reference && !editing && "cursor-pointer");
    const quote = type === "string" ? '"' : undefined;
    const text = (
      <InlineEditableText
        data-testid={dataTestId}
        value={shown}
        onChange={onDraftChange}
        onCommit={onCommit}
        onCancel={onCancel}
        editing={editing}
        commitOnBlur={false}
        onActivate={(event) => onActivate(event)}
        disabled={!canWrite && !reference}
        prefix={quote}
        suffix={quote}
        affixClassName={color}
        placeholder={type === "reference" ? REFERENCE_PATH_PLACEHOLDER : type === "bytes" ? "base64" : undefined}
        textClassName={textClass}
        aria-label={type}
      />
    );
    const content = type === "string" ? <MediaPreview value={editText}>{text}</MediaPreview> : text;
    if (reference && !editing) {
      return (
        <Tooltip>
          <Tooltip.Trigger className="min-w-0">{content}</Tooltip.Trigger>
          <Tooltip.Content>{reference.status === "invalid" ? reference.invalidPathTooltip : reference.navigateTooltip}</Tooltip.Content>
        </Tooltip>
      );
    }
    return editing ? content : <OverflowTooltip text={tooltipText}>{content}</OverflowTooltip>;
  }
  return (
    <span data-testid={dataTestId} className={cn(MONO_TEXT_CLASS, color)}>
      {valueSummary(value, prefs)}
    </span>
  );
}
