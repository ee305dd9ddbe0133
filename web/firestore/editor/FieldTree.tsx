import { Button, cn } from "@heroui/react";
import { ArrowUpRight, ChevronDown, ChevronRight, Plus } from "lucide-react";
import { createContext, useContext, useEffect, useMemo, useRef, useState, type MouseEvent, type MutableRefObject, type SyntheticEvent } from "react";
import { useTranslator } from "../../foundation/i18n";
import { InlineEditableText } from "../../ui/editors/InlineEditableText";
import { MOD_KEY_LABEL } from "../../ui/widgets/shortcuts";
import { HintTooltip } from "../../ui/widgets/tooltip";
import type { FirestoreDataTree } from "../cache/tree-logic";
import { FieldTypeSelect, valueTypeIcon } from "../inputs/FieldTypeSelect";
import { documentExistsInTree, referencePathStatus } from "../paths/path-texts";
import { commitEditText, type FirestoreDisplayPrefs } from "../values/display-logic";
import { detectValueType, isPlainMap, parseFieldPath, referencePathOf, type FirestoreValueType } from "../values/wire-logic";
import {
  dottedPath,
  guessReferencedCollection,
  matchesSearch,
  pathTestId,
  samePath,
  sortedKeys,
  startsWith,
  valueSummary,
  type DraftField,
  type EditingState,
  type ExpandCommand,
  type FieldPath,
  type RenamingState,
} from "./editor-logic";
import { FieldValueCell, type ReferenceCellInfo } from "./FieldValueCell";

export interface FieldTreeHandlers {
  onStartEdit: (path: FieldPath, value: unknown, type: FirestoreValueType) => void;
  onInputChange: (text: string) => void;
  onCancelEdit: () => void;
  onSaveValue: (path: FieldPath, value: unknown) => void;
  onTypeChange: (type: FirestoreValueType, value: unknown, path: FieldPath) => void;
  onStartRename: (path: FieldPath, name: string) => void;
  onRenameChange: (text: string) => void;
  onSaveRename: (path: FieldPath, name: string) => void;
  onCancelRename: () => void;
  onDeleteField: (path: FieldPath) => void;
  onAddField: (parentPath: FieldPath) => void;
  onAddArrayItem: (parentPath: FieldPath, array: unknown[]) => void;
  onDraftKeyChange: (text: string) => void;
  onDraftValueChange: (text: string) => void;
  onCommitDraft: (text?: string) => void;
  onAbortDraft: () => void;
  getContextMenuHandler: (path: FieldPath) => (event: MouseEvent) => void;
  onNavigateToReferencePath: (text: string) => void;
  onNavigateToDocument: (collectionId: string, documentId: string) => void;
  onAutoExpandConsumed: () => void;
}

/** What every level of one document's tree shares: the editor's state and handlers. */
export interface FieldTreeShared extends FieldTreeHandlers {
  searchTerm: string;
  editingState: EditingState | null;
  renamingState: RenamingState | null;
  draftField: DraftField | null;
  autoExpandPath: FieldPath | null;
  highlightedFieldPaths: readonly string[];
  highlightToken: number;
  rootCollections: readonly string[];
  allData: FirestoreDataTree | null;
  isLiveConnection: boolean;
  editingFieldRef: MutableRefObject<HTMLElement | null>;
  canWrite: boolean;
  displayPrefs: FirestoreDisplayPrefs;
}

export const ExpandCommandContext = createContext<ExpandCommand | null>(null);

const isContainer = (value: unknown) => Array.isArray(value) || isPlainMap(value);
const rowIndent = (level: number) => ({ paddingLeft: 8 + 16 * level });
const addIndent = (level: number) => ({ paddingLeft: 24 + 16 * level });
const textIsSelected = () => (window.getSelection()?.toString() ?? "") !== "";

function childName(step: string | number) {
  return typeof step === "number" ? String(step) : step;
}

