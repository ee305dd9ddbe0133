import { cn, ListBox, Select } from "@heroui/react";
import "../../ui/kit-styles.css";
import { Ban, Binary, Calendar, Folder, Hash, Link, List, MapPin, ToggleLeft, Type, type LucideIcon } from "lucide-react";
import type { MouseEvent } from "react";
import type { ReferenceStatus } from "../paths/path-texts";
import type { FirestoreValueType } from "../values/wire-logic";

const TYPE_ICONS: Record<string, LucideIcon> = {
  string: Type,
  number: Hash,
  boolean: ToggleLeft,
  timestamp: Calendar,
  array: List,
  map: Folder,
  null: Ban,
  reference: Link,
  geopoint: MapPin,
  bytes: Binary,
};

/** The 12 px icon of a value type; a broken or invalid reference is struck through. */
export function valueTypeIcon(type: FirestoreValueType | string, referenceStatus?: ReferenceStatus | null) {
  const Icon = TYPE_ICONS[type] ?? Type;
  const struck = type === "reference" && (referenceStatus === "broken" || referenceStatus === "invalid");
  if (!struck) return <Icon size={12} aria-hidden className="shrink-0" />;
  return (
    <span
      aria-hidden
      data-reference-status={referenceStatus}
      className={cn("relative inline-flex shrink-0", referenceStatus === "invalid" ? "text-danger" : "text-muted")}
    >
      <Icon size={12} />
      <span className="absolute top-1/2 left-1/2 h-px w-[15px] -translate-x-1/2 -translate-y-1/2 rotate-45 bg-current" />
    </span>
  );
}

export const FIELD_TYPE_ORDER: readonly FirestoreValueType[] = ["array", "map", "string", "number", "boolean", "timestamp", "null", "reference", "geopoint", "bytes"];

export interface FieldTypeSelectProps {
  value: FirestoreValueType;
  onTypeChange: (type: FirestoreValueType) => void;
  ariaLabel: string;
  disallowArrayType?: boolean;
  onClick?: (event: MouseEvent) => void;
  referenceStatus?: ReferenceStatus | null;
  showOptionIcons?: boolean;
  className?: string;
  "data-testid"?: string;
}

/** A type picker whose trigger is only the current type's icon. It converts nothing: its caller does. */
export function FieldTypeSelect({
  value,
  onTypeChange,
  ariaLabel,
  disallowArrayType = false,
  onClick,
  referenceStatus,
  showOptionIcons = false,
  className,
  "data-testid": testId,
}: FieldTypeSelectProps) {
  const types = disallowArrayType ? FIELD_TYPE_ORDER.filter((type) => type !== "array") : FIELD_TYPE_ORDER;
  return (
    <span className={cn("inline-flex self-baseline", className)} onClick={onClick} data-testid={testId}>
      <Select
        aria-label={ariaLabel}
        value={value}
        onChange={(key) => {
          if (key !== null && key !== "") onTypeChange(String(key) as FirestoreValueType);
        }}
      >
        <Select.Trigger className="inline-flex h-auto min-h-0 min-w-0 items-center border-0 bg-transparent p-0 text-muted shadow-none hover:text-accent">
          {valueTypeIcon(value, referenceStatus)}
        </Select.Trigger>
        <Select.Popover className="min-w-32">
          <ListBox aria-label={ariaLabel}>
            {types.map((type) => (
              <ListBox.Item key={type} id={type} textValue={type} data-testid={`field-type-option-${type}`}>
                {showOptionIcons && valueTypeIcon(type)}
                <span className="flex-1 font-mono text-xs">{type}</span>
                <ListBox.ItemIndicator />
              </ListBox.Item>
            ))}
          </ListBox>
        </Select.Popover>
      </Select>
    </span>
  );
}
