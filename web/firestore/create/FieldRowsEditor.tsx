import { Button } from "@heroui/react";
import { ChevronDown, ChevronRight, Plus, Trash2 } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { InlineEditableText } from "../../ui/editors/InlineEditableText";
import { JsonTextEditor } from "../../ui/editors/JsonTextEditor";
import { useContextMenuTrigger } from "../../ui/widgets/context-menu";
import { FieldTypeSelect } from "../inputs/FieldTypeSelect";
import { CreateValueInput, INLINE_VALUE_INPUT_DEFAULTS } from "../inputs/value-inputs";
import { convertValueToType, defaultValueForType, parseEditText, valueToEditText } from "../values/display-logic";
import { detectValueType, isPlainMap, type FirestoreValueType } from "../values/wire-logic";
import { duplicateKeys, fieldRowsOf, fieldRowsToData, isFieldRowList, newRowId, type FieldRow } from "./field-rows";

const isContainerType = (type: FirestoreValueType) => type === "map" || type === "array";

function converted(value: unknown, type: FirestoreValueType): unknown {
  const result = convertValueToType(value, type);
  return result.ok ? result.value : defaultValueForType(type);
}

function Toggle({ open, label, onToggle }: { open: boolean; label: string; onToggle: () => void }) {
  return (
    <button type="button" aria-label={label} className="inline-flex size-4 shrink-0 items-center justify-center text-muted" onClick={onToggle}>
      {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
    </button>
  );
}

function Nested({ children }: { children: ReactNode }) {
  return <div className="ml-4 border-l border-border pl-2">{children}</div>;
}

/** The value area of a row or item: a summary or the type's word for containers, else the value cell. */
function ValueArea({ type, value, open, onValue }: { type: FirestoreValueType; value: unknown; open: boolean; onValue: (value: unknown) => void }) {
  const t = useTranslator();
  if (isContainerType(type)) {
    if (open) return <span className="text-xs text-muted italic">{type === "map" ? t("firestore.mapType") : t("firestore.arrayType")}</span>;
    const count = type === "array" ? (Array.isArray(value) ? value.length : 0) : isFieldRowList(value) ? value.length : isPlainMap(value) ? Object.keys(value).length : 0;
    return <span className="font-mono text-xs text-muted">{type === "array" ? `[${count}]` : `{${count}}`}</span>;
  }
  return (
    <CreateValueInput
      type={type}
      value={value}
      onValueChange={onValue}
      onInputChange={(text, kind) => onValue(parseEditText(text, kind))}
      ariaLabel={t("firestore.editValue")}
    />
  );
}

function NestedEditor({ type, value, level, onValue }: { type: FirestoreValueType; value: unknown; level: number; onValue: (value: unknown) => void }) {
  if (type === "map" && (isFieldRowList(value) || isPlainMap(value))) return <MapFieldsEditor data={value} onChange={onValue} level={level + 1} />;
  if (type === "array" && Array.isArray(value)) return <ArrayItemsEditor items={value} onChange={onValue} level={level + 1} />;
  if (type === "map") return null;
  return (
    <JsonTextEditor value={valueToEditText(value, type)} onChange={(text) => onValue(parseEditText(text, type))} minHeight="60px" maxHeight="120px" showPrettify={false} showInsertTimestamp={false} />
  );
}

export interface MapFieldsEditorProps {
  data: FieldRow[] | Record<string, unknown>;
  onChange: (data: FieldRow[] | Record<string, unknown>) => void;
  level?: number;
  onValidationChange?: (hasDuplicates: boolean, duplicateKeys: string[]) => void;
}

/** The fields of one map as rows of name, type and value; maps and arrays open into nested editors. */
export function MapFieldsEditor({ data, onChange, level = 0, onValidationChange }: MapFieldsEditorProps) {
  const t = useTranslator();
  const contextMenu = useContextMenuTrigger();
  const [rows, setRows] = useState<FieldRow[]>(() => fieldRowsOf(data));
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set());
  const known = useRef<unknown>(data);
  if (known.current !== data) {
    known.current = data;
    setRows(fieldRowsOf(data));
  }
  const asList = isFieldRowList(data);

  const handUp = (next: FieldRow[]) => {
    const out = asList ? next : fieldRowsToData(next);
    known.current = out;
    onChange(out);
  };
  const update = (next: FieldRow[], send = true) => {
    setRows(next);
    if (send) handUp(next);
  };
  const patchRow = (id: string, patch: Partial<FieldRow>, send = true) => update(rows.map((row) => (row.id === id ? { ...row, ...patch } : row)), send);

  useEffect(() => {
    if (level !== 0 || !onValidationChange) return;
    const duplicates = duplicateKeys(rows);
    onValidationChange(duplicates.length > 0, duplicates);
  }, [rows, level, onValidationChange]);

  const setOpenFor = (key: string, isOpen: boolean) =>
    setOpen((previous) => {
      const next = new Set(previous);
      if (isOpen) next.add(key);
      else next.delete(key);
      return next;
    });

  return (
    <div className="flex flex-col gap-0.5" data-testid={`map-fields-editor-${level}`}>
      {rows.map((row) => {
        const isOpen = open.has(row.key);
        const container = isContainerType(row.type);
        return (
          <div key={row.id}>
            <div
              className="flex min-h-7 items-center gap-1"
              data-testid={`field-row-${row.key}`}
              onContextMenu={contextMenu([{ key: "delete", label: t("firestore.deleteField"), color: "danger", icon: <Trash2 size={14} /> }], () =>
                update(rows.filter((other) => other.id !== row.id)),
              )}
            >
              {container ? (
                <Toggle open={isOpen} label={`${isOpen ? "Collapse" : "Expand"} field ${row.key}`} onToggle={() => setOpenFor(row.key, !isOpen)} />
              ) : (
                <span className="size-4 shrink-0" />
              )}
              <InlineEditableText
                {...INLINE_VALUE_INPUT_DEFAULTS}
                value={row.key}
                placeholder="name"
                aria-label="Field name"
                suffix=":"
                onChange={(key) => patchRow(row.id, { key }, false)}
                onCommit={() => handUp(rows)}
                onCancel={() => handUp(rows)}
              />
              <FieldTypeSelect
                value={row.type}
                ariaLabel={t("aria.fieldType")}
                showOptionIcons
                onTypeChange={(type) => {
                  if (type === row.type) return;
                  const value = type === "map" ? [] : converted(row.value, type);
                  if (isContainerType(type)) setOpenFor(row.key, true);
                  patchRow(row.id, { type, value });
                }}
              />
              <ValueArea type={row.type} value={row.value} open={isOpen} onValue={(value) => patchRow(row.id, { value })} />
            </div>
            {isOpen && (
              <Nested>
                <NestedEditor type={row.type} value={row.value} level={level} onValue={(value) => patchRow(row.id, { value })} />
              </Nested>
            )}
          </div>
        );
      })}
      <Button
        size="sm"
        variant="ghost"
        className="self-start"
        onPress={() => update([...rows, { id: newRowId(), key: `field${rows.length + 1}`, type: "string", value: "" }])}
        data-testid={`map-add-field-${level}`}
      >
        <Plus size={14} /> {t("firestore.addField")}
      </Button>
    </div>
  );
}