function useOpenChildren(data: unknown, path: FieldPath, shared: FieldTreeShared) {
  const [open, setOpen] = useState<ReadonlySet<string>>(() => new Set());
  const command = useContext(ExpandCommandContext);
  const dataRef = useRef(data);
  dataRef.current = data;

  useEffect(() => {
    if (!command) return;
    if (command.mode === "collapse") {
      setOpen(new Set());
      return;
    }
    const current = dataRef.current;
    const names = Array.isArray(current)
      ? current.flatMap((item, i) => (isContainer(item) ? [String(i)] : []))
      : isPlainMap(current)
        ? Object.keys(current).filter((key) => isContainer(current[key]))
        : [];
    setOpen(new Set(names));
  }, [command]);

  const { autoExpandPath, onAutoExpandConsumed } = shared;
  useEffect(() => {
    if (!autoExpandPath || autoExpandPath.length !== path.length + 1 || !startsWith(autoExpandPath, path)) return;
    const name = childName(autoExpandPath[path.length]);
    setOpen((prev) => new Set(prev).add(name));
    onAutoExpandConsumed();
    // The path's text stands for the path.
  }, [autoExpandPath, dottedPath(path), onAutoExpandConsumed]);

  const { highlightedFieldPaths, highlightToken } = shared;
  useEffect(() => {
    const names = highlightedFieldPaths
      .map(parseFieldPath)
      .filter((steps) => steps.length > path.length + 1 && startsWith(steps, path))
      .map((steps) => childName(steps[path.length]));
    if (names.length > 0) setOpen((prev) => new Set([...prev, ...names]));
  }, [highlightedFieldPaths, highlightToken, dottedPath(path)]);

  const toggle = (name: string) =>
    setOpen((prev) => {
      const next = new Set(prev);
      if (next.has(name)) next.delete(name);
      else next.add(name);
      return next;
    });
  return { open, toggle };
}

function IdLink({ collection, value, onNavigate }: { collection: string; value: string; onNavigate: () => void }) {
  const t = useTranslator();
  const path = `${collection}/${value}`;
  return (
    <HintTooltip label={t("tooltips.navigateToPath", { path })}>
      <Button isIconOnly size="sm" variant="ghost" className="size-5 min-w-5 shrink-0" aria-label={`Navigate to ${path}`} onPress={onNavigate}>
        <ArrowUpRight size={12} />
      </Button>
    </HintTooltip>
  );
}

interface RowProps {
  shared: FieldTreeShared;
  level: number;
  path: FieldPath;
  name: string | number;
  value: unknown;
  isOpen: boolean;
  onToggle: () => void;
  inArray: boolean;
}

