import { Button, cn, ComboBox, InputGroup, ListBox, Select } from "@heroui/react";
import "../../ui/kit-styles.css";
import { useAtom, useAtomValue, useSetAtom } from "jotai";
import { ArrowDown, ArrowUp, Plus, X } from "lucide-react";
import { useMemo } from "react";
import { currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { useTranslator } from "../../foundation/i18n";
import { openExternalUrlWithToast } from "../../ui/helpers/open-external";
import { PlainSwitch, TextInput } from "../../ui/widgets/inputs";
import { useCollectionDocumentIds, useCollectionDocumentsData } from "../cache/cache-atoms";
import { valueTypeIcon } from "../inputs/FieldTypeSelect";
import { TimestampPicker } from "../inputs/TimestampPicker";
import { runLiveQueryAtom } from "../loading/load-atoms";
import { collectionFiltersAtom, liveQueryErrorByPathAtom, runningQueryPathAtom } from "../query/query-atoms";
import {
  collectFieldPaths,
  DEFAULT_SORT_CLAUSE,
  DOCUMENT_ID_FIELD,
  EMPTY_QUERY_STATE,
  FILTER_VALUE_TYPES,
  hasQueryState,
  type FilterOperator,
  type FilterValueType,
  type FirestoreFilterClause,
  type FirestoreQueryState,
} from "../query/query-logic";
import {
  addFilter,
  consoleLinkOf,
  fieldChangePatch,
  isDefaultFilterClause,
  isListOperator,
  operatorLabelKey,
  operatorsForField,
  parseLimitText,
  patchFilter,
  removeFilter,
  shownFilters,
  type FieldChoice,
  type ShownDocument,
} from "./builder-logic";

const MONO = "font-mono text-xs";

export interface FieldPathComboProps {
  value: string;
  onChange: (text: string) => void;
  fields: readonly FieldChoice[];
  ariaLabel: string;
  placeholder: string;
  className?: string;
  fullWidth?: boolean;
}

/** A field path typed freely or chosen among the collection's fields ("Document ID" chooses "$id"). */
export function FieldPathCombo({ value, onChange, fields, ariaLabel, placeholder, className, fullWidth }: FieldPathComboProps) {
  return (
    <ComboBox
      aria-label={ariaLabel}
      allowsCustomValue
      menuTrigger="focus"
      inputValue={value}
      onInputChange={onChange}
      selectedKey={fields.some((field) => field.key === value) ? value : null}
      onSelectionChange={(key) => {
        if (key !== null) onChange(String(key));
      }}
      items={fields.map((field) => ({ id: field.key, label: field.label }))}
      className={cn(fullWidth && "w-full", className)}
    >
      <ComboBox.InputGroup>
        <TextInput placeholder={placeholder} className={MONO} aria-label={ariaLabel} />
      </ComboBox.InputGroup>
      <ComboBox.Popover>
        <ListBox>
          {(item: { id: string; label: string }) => (
            <ListBox.Item id={item.id} textValue={item.label}>
              <span className={MONO}>{item.label}</span>
              <ListBox.ItemIndicator />
            </ListBox.Item>
          )}
        </ListBox>
      </ComboBox.Popover>
    </ComboBox>
  );
}

export function FilterValueTypeSelect({ value, onChange, ariaLabel }: { value: FilterValueType; onChange: (type: FilterValueType) => void; ariaLabel: string }) {
  return (
    <Select aria-label={ariaLabel} value={value} onChange={(key) => key !== null && onChange(String(key) as FilterValueType)} className="w-8">
      <Select.Trigger className="flex size-8 min-w-8 items-center justify-center p-0 text-muted" data-testid="filter-value-type">
        {valueTypeIcon(value)}
      </Select.Trigger>
      <Select.Popover className="min-w-32">
        <ListBox aria-label={ariaLabel}>
          {FILTER_VALUE_TYPES.map((type) => (
            <ListBox.Item key={type} id={type} textValue={type}>
              {valueTypeIcon(type)}
              <span className={MONO}>{type}</span>
            </ListBox.Item>
          ))}
        </ListBox>
      </Select.Popover>
    </Select>
  );
}

const asDate = (text: string) => {
  if (text.trim() === "") return null;
  const date = new Date(text);
  return Number.isNaN(date.getTime()) ? null : date;
};

export function FilterValueInput({
  clause,
  onValueChange,
  onTypeChange,
  typeAriaLabel,
  valueLabel,
  listLabel,
}: {
  clause: FirestoreFilterClause;
  onValueChange: (text: string) => void;
  onTypeChange: (type: FilterValueType) => void;
  typeAriaLabel: string;
  valueLabel: string;
  listLabel: string;
}) {
  const list = isListOperator(clause.op);
  let editor;
  if (clause.type === "null") editor = <span className="px-2 text-xs text-muted italic">null</span>;
  else if (clause.type === "timestamp" && !list)
    editor = (
      <TimestampPicker
        aria-label={valueLabel}
        value={asDate(clause.value)}
        onChange={(date) => onValueChange(date ? date.toISOString() : "")}
        groupClassName="border-0 bg-transparent shadow-none"
      />
    );
  else if (clause.type === "boolean" && !list)
    editor = <PlainSwitch size="sm" label={valueLabel} isSelected={clause.value.trim().toLowerCase() === "true"} onChange={(on) => onValueChange(on ? "true" : "false")} />;
  else
    editor = (
      <InputGroup.Input
        aria-label={list ? listLabel : valueLabel}
        placeholder={list ? listLabel : valueLabel}
        type={clause.type === "number" && !list ? "number" : "text"}
        autoCorrect="off"
        autoCapitalize="off"
        className={MONO}
        value={clause.value}
        onChange={(event) => onValueChange(event.target.value)}
      />
    );
  return (
    <InputGroup variant="secondary" className="h-8 min-w-32 flex-1">
      <InputGroup.Prefix className="p-0">
        <FilterValueTypeSelect value={clause.type} onChange={onTypeChange} ariaLabel={typeAriaLabel} />
      </InputGroup.Prefix>
      {editor}
    </InputGroup>
  );
}

export interface FilterClauseRowProps {
  clause: FirestoreFilterClause;
  index: number;
  documents: readonly ShownDocument[];
  fields: readonly FieldChoice[];
  onPatch: (index: number, patch: Partial<FirestoreFilterClause>) => void;
  onRemove: (index: number) => void;
  canRemove: boolean;
}

export function FilterClauseRow({ clause, index, documents, fields, onPatch, onRemove, canRemove }: FilterClauseRowProps) {
  const t = useTranslator();
  const operators = operatorsForField(documents, clause.field);
  return (
    <div className="flex items-center gap-1.5" data-testid={`filter-row-${index}`}>
      <FieldPathCombo
        value={clause.field}
        onChange={(field) => onPatch(index, fieldChangePatch(clause, field, documents))}
        fields={fields}
        ariaLabel={t("firestore.sortFilter.field")}
        placeholder={t("firestore.sortFilter.fieldPlaceholder")}
        className="min-w-32 flex-1"
      />
      <Select aria-label={t("firestore.sortFilter.operator")} value={clause.op} onChange={(key) => key !== null && onPatch(index, { op: String(key) as FilterOperator })} className="w-30" variant="secondary">
        <Select.Trigger data-testid={`filter-operator-${index}`}>
          <span className={MONO}>{clause.op}</span>
        </Select.Trigger>
        <Select.Popover className="min-w-72">
          <ListBox aria-label={t("firestore.sortFilter.operator")}>
            {operators.map((op) => (
              <ListBox.Item key={op} id={op} textValue={t(operatorLabelKey(op))}>
                {t(operatorLabelKey(op))}
              </ListBox.Item>
            ))}
          </ListBox>
        </Select.Popover>
      </Select>
      <FilterValueInput
        clause={clause}
        onValueChange={(value) => onPatch(index, { value })}
        onTypeChange={(type) => onPatch(index, { type, value: type === "boolean" ? "false" : "" })}
        typeAriaLabel={t("firestore.sortFilter.valueType")}
        valueLabel={t("firestore.sortFilter.value")}
        listLabel={t("firestore.sortFilter.valuesCsv")}
      />
      {canRemove ? (
        <Button isIconOnly size="sm" variant="ghost" aria-label={t("firestore.sortFilter.removeClause")} onPress={() => onRemove(index)}>
          <X size={14} />
        </Button>
      ) : (
        <span className="size-8 shrink-0" />
      )}
    </div>
  );
}

export interface QueryBuilderProps {
  value: FirestoreQueryState;
  onChange: (state: FirestoreQueryState) => void;
  fields: readonly FieldChoice[];
  documents: readonly ShownDocument[];
  isLive?: boolean;
  onRun?: () => void;
  onClearLive?: () => void;
  isRunning?: boolean;
  queryError?: string | null;
}

export function QueryBuilder({ value, onChange, fields, documents, isLive = false, onRun, onClearLive, isRunning = false, queryError }: QueryBuilderProps) {
  const t = useTranslator();
  const rows = shownFilters(value);
  const link = queryError ? consoleLinkOf(queryError) : null;
  const setSort = (index: number, patch: Partial<FirestoreQueryState["sorts"][number]>) =>
    onChange({ ...value, sorts: value.sorts.map((sort, i) => (i === index ? { ...sort, ...patch } : sort)) });
  return (
    <div className="flex flex-col gap-2 border-b border-border p-2" data-testid="query-builder">
      <div className="flex items-center justify-between gap-2">
        <span className="text-xs font-medium">{t("firestore.sortFilter.where")}</span>
        <div className="flex items-center gap-1">
          <Button
            size="sm"
            variant="ghost"
            isDisabled={!hasQueryState(value)}
            onPress={() => {
              onChange(EMPTY_QUERY_STATE);
              onClearLive?.();
            }}
            data-testid="query-clear-all"
          >
            {t("firestore.sortFilter.clearAll")}
          </Button>
          {isLive && onRun && (
            <Button size="sm" variant="primary" isDisabled={isRunning} onPress={onRun} data-testid="query-run">
              {t("firestore.sortFilter.run")}
            </Button>
          )}
          <Button isIconOnly size="sm" variant="ghost" aria-label={t("firestore.sortFilter.addFilter")} onPress={() => onChange(addFilter(value))}>
            <Plus size={14} />
          </Button>
        </div>
      </div>
      {rows.map((clause, index) => (
        <FilterClauseRow
          key={index}
          clause={clause}
          index={index}
          documents={documents}
          fields={fields}
          onPatch={(i, patch) => onChange(patchFilter(value, i, patch))}
          onRemove={(i) => onChange(removeFilter(value, i))}
          canRemove={rows.length > 1 || !isDefaultFilterClause(clause)}
        />
      ))}
      <div className="flex flex-wrap items-center gap-1.5">
        <span className="text-xs text-muted">{t("firestore.sortFilter.order")}</span>
        {value.sorts.map((sort, index) => (
          <span key={index} className="flex items-center gap-0.5">
            <FieldPathCombo
              value={sort.field}
              onChange={(field) => setSort(index, { field })}
              fields={fields}
              ariaLabel={t("firestore.sortFilter.sortBy")}
              placeholder={t("firestore.sortFilter.fieldPlaceholder")}
              className="w-36"
            />
            <Button
              isIconOnly
              size="sm"
              variant="ghost"
              aria-label={sort.direction === "ascending" ? t("firestore.sortFilter.ascending") : t("firestore.sortFilter.descending")}
              onPress={() => setSort(index, { direction: sort.direction === "ascending" ? "descending" : "ascending" })}
            >
              {sort.direction === "ascending" ? <ArrowUp size={14} /> : <ArrowDown size={14} />}
            </Button>
            <Button isIconOnly size="sm" variant="ghost" aria-label={t("firestore.sortFilter.removeClause")} onPress={() => onChange({ ...value, sorts: value.sorts.filter((_, i) => i !== index) })}>
              <X size={12} />
            </Button>
          </span>
        ))}
        <Button isIconOnly size="sm" variant="ghost" aria-label={t("firestore.sortFilter.addSort")} onPress={() => onChange({ ...value, sorts: [...value.sorts, { ...DEFAULT_SORT_CLAUSE }] })}>
          <Plus size={14} />
        </Button>
        <span className="text-xs text-muted">{t("firestore.sortFilter.limit")}</span>
        <TextInput
          type="number"
          min={1}
          aria-label={t("firestore.sortFilter.limit")}
          placeholder={t("firestore.sortFilter.limitAuto")}
          className="h-8 w-20"
          value={value.limit === null ? "" : String(value.limit)}
          onChange={(event) => onChange({ ...value, limit: parseLimitText(event.target.value) })}
        />
      </div>
      {queryError && (
        <p className="text-xs text-danger" data-testid="query-error">
          {queryError}
          {link && (
            <>
              {" "}
              <a
                href={link}
                className="underline"
                rel="noreferrer noopener"
                onClick={(event) => {
                  event.preventDefault();
                  openExternalUrlWithToast(link, t);
                }}
              >
                {t("firestore.sortFilter.createIndex")}
              </a>
            </>
          )}
        </p>
      )}
    </div>
  );
}

/** The query bar of one collection: its stored state, the fields of its shown documents, and Run on live projects. */
export function CollectionQueryBar({ collectionPath }: { collectionPath: readonly string[] }) {
  const t = useTranslator();
  const key = collectionPath.join("/");
  const [filters, setFilters] = useAtom(collectionFiltersAtom);
  const state = (filters as Record<string, FirestoreQueryState>)[key] ?? EMPTY_QUERY_STATE;
  const ids = useCollectionDocumentIds(collectionPath);
  const data = useCollectionDocumentsData(collectionPath);
  const documents = useMemo(() => ids.map((id) => ({ id, data: data[id] ?? {} })), [ids, data]);
  const fields = useMemo(
    () =>
      collectFieldPaths(
        documents.map((document) => document.data),
        { maxDepth: 8, includeDocumentId: true },
      ).map((path) => ({ key: path, label: path === DOCUMENT_ID_FIELD ? t("firestore.sortFilter.documentId") : path })),
    [documents, t],
  );
  const live = isLiveConnection(useAtomValue(currentConnectionAtom));
  const runLiveQuery = useSetAtom(runLiveQueryAtom);
  const error = useAtomValue(liveQueryErrorByPathAtom)[key] ?? null;
  const running = useAtomValue(runningQueryPathAtom) === key;
  const store = (next: FirestoreQueryState) => setFilters((previous: Record<string, FirestoreQueryState>) => ({ ...previous, [key]: next }));
  return (
    <QueryBuilder
      value={state}
      onChange={store}
      fields={fields}
      documents={documents}
      isLive={live}
      onRun={live ? () => void runLiveQuery({ collectionPath: [...collectionPath], queryState: state }) : undefined}
      onClearLive={live ? () => void runLiveQuery({ collectionPath: [...collectionPath], queryState: EMPTY_QUERY_STATE }) : undefined}
      isRunning={running}
      queryError={live ? error : null}
    />
  );
}