export interface ArrayItemsEditorProps {
  items: unknown[];
  onChange: (items: unknown[]) => void;
  level?: number;
}

/** The items of one array: position, type and value; an array cannot hold an array. */
export function ArrayItemsEditor({ items, onChange, level = 0 }: ArrayItemsEditorProps) {
  const t = useTranslator();
  const contextMenu = useContextMenuTrigger();
  const [chosen, setChosen] = useState<Record<number, FirestoreValueType>>({});
  const [open, setOpen] = useState<ReadonlySet<number>>(() => new Set());
  const typeAt = (index: number) => chosen[index] ?? detectValueType(items[index]);
  const replace = (index: number, value: unknown) => onChange(items.map((item, i) => (i === index ? value : item)));
  const shiftDown = <T,>(entries: Iterable<[number, T]>, removed: number) =>
    [...entries].filter(([i]) => i !== removed).map(([i, v]) => [i > removed ? i - 1 : i, v] as [number, T]);

  return (
    <div className="flex flex-col gap-0.5" data-testid={`array-items-editor-${level}`}>
      {items.length === 0 && <span className="text-xs text-muted">{t("firestore.noItems")}</span>}
      {items.map((item, index) => {
        const type = typeAt(index);
        const container = isContainerType(type);
        const isOpen = open.has(index);
        return (
          <div key={index}>
            <div
              className={`flex min-h-7 items-center gap-1 ${container && !isOpen ? "bg-default/30" : ""}`}
              data-testid={`array-item-${index}`}
              onContextMenu={contextMenu([{ key: "delete", label: t("firestore.deleteItem"), color: "danger", icon: <Trash2 size={14} /> }], () => {
                setChosen(Object.fromEntries(shiftDown(Object.entries(chosen).map(([i, v]) => [Number(i), v]), index)));
                setOpen(new Set(shiftDown([...open].map((i) => [i, true]), index).map(([i]) => i)));
                onChange(items.filter((_, i) => i !== index));
              })}
            >
              {container ? (
                <Toggle
                  open={isOpen}
                  label={`${isOpen ? "Collapse" : "Expand"} item ${index}`}
                  onToggle={() =>
                    setOpen((previous) => {
                      const next = new Set(previous);
                      if (next.has(index)) next.delete(index);
                      else next.add(index);
                      return next;
                    })
                  }
                />
              ) : (
                <span className="size-4 shrink-0" />
              )}
              <span className="w-6 shrink-0 font-mono text-xs text-muted">[{index}]</span>
              <FieldTypeSelect
                value={type}
                ariaLabel={t("aria.fieldType")}
                disallowArrayType
                showOptionIcons
                onTypeChange={(next) => {
                  if (next === "array") return;
                  setChosen((previous) => ({ ...previous, [index]: next }));
                  replace(index, converted(item, next));
                }}
              />
              <ValueArea type={type} value={item} open={isOpen} onValue={(value) => replace(index, value)} />
            </div>
            {isOpen && ((type === "map" && isPlainMap(item)) || (type === "array" && Array.isArray(item))) && (
              <Nested>
                <NestedEditor type={type} value={item} level={level} onValue={(value) => replace(index, value)} />
              </Nested>
            )}
          </div>
        );
      })}
      <Button size="sm" variant="ghost" className="self-start" onPress={() => onChange([...items, ""])} data-testid={`array-add-item-${level}`}>
        <Plus size={14} /> {t("firestore.addItem")}
      </Button>
    </div>
  );
}