function FieldRow({ shared, level, path, name, value, isOpen, onToggle, inArray }: RowProps) {
  const t = useTranslator();
  const { canWrite, editingState, renamingState, displayPrefs: prefs } = shared;
  const container = isContainer(value);
  const kind = detectValueType(value);
  const editing = editingState !== null && samePath(editingState.path, path);
  const renaming = renamingState !== null && samePath(renamingState.path, path);
  const highlighted = shared.highlightedFieldPaths.includes(dottedPath(path));

  const referenceText = kind === "reference" ? (referencePathOf(value) ?? "") : "";
  const referenceStatus = kind === "reference" ? referencePathStatus(referenceText, { allData: shared.isLiveConnection ? null : shared.allData }) : null;

  const activateValue = (event?: SyntheticEvent) => {
    if (kind === "reference" && referenceStatus !== "invalid" && referenceText !== "" && !textIsSelected()) {
      const modifier = event && "ctrlKey" in event && ((event as MouseEvent).ctrlKey || (event as MouseEvent).metaKey);
      if (!canWrite || modifier) {
        shared.onNavigateToReferencePath(referenceText);
        return;
      }
    }
    if (canWrite && !editing) shared.onStartEdit(path, value, kind);
  };

  const reference: ReferenceCellInfo | undefined =
    kind === "reference"
      ? {
          path: referenceText,
          status: referenceStatus!,
          onNavigate: () => shared.onNavigateToReferencePath(referenceText),
          invalidPathTooltip: t("tooltips.referencePathInvalid"),
          navigateTooltip: canWrite ? t("tooltips.clickToEditOrNavigate", { modKey: MOD_KEY_LABEL }) : t("tooltips.clickToNavigate"),
        }
      : undefined;

  const linkCollection = typeof name === "string" && typeof value === "string" && value !== "" && !editing ? guessReferencedCollection(name, shared.rootCollections) : null;
  const showLink = linkCollection !== null && (shared.isLiveConnection || (shared.allData !== null && documentExistsInTree(shared.allData, `${linkCollection}/${value}`)));
  const testId = pathTestId(path);

  return (
    <>
      <div
        key={highlighted ? `flash-${shared.highlightToken}` : "row"}
        ref={(element) => {
          if (editing) shared.editingFieldRef.current = element;
        }}
        data-field-path={dottedPath(path)}
        data-testid={`firestore-field-row-${testId}`}
        className={cn(
          "group flex min-h-7 min-w-max items-center gap-1 pr-2 hover:bg-default/40",
          level === 0 && !inArray && "font-semibold",
          container && "cursor-pointer",
          highlighted && "firestore-field-changed",
        )}
        style={rowIndent(level)}
        onContextMenu={shared.getContextMenuHandler(path)}
        onClick={() => {
          if (container && !textIsSelected()) onToggle();
        }}
      >
        <span className="inline-flex size-4 shrink-0 items-center justify-center text-muted">
          {container && (isOpen ? <ChevronDown size={14} aria-label={t("aria.collapseField")} /> : <ChevronRight size={14} aria-label={t("aria.expandField")} />)}
        </span>
        {inArray ? (
          <span className="shrink-0 font-mono text-sm text-muted select-text">[{name}]:</span>
        ) : (
          <InlineEditableText
            data-testid={`firestore-field-key-${testId}`}
            value={renaming ? renamingState.newName : String(name)}
            onChange={shared.onRenameChange}
            onCommit={(text) => (text.trim() === "" ? shared.onCancelRename() : shared.onSaveRename(path, text.trim()))}
            onCancel={shared.onCancelRename}
            editing={renaming}
            onActivate={() => canWrite && shared.onStartRename(path, String(name))}
            disabled={!canWrite}
            suffix=":"
            aria-label={t("aria.fieldName")}
            className="shrink-0"
          />
        )}
        {canWrite ? (
          <FieldTypeSelect
            value={editing ? editingState.type : kind}
            onTypeChange={(type) => shared.onTypeChange(type, value, path)}
            ariaLabel={t("aria.fieldType")}
            disallowArrayType={inArray}
            referenceStatus={referenceStatus}
            onClick={(event) => event.stopPropagation()}
            data-testid={`firestore-field-type-${testId}`}
          />
        ) : (
          <span className="inline-flex text-muted">{valueTypeIcon(kind, referenceStatus)}</span>
        )}
        {container ? (
          !isOpen && <span className="font-mono text-sm text-muted">{Array.isArray(value) ? `[${value.length}]` : `{${Object.keys(value as object).length}}`}</span>
        ) : (
          <span
            className={cn("flex min-w-0 items-center gap-1", !editing && "flex-1")}
            onClick={(event) => {
              event.stopPropagation();
              if (canWrite && !editing) activateValue(event);
            }}
          >
            <FieldValueCell
              type={editing ? editingState.type : kind}
              value={value}
              draft={editing ? editingState.value : ""}
              editing={editing}
              searchHighlight={matchesSearch(value, shared.searchTerm, prefs)}
              onDraftChange={shared.onInputChange}
              onCommit={(text) => commitEditText(text, editingState?.type ?? kind, value, kind, (parsed) => shared.onSaveValue(path, parsed), shared.onCancelEdit)}
              onCancel={shared.onCancelEdit}
              onActivate={activateValue}
              canWrite={canWrite}
              reference={reference}
              dataTestId={editing ? `firestore-edit-field-${testId}` : `firestore-edit-cell-${testId}`}
              prefs={prefs}
            />
            {showLink && <IdLink collection={linkCollection} value={value as string} onNavigate={() => shared.onNavigateToDocument(linkCollection, value as string)} />}
          </span>
        )}
      </div>
      {container && isOpen && <FieldTree shared={shared} data={value} level={level + 1} path={path} />}
    </>
  );
}

