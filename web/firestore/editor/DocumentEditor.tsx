import { ChevronsDownUp, ChevronsUpDown } from "lucide-react";
import { useAtomValue, useSetAtom } from "jotai";
import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { useLocation, useNavigate } from "react-router";
import { currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { useTranslator } from "../../foundation/i18n";
import { firestoreDataRoute, parseFirestoreRoute } from "../../shell/routes/route-paths";
import { useContextMenuTrigger, type ContextMenuItem } from "../../ui/widgets/context-menu";
import { showToast } from "../../ui/widgets/toast";
import { HeaderActionButton } from "../../ui/widgets/toolbar";
import { usePageFilterState } from "../../ui/widgets/tab-scope";
import { useDocumentData, useFilteredFirestoreData, useSelectedDatabaseId } from "../cache/cache-atoms";
import { useFieldChangeHighlight } from "../loading/change-flash";
import { useCanWrite } from "../can-write";
import { useFirestoreDisplayPrefs } from "../values/display-prefs";
import { commitEditText, convertValueToType, defaultValueForType, isValidEditValue, parseEditText, valueToEditText } from "../values/display-logic";
import { detectValueType, FIELD_PATCH_MISSING, formatWireJson, isPlainMap, removeAtPath, toWireValue, type FirestoreValueType } from "../values/wire-logic";
import { updateDocumentAtom } from "../writes/edit-atoms";
import {
  dottedPath,
  hasIndex,
  isDraftPath,
  nextNewFieldName,
  samePath,
  valueAtPath,
  withValueAt,
  type DraftField,
  type EditingState,
  type ExpandCommand,
  type FieldPath,
  type RenamingState,
} from "./editor-logic";
import { ExpandCommandContext, FieldTree, type FieldTreeShared } from "./FieldTree";

const errorMessage = (error: unknown, unknown: string) => (error instanceof Error && error.message ? error.message : typeof error === "string" && error ? error : unknown);
const isInside = (target: EventTarget | null, selector: string) => target instanceof Element && target.closest(selector) !== null;
// Where a press or the focus may go without ending the edit: the pickers and their popovers.
const PICKER_SELECTOR = '[data-slot="select-trigger"], button[aria-haspopup], [role="listbox"], [data-slot="popover"], [role="dialog"], .react-aria-Popover, [data-trigger]';
const isEditableFocus = (element: Element | null) =>
  element instanceof HTMLInputElement || element instanceof HTMLTextAreaElement || (element instanceof HTMLElement && element.isContentEditable);

/** The tree view of one document: edits values, types and names of its fields in place. */
export function DocumentEditor({ path }: { path: readonly string[] }) {
  const t = useTranslator();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const selectedDatabaseId = useSelectedDatabaseId();
  const routeDatabaseId = parseFirestoreRoute(pathname).databaseId ?? selectedDatabaseId;
  const data = useDocumentData(path);
  const allData = useFilteredFirestoreData();
  const highlight = useFieldChangeHighlight(path);
  const connection = useAtomValue(currentConnectionAtom);
  const live = isLiveConnection(connection);
  const { canWrite } = useCanWrite();
  const searchTerm = usePageFilterState().text;
  const prefs = useFirestoreDisplayPrefs();
  const updateDocument = useSetAtom(updateDocumentAtom);
  const openContextMenu = useContextMenuTrigger();

  const [editing, setEditing] = useState<EditingState | null>(null);
  const [renaming, setRenaming] = useState<RenamingState | null>(null);
  const [draft, setDraftState] = useState<DraftField | null>(null);
  const [autoExpandPath, setAutoExpandPath] = useState<FieldPath | null>(null);
  const [expandCommand, setExpandCommand] = useState<ExpandCommand | null>(null);
  const draftRef = useRef<DraftField | null>(null);
  const editingRef = useRef<EditingState | null>(null);
  const dataRef = useRef(data);
  dataRef.current = data;
  editingRef.current = editing;
  const editingFieldRef = useRef<HTMLElement | null>(null);

  const setDraft = useCallback((next: DraftField | null | ((prev: DraftField | null) => DraftField | null)) => {
    const value = typeof next === "function" ? next(draftRef.current) : next;
    draftRef.current = value;
    setDraftState(value);
  }, []);

  const pathKey = path.join("/");
  useEffect(() => {
    setEditing(null);
    setRenaming(null);
    setDraft(null);
    setAutoExpandPath(null);
    setExpandCommand(null);
  }, [pathKey, setDraft]);

  const documentPath = useMemo(() => pathKey.split("/"), [pathKey]);
  const toastError = useCallback(
    (titleKey: string, error: unknown) => showToast({ title: t(titleKey), description: errorMessage(error, t("common.unknownError")), color: "danger" }),
    [t],
  );

  // A value goes in as a field patch, or, on a path through an array, as the whole document.
  const writeValueAt = useCallback(
    async (fieldPath: FieldPath, value: unknown) => {
      const wire = toWireValue(value);
      if (hasIndex(fieldPath)) await updateDocument({ path: documentPath, data: withValueAt(dataRef.current ?? {}, fieldPath, wire) });
      else await updateDocument({ path: documentPath, fieldPath: dottedPath(fieldPath), value: wire });
    },
    [documentPath, updateDocument],
  );

  const onSaveValue = useCallback(
    async (fieldPath: FieldPath, value: unknown) => {
      if (dataRef.current === null || !canWrite) return;
      try {
        await writeValueAt(fieldPath, value);
        setEditing((current) => (current && samePath(current.path, fieldPath) ? null : current));
      } catch (error) {
        toastError("firestore.errorSavingDocument", error);
      }
    },
    [canWrite, writeValueAt, toastError],
  );

  const onCommitDraft = useCallback(
    async (text?: string) => {
      const current = draftRef.current;
      if (!current || !canWrite) return;
      const container = current.type === "map" || current.type === "array" || current.type === "null";
      const value = container ? defaultValueForType(current.type) : parseEditText(text ?? current.value, current.type);
      if (!container && !isValidEditValue(value, current.type)) return;
      const wire = toWireValue(value);
      const opensAfter = current.type === "map" || current.type === "array";
      if (current.kind === "map") {
        const key = current.key.trim();
        if (key === "") return;
        const parent = current.parentPath.length === 0 ? (dataRef.current ?? {}) : valueAtPath(dataRef.current ?? {}, current.parentPath);
        if (isPlainMap(parent) && Object.prototype.hasOwnProperty.call(parent, key)) {
          showToast({ title: t("firestore.errorAddingField"), description: t("firestore.fieldAlreadyExists", { key }), color: "danger" });
          return;
        }
        try {
          await writeValueAt([...current.parentPath, key], wire);
          setDraft(null);
          if (opensAfter) setAutoExpandPath([...current.parentPath, key]);
        } catch (error) {
          toastError("firestore.errorAddingField", error);
        }
        return;
      }
      if (dataRef.current === null) return;
      const array = valueAtPath(dataRef.current, current.parentPath);
      const items = Array.isArray(array) ? array : [];
      try {
        await updateDocument({ path: documentPath, data: withValueAt(dataRef.current, current.parentPath, [...items, wire]) });
        setDraft(null);
        if (opensAfter) setAutoExpandPath([...current.parentPath, items.length]);
      } catch (error) {
        toastError("firestore.errorSavingDocument", error);
      }
    },
    [canWrite, documentPath, updateDocument, writeValueAt, setDraft, t, toastError],
  );

  const onTypeChange = useCallback(
    (type: FirestoreValueType, value: unknown, fieldPath: FieldPath) => {
      if (!canWrite) return;
      if (type === "array" && hasIndex(fieldPath)) return;
      const currentDraft = draftRef.current;
      if (currentDraft && isDraftPath(currentDraft, fieldPath)) {
        if (currentDraft.type === type) return;
        setDraft({ ...currentDraft, type, value: valueToEditText(defaultValueForType(type), type) });
        if (type === "map" || type === "array" || type === "null") void onCommitDraft();
        return;
      }
      const edit = editingRef.current && samePath(editingRef.current.path, fieldPath) ? editingRef.current : null;
      const currentType = edit ? edit.type : detectValueType(value);
      if (currentType === type) return;
      const source = edit ? parseEditText(edit.value, edit.type) : value;
      const converted = convertValueToType(source, type);
      const next = converted.ok ? converted.value : defaultValueForType(type);
      if (type === "map" || type === "array" || type === "null") {
        void onSaveValue(fieldPath, next).then(() => {
          if (type !== "null") setAutoExpandPath(fieldPath);
        });
        return;
      }
      setRenaming(null);
      setDraft(null);
      setEditing({ path: fieldPath, type, value: valueToEditText(next, type) });
    },
    [canWrite, onCommitDraft, onSaveValue, setDraft],
  );

  const onSaveRename = useCallback(
    async (fieldPath: FieldPath, newName: string) => {
      setRenaming(null);
      const current = dataRef.current;
      if (current === null || !canWrite || fieldPath.length === 0) return;
      const oldName = fieldPath[fieldPath.length - 1];
      if (typeof oldName === "number" || oldName === newName) return;
      const parentPath = fieldPath.slice(0, -1);
      const parent = parentPath.length === 0 ? current : valueAtPath(current, parentPath);
      // Renaming onto a sibling's name would overwrite that sibling.
      if (isPlainMap(parent) && Object.prototype.hasOwnProperty.call(parent, newName)) {
        showToast({ title: t("firestore.errorRenamingField"), description: t("firestore.fieldAlreadyExists", { key: newName }), color: "danger" });
        return;
      }
      const value = valueAtPath(current, fieldPath);
      try {
        await updateDocument({
          path: documentPath,
          patches: [
            { fieldPath: dottedPath(fieldPath), before: value, after: FIELD_PATCH_MISSING },
            { fieldPath: dottedPath([...parentPath, newName]), before: FIELD_PATCH_MISSING, after: value },
          ],
        });
      } catch (error) {
        toastError("firestore.errorRenamingField", error);
      }
    },
    [canWrite, documentPath, updateDocument, t, toastError],
  );

  const onDeleteField = useCallback(
    async (fieldPath: FieldPath) => {
      const current = dataRef.current;
      if (current === null || !canWrite || fieldPath.length === 0) return;
      try {
        if (typeof fieldPath[fieldPath.length - 1] === "number") {
          await updateDocument({ path: documentPath, data: removeAtPath(current, fieldPath) as Record<string, unknown> });
        } else {
          await updateDocument({ path: documentPath, patches: [{ fieldPath: dottedPath(fieldPath), before: valueAtPath(current, fieldPath), after: FIELD_PATCH_MISSING }] });
        }
      } catch (error) {
        toastError("firestore.errorDeletingField", error);
      }
    },
    [canWrite, documentPath, updateDocument, toastError],
  );

  const cancelEdit = useCallback(() => setEditing(null), []);

  // Commit and cancel by the gestures around the edit.
  const commit = useCallback(() => {
    const currentDraft = draftRef.current;
    if (currentDraft) {
      if (currentDraft.kind === "map" && currentDraft.key.trim() === "") setDraft(null);
      else void onCommitDraft();
      return;
    }
    const edit = editingRef.current;
    if (!edit) return;
    const now = valueAtPath(dataRef.current ?? {}, edit.path);
    const previousType = now === undefined ? edit.type : detectValueType(now);
    commitEditText(edit.value, edit.type, now, previousType, (parsed) => void onSaveValue(edit.path, parsed), cancelEdit);
  }, [onCommitDraft, onSaveValue, cancelEdit, setDraft]);
  const cancel = useCallback(() => {
    if (draftRef.current) setDraft(null);
    else setEditing(null);
  }, [setDraft]);

  const active = editing !== null || draft !== null;
  useEffect(() => {
    if (!active) return;
    let frame = 0;
    const onMouseDown = (event: globalThis.MouseEvent) => {
      const row = editingFieldRef.current;
      const target = event.target;
      if (!row || (target instanceof Node && row.contains(target))) return;
      if (isInside(target, PICKER_SELECTOR)) return;
      if (target instanceof Element && target.hasAttribute("data-slot")) return;
      commit();
    };
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        cancel();
      } else if (event.key === "Enter" && !isEditableFocus(document.activeElement)) {
        event.preventDefault();
        commit();
      }
    };
    const onFocusOut = (event: FocusEvent) => {
      const row = editingFieldRef.current;
      if (!row || !(event.target instanceof Node) || !row.contains(event.target)) return;
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        const focused = document.activeElement;
        if (focused && (row.contains(focused) || isInside(focused, PICKER_SELECTOR))) return;
        commit();
      });
    };
    const timer = setTimeout(() => {
      document.addEventListener("mousedown", onMouseDown, true);
      document.addEventListener("keydown", onKeyDown);
      document.addEventListener("focusout", onFocusOut);
    }, 100);
    return () => {
      clearTimeout(timer);
      cancelAnimationFrame(frame);
      document.removeEventListener("mousedown", onMouseDown, true);
      document.removeEventListener("keydown", onKeyDown);
      document.removeEventListener("focusout", onFocusOut);
    };
  }, [active, commit, cancel]);

  const getContextMenuHandler = useCallback(
    (fieldPath: FieldPath) => {
      const last = fieldPath[fieldPath.length - 1];
      const isKey = typeof last === "string";
      const value = valueAtPath(dataRef.current ?? {}, fieldPath);
      const container = Array.isArray(value) || isPlainMap(value);
      const items: ContextMenuItem[] = [
        ...(isKey ? [{ key: "copyKey", label: t("firestore.copyKey") }] : []),
        { key: "copyValue", label: t("firestore.copyValue") },
        ...(canWrite && isKey ? [{ key: "rename", label: t("firestore.renameField") }] : []),
        ...(canWrite && !container ? [{ key: "edit", label: t("firestore.editValue") }] : []),
        ...(canWrite ? [{ key: "delete", label: isKey ? t("firestore.deleteField") : t("firestore.deleteItem"), color: "danger" as const }] : []),
      ];
      const copy = async (text: string) => {
        try {
          await navigator.clipboard.writeText(text);
          showToast({ title: t("common.copied"), color: "success" });
        } catch (error) {
          toastError("common.error", error);
        }
      };
      return openContextMenu(items, (key) => {
        if (key === "copyKey") void copy(String(last));
        else if (key === "copyValue") void copy(container ? formatWireJson(value) : value === null ? "null" : value === undefined ? "" : valueToEditText(value, detectValueType(value)));
        else if (key === "rename") onStartRename(fieldPath, String(last));
        else if (key === "edit") onStartEdit(fieldPath, value, detectValueType(value));
        else if (key === "delete") void onDeleteField(fieldPath);
      }) as (event: MouseEvent) => void;
    },
    // onStartRename and onStartEdit only set state.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [canWrite, openContextMenu, onDeleteField, t, toastError],
  );

  function onStartEdit(fieldPath: FieldPath, value: unknown, type: FirestoreValueType) {
    if (!canWrite) return;
    setDraft(null);
    setRenaming(null);
    setEditing({ path: fieldPath, value: valueToEditText(value, type), type });
  }
  function onStartRename(fieldPath: FieldPath, name: string) {
    if (!canWrite) return;
    setDraft(null);
    setRenaming({ path: fieldPath, newName: name });
    setEditing(null);
  }

  const shared: FieldTreeShared = {
    searchTerm,
    editingState: editing,
    renamingState: renaming,
    draftField: draft,
    autoExpandPath,
    highlightedFieldPaths: highlight.fields,
    highlightToken: highlight.token,
    rootCollections: useMemo(() => Object.keys(allData), [allData]),
    allData,
    isLiveConnection: live,
    editingFieldRef,
    canWrite,
    displayPrefs: prefs,
    onStartEdit,
    onInputChange: (text) => setEditing((current) => (current ? { ...current, value: text } : current)),
    onCancelEdit: cancelEdit,
    onSaveValue: (fieldPath, value) => void onSaveValue(fieldPath, value),
    onTypeChange,
    onStartRename,
    onRenameChange: (text) => setRenaming((current) => (current ? { ...current, newName: text } : current)),
    onSaveRename: (fieldPath, name) => void onSaveRename(fieldPath, name),
    onCancelRename: () => setRenaming(null),
    onDeleteField: (fieldPath) => void onDeleteField(fieldPath),
    onAddField: (parentPath) => {
      if (!canWrite) return;
      setEditing(null);
      setRenaming(null);
      const parent = parentPath.length === 0 ? (dataRef.current ?? {}) : valueAtPath(dataRef.current ?? {}, parentPath);
      setDraft({ parentPath, kind: "map", key: nextNewFieldName(parent), type: "string", value: "" });
    },
    onAddArrayItem: (parentPath) => {
      if (!canWrite) return;
      setEditing(null);
      setRenaming(null);
      setDraft({ parentPath, kind: "array", key: "", type: "string", value: "" });
    },
    onDraftKeyChange: (text) => setDraft((current) => (current ? { ...current, key: text } : current)),
    onDraftValueChange: (text) => setDraft((current) => (current ? { ...current, value: text } : current)),
    onCommitDraft: (text) => void onCommitDraft(text),
    onAbortDraft: () => setDraft(null),
    getContextMenuHandler,
    onNavigateToReferencePath: (text) => navigate(firestoreDataRoute(routeDatabaseId, text.split("/").filter((part) => part !== ""))),
    onNavigateToDocument: (collectionId, documentId) => navigate(firestoreDataRoute(routeDatabaseId, [collectionId, documentId])),
    onAutoExpandConsumed: useCallback(() => setAutoExpandPath(null), []),
  };

  const fields = data ?? {};
  const hasContainers = Object.values(fields).some((value) => Array.isArray(value) || isPlainMap(value));
  const empty = Object.keys(fields).length === 0;
  return (
    <ExpandCommandContext.Provider value={expandCommand}>
      <div className="relative h-full overflow-auto py-1" data-testid="firestore-document-editor">
        {hasContainers && (
          <div className="sticky top-0 z-10 float-right flex gap-1 pr-2">
            <HeaderActionButton
              label={t("firestore.expandAllFields")}
              icon={<ChevronsUpDown size={14} />}
              onPress={() => setExpandCommand((prev) => ({ mode: "expand", seq: (prev?.seq ?? 0) + 1 }))}
              data-testid="firestore-expand-all-fields"
            />
            <HeaderActionButton
              label={t("firestore.collapseAllFields")}
              icon={<ChevronsDownUp size={14} />}
              onPress={() => setExpandCommand((prev) => ({ mode: "collapse", seq: (prev?.seq ?? 0) + 1 }))}
              data-testid="firestore-collapse-all-fields"
            />
          </div>
        )}
        {empty && !canWrite ? (
          <p className="text-sm text-muted" style={{ paddingLeft: 24 }}>
            {t("firestore.noFields")}
          </p>
        ) : (
          <FieldTree shared={shared} data={fields} level={0} path={[]} />
        )}
      </div>
    </ExpandCommandContext.Provider>
  );
}