function DraftRow({ shared, level, path, arrayLength }: { shared: FieldTreeShared; level: number; path: FieldPath; arrayLength: number | null }) {
  const t = useTranslator();
  const draft = shared.draftField!;
  const container = draft.type === "map" || draft.type === "array";
  const rowPath = arrayLength === null ? [...path, draft.key] : [...path, arrayLength];
  return (
    <div
      ref={(element) => {
        shared.editingFieldRef.current = element;
      }}
      data-testid="firestore-draft-row"
      className="flex min-h-7 min-w-max items-center gap-1 pr-2"
      style={rowIndent(level)}
    >
      <span className="size-4 shrink-0" />
      {arrayLength === null ? (
        <InlineEditableText
          data-testid="firestore-draft-key"
          value={draft.key}
          onChange={shared.onDraftKeyChange}
          onCommit={(text) => (text.trim() === "" ? shared.onAbortDraft() : shared.onDraftKeyChange(text))}
          onCancel={shared.onAbortDraft}
          editing
          commitOnBlur={false}
          suffix=":"
          aria-label={draft.key || "new field"}
          className="shrink-0"
        />
      ) : (
        <span className="shrink-0 font-mono text-sm text-muted">[{arrayLength}]:</span>
      )}
      <FieldTypeSelect
        value={draft.type}
        onTypeChange={(type) => shared.onTypeChange(type, undefined, rowPath)}
        ariaLabel={t("aria.fieldType")}
        disallowArrayType={arrayLength !== null}
        data-testid="firestore-draft-type"
      />
      {container ? (
        <span className="font-mono text-sm text-muted">{draft.type === "map" ? "{0}" : "[0]"}</span>
      ) : (
        <FieldValueCell
          type={draft.type}
          value={undefined}
          draft={draft.value}
          editing
          searchHighlight={false}
          onDraftChange={shared.onDraftValueChange}
          onCommit={(text) => shared.onCommitDraft(text)}
          onCancel={shared.onAbortDraft}
          onActivate={() => {}}
          canWrite
          dataTestId="firestore-draft-value"
          prefs={shared.displayPrefs}
        />
      )}
    </div>
  );
}

export interface FieldTreeProps {
  shared: FieldTreeShared;
  data: unknown;
  level: number;
  path: FieldPath;
}

/** The fields of a document, or of one map or array inside it, one level deeper per nesting. */
export function FieldTree({ shared, data, level, path }: FieldTreeProps) {
  const t = useTranslator();
  const { open, toggle } = useOpenChildren(data, path, shared);
  const { canWrite, draftField } = shared;
  const keys = useMemo(() => (isPlainMap(data) ? sortedKeys(data) : []), [data]);

  if (data === null || data === undefined) return <span className="px-2 font-mono text-sm text-muted">{data === null ? "null" : "undefined"}</span>;
  if (!Array.isArray(data) && !isPlainMap(data)) {
    const kind = detectValueType(data);
    return (
      <span className="px-2 font-mono text-sm">
        {kind}: {valueSummary(data, shared.displayPrefs)}
      </span>
    );
  }

  const draftHere = canWrite && draftField !== null && samePath(draftField.parentPath, path);
  if (Array.isArray(data)) {
    return (
      <div role="group">
        {data.map((item, index) => (
          <FieldRow key={index} shared={shared} level={level} path={[...path, index]} name={index} value={item} isOpen={open.has(String(index))} onToggle={() => toggle(String(index))} inArray />
        ))}
        {draftHere && draftField.kind === "array" && <DraftRow shared={shared} level={level} path={path} arrayLength={data.length} />}
        {canWrite && (
          <button type="button" className="flex h-7 items-center gap-1 text-xs text-muted hover:text-accent" style={addIndent(level)} onClick={() => shared.onAddArrayItem(path, data)} data-testid={`firestore-add-item-${pathTestId(path)}`}>
            <Plus size={12} /> {t("firestore.addItem")}
          </button>
        )}
      </div>
    );
  }
  return (
    <div role="group">
      {keys.map((key) => (
        <FieldRow key={key} shared={shared} level={level} path={[...path, key]} name={key} value={data[key]} isOpen={open.has(key)} onToggle={() => toggle(key)} inArray={false} />
      ))}
      {draftHere && draftField.kind === "map" && <DraftRow shared={shared} level={level} path={path} arrayLength={null} />}
      {canWrite && (
        <button type="button" className="flex h-7 items-center gap-1 text-xs text-muted hover:text-accent" style={addIndent(level)} onClick={() => shared.onAddField(path)} data-testid={`firestore-add-field-${pathTestId(path)}`}>
          <Plus size={12} /> {t("firestore.addField")}
        </button>
      )}
    </div>
  );
}
