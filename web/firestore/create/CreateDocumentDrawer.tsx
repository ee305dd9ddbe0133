import { Button, Dropdown, Drawer as LibraryDrawer, Tabs } from "@heroui/react";
import "../../ui/kit-styles.css";
import { useAtomValue, useSetAtom, useStore } from "jotai";
import { Code, FilePlus, Info, TreePine, X } from "lucide-react";
import { useCallback, useMemo, useRef, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { currentConnectionAtom, isLiveConnection } from "../../connections/connections";
import { firebaseClientsAtom } from "../../connections/firebase-clients";
import { useTranslator } from "../../foundation/i18n";
import { appLog } from "../../foundation/logging";
import { trackEvent } from "../../shell/analytics/analytics";
import { firestoreDataRoute, parseFirestoreRoute } from "../../shell/routes/route-paths";
import { JsonTextEditor } from "../../ui/editors/JsonTextEditor";
import { OverflowTooltip } from "../../ui/editors/OverflowTooltip";
import { TextInput } from "../../ui/widgets/inputs";
import { ConfirmDialog, Drawer, DrawerContent, DrawerOverlay } from "../../ui/widgets/overlays";
import { showToast } from "../../ui/widgets/toast";
import { DEFAULT_DATABASE_ID, documentCreatedAtom, firestoreDataAtom } from "../cache/cache-atoms";
import { refreshSubcollectionsAtom, watchNewCollectionAtom } from "../loading/load-atoms";
import { writeFirestoreDocument } from "../writes/write-services";
import {
  EMPTY_FORM,
  INVALID_JSON,
  duplicateLossRefusal,
  MAX_WRITES_IN_FLIGHT,
  createdDocument,
  createdIds,
  formChanged,
  parseJsonText,
  prefillForm,
  rowsOfJson,
  runPooled,
  targetCollectionOf,
  waitForCachedDocument,
} from "./create-logic";
import { fieldRowsToData, isFieldRowList, type FieldRow } from "./field-rows";
import { MapFieldsEditor } from "./FieldRowsEditor";
import { formatWireJson } from "../values/wire-logic";
import { generateDocumentId, multipliedId, parseIdPattern, patternCount } from "./id-patterns";

export interface CreateDocumentDrawerProps {
  isOpen: boolean;
  onClose: () => void;
  collectionPath: readonly string[];
  newCollectionName?: string;
  duplicateFromPath?: readonly string[];
}

/** Adds one document, or many from a bracket range in the id, to a collection (also a new one, or as a copy). */
export function CreateDocumentDrawer(props: CreateDocumentDrawerProps) {
  const t = useTranslator();
  const leave = useRef<() => void>(props.onClose);
  return (
    <Drawer isOpen={props.isOpen} onOpenChange={(open) => !open && leave.current()}>
      <DrawerOverlay>
        <DrawerContent placement="right">
          <LibraryDrawer.Dialog data-testid="create-document-drawer" aria-label={t("firestore.createDocument")} className="flex h-full w-[36rem] max-w-[82vw] flex-col">
            {/* Mounted while open only: every opening starts from a fresh form. */}
            {props.isOpen && <DrawerForm {...props} leaveRef={leave} />}
          </LibraryDrawer.Dialog>
        </DrawerContent>
      </DrawerOverlay>
    </Drawer>
  );
}

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

function DrawerForm({ onClose, collectionPath, newCollectionName, duplicateFromPath, leaveRef }: CreateDocumentDrawerProps & { leaveRef: { current: () => void } }) {
  const t = useTranslator();
  const store = useStore();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const connection = useAtomValue(currentConnectionAtom);
  const clients = useAtomValue(firebaseClientsAtom);
  const documentCreated = useSetAtom(documentCreatedAtom);
  const refreshSubcollections = useSetAtom(refreshSubcollectionsAtom);
  const watchNewCollection = useSetAtom(watchNewCollectionAtom);
  const route = parseFirestoreRoute(pathname);
  const databaseId = route.databaseId?.trim() || DEFAULT_DATABASE_ID;
  const target = useMemo(() => targetCollectionOf(collectionPath, newCollectionName), [collectionPath, newCollectionName]);

  const [initial] = useState(() => {
    const form = prefillForm({ tree: store.get(firestoreDataAtom), target, routePath: route.dataPathParts, duplicateFromPath });
    return { ...form, id: generateDocumentId() };
  });
  const [id, setId] = useState(initial.id);
  const [jsonText, setJsonText] = useState(initial.jsonText);
  const [rows, setRows] = useState<FieldRow[]>(initial.rows);
  const [mode, setMode] = useState<"tree" | "json">("tree");
  const [jsonError, setJsonError] = useState<string | null>(null);
  const [multiplier, setMultiplier] = useState<number | null>(null);
  const [prefilled, setPrefilled] = useState(initial.prefilled);
  const [duplicates, setDuplicates] = useState<string[]>([]);
  const [running, setRunning] = useState(false);
  const [confirmOpen, setConfirmOpen] = useState(false);

  const pattern = parseIdPattern(id);
  const count = pattern.hasPattern ? patternCount(pattern) : 1;

  const reset = () => {
    setId("");
    setJsonText(EMPTY_FORM.jsonText);
    setRows([]);
    setJsonError(null);
    setMultiplier(null);
    setPrefilled(false);
    setDuplicates([]);
    setConfirmOpen(false);
  };
  const resetAndClose = () => {
    reset();
    onClose();
  };
  const requestLeave = () => {
    if (running) return;
    if (formChanged(initial, { id, jsonText, rows })) setConfirmOpen(true);
    else resetAndClose();
  };
  leaveRef.current = requestLeave;

  const changeRows = (next: FieldRow[]) => {
    setRows(next);
    try {
      const text = formatWireJson(fieldRowsToData(next));
      if (text !== jsonText) setJsonText(text);
      setJsonError(null);
    } catch (error) {
      appLog.error("Error converting tree to JSON:", error);
    }
  };
  const changeJson = (text: string) => {
    setJsonText(text);
    const parsed = parseJsonText(text);
    if (!parsed.ok) return setJsonError(parsed.error);
    setJsonError(null);
    const parsedRows = rowsOfJson(parsed.value);
    if (parsedRows) setRows(parsedRows);
  };
  const switchMode = (next: "tree" | "json") => {
    if (next === mode) return;
    if (next === "tree") {
      const parsed = parseJsonText(jsonText);
      const parsedRows = parsed.ok ? rowsOfJson(parsed.value) : null;
      if (parsedRows) setRows(parsedRows);
    } else {
      setDuplicates([]);
    }
    setMode(next);
  };
  const clearPrefill = () => {
    setRows([]);
    setJsonText(EMPTY_FORM.jsonText);
    setPrefilled(false);
  };
  const onValidation = useCallback((_has: boolean, names: string[]) => setDuplicates(names), []);

  const create = async () => {
    const client = clients.getAdminFirestore?.(databaseId) ?? null;
    if (!client || !connection || id.trim() === "" || running) return;
    let data: unknown;
    if (mode === "json") {
      const parsed = parseJsonText(jsonText);
      if (!parsed.ok) return setJsonError(INVALID_JSON);
      data = parsed.value;
    } else {
      data = fieldRowsToData(rows);
    }
    const refusal = duplicateLossRefusal(initial.source, data);
    if (refusal) {
      showToast({ title: t("firestore.failedToCreateDocument"), description: refusal, color: "danger" });
      return;
    }
    setRunning(true);
    try {
      const ids = createdIds(id);
      if (newCollectionName && target.length === 1) {
        if (!isLiveConnection(connection)) watchNewCollection(target[0]);
        trackEvent("firestore_collection_create", { collection_name: target[0] });
      }
      await runPooled(ids.length, MAX_WRITES_IN_FLIGHT, async (index) => {
        const document = createdDocument(target, ids, data, index);
        await writeFirestoreDocument(connection, client, { databaseId, path: document.path, data: document.data, before: null, op: "create" });
        documentCreated({ documentPath: document.path, data: document.data });
      });
      if (target.length > 1) {
        const parent = target.slice(0, -1);
        setTimeout(() => void Promise.resolve(refreshSubcollections(parent)).catch((error) => appLog.error("Error refreshing subcollections:", error)), 100);
      }
      if (ids.length > 0) {
        const first = [...target, ids[0]];
        if (!isLiveConnection(connection)) {
          const arrived = await waitForCachedDocument(() => store.get(firestoreDataAtom), first);
          if (!arrived) appLog.warn("Document data not available after timeout, navigating anyway");
        }
        navigate(firestoreDataRoute(databaseId, first));
      }
      trackEvent("firestore_document_create", { document_count: ids.length, is_new_collection: newCollectionName ? "true" : "false" });
      resetAndClose();
    } catch (error) {
      appLog.error("Failed to create document:", error);
      showToast({ title: t("firestore.failedToCreateDocument"), description: errorText(error, t("common.unknownError")), color: "danger" });
    } finally {
      setRunning(false);
    }
  };

  const title = pattern.hasPattern ? t("firestore.createDocuments", { count }) : t("firestore.createDocument");
  const parent = newCollectionName ? collectionPath.filter((segment) => segment !== "") : target;

  return (
    <>
      <LibraryDrawer.Header className="flex flex-row items-center gap-2">
        <FilePlus size={18} aria-hidden />
        <LibraryDrawer.Heading className="flex-1" data-testid="create-document-title">
          {title}
        </LibraryDrawer.Heading>
        <Multiplier
          count={multiplier ?? 1}
          label={t("firestore.selectNumberOfDocuments")}
          onPick={(n) => {
            setMultiplier(n);
            setId((current) => multipliedId(current, n));
          }}
        />
      </LibraryDrawer.Header>
      <LibraryDrawer.Body className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto">
        {target.length > 0 && (
          <div className="flex flex-col gap-1" data-testid="create-document-collection">
            <span className="text-xs font-medium text-muted">{t("firestore.collection")}</span>
            <OverflowTooltip text={target.join("/")} className="font-mono text-sm">
              {parent.join(" / ")}
              {newCollectionName && (
                <>
                  {parent.length > 0 && <span className="text-muted"> / </span>}
                  <span className="text-accent">{newCollectionName}</span> <span className="text-xs text-muted italic">{t("firestore.newCollection")}</span>
                </>
              )}
            </OverflowTooltip>
          </div>
        )}
        <label className="flex flex-col gap-1">
          <span className="text-xs font-medium text-muted">{t("firestore.documentId")}</span>
          <TextInput
            autoFocus
            fullWidth
            variant="secondary"
            className="font-mono"
            value={id}
            placeholder={t("firestore.documentIdPlaceholder")}
            data-testid="create-document-id"
            onFocus={(event) => event.target.select()}
            onChange={(event) => setId(event.target.value)}
          />
        </label>
        {count > 1 && (
          <p className="rounded-md bg-default/40 p-2 text-xs text-muted" data-testid="create-document-hint">
            {t("firestore.multipleDocuments")}: {t("firestore.useBracketNotation")} <code>[1-{count}]</code> {t("firestore.or")} <code>[a-z]</code>{" "}
            {t("firestore.inDocumentIdOrStringValues")} {count} {t("firestore.document")}s {t("firestore.atOnce")}.
          </p>
        )}
        {prefilled === "sameProperties" && (
          <div className="flex items-center gap-2 rounded-md bg-accent/10 p-2 text-xs" data-testid="create-document-prefill-notice">
            <span className="flex-1">
              {t("firestore.weUsedSameProperties")}{" "}
              <button type="button" className="underline" onClick={clearPrefill}>
                {t("firestore.clickHereToCancel")}
              </button>
            </span>
            <Button isIconOnly size="sm" variant="ghost" aria-label={t("firestore.clearPrefilledData")} onPress={clearPrefill}>
              <X size={12} />
            </Button>
          </div>
        )}
        <Tabs variant="secondary" selectedKey={mode} onSelectionChange={(key) => switchMode(String(key) as "tree" | "json")}>
          <Tabs.ListContainer>
            <Tabs.List aria-label={t("firestore.createDocument")}>
              <Tabs.Tab id="tree" data-testid="create-document-mode-tree">
                <TreePine size={14} aria-hidden />
                {t("firestore.tree")}
                <Tabs.Indicator />
              </Tabs.Tab>
              <Tabs.Tab id="json" data-testid="create-document-mode-json">
                <Code size={14} aria-hidden />
                {t("firestore.json")}
                <Tabs.Indicator />
              </Tabs.Tab>
            </Tabs.List>
          </Tabs.ListContainer>
        </Tabs>
        {mode === "tree" ? (
          <MapFieldsEditor data={rows} onChange={(next) => changeRows(isFieldRowList(next) ? next : rowsOfJson(next) ?? [])} onValidationChange={onValidation} />
        ) : (
          <div className="flex min-h-[300px] flex-1 flex-col" data-testid="create-document-json">
            <JsonTextEditor value={jsonText} onChange={changeJson} minHeight="300px" fillHeight lineNumbers variant="framed" />
            {jsonError && (
              <p role="alert" className="mt-1 text-xs text-danger" data-testid="create-document-json-error">
                {jsonError}
              </p>
            )}
          </div>
        )}
        {mode === "tree" && duplicates.length > 0 && (
          <div className="flex items-start gap-2 rounded-md bg-danger/10 p-2 text-xs text-danger" role="alert" data-testid="create-document-duplicates">
            <Info size={14} aria-hidden className="mt-0.5 shrink-0" />
            <span>
              {t("firestore.duplicateFieldNames", { fields: duplicates.join(", ") })}. {t("firestore.renameDuplicateFieldsBeforeCreate")}
            </span>
          </div>
        )}
      </LibraryDrawer.Body>
      <LibraryDrawer.Footer className="flex justify-end gap-2">
        <Button variant="tertiary" onPress={requestLeave} data-testid="create-document-cancel">
          {t("common.cancel")}
        </Button>
        <Button
          variant="primary"
          isPending={running}
          isDisabled={id.trim() === "" || (mode === "tree" && duplicates.length > 0)}
          onPress={() => void create()}
          data-testid="create-document-submit"
        >
          {pattern.hasPattern ? t("firestore.createDocuments", { count }) : t("common.create")}
        </Button>
      </LibraryDrawer.Footer>
      <ConfirmDialog
        isOpen={confirmOpen}
        onClose={() => setConfirmOpen(false)}
        onConfirm={resetAndClose}
        title={t("firestore.discardChanges")}
        message={t("firestore.unsavedChangesMessage")}
        serviceName="Document"
        confirmButtonText={t("firestore.discardChangesButton")}
      />
    </>
  );
}

function Multiplier({ count, label, onPick }: { count: number; label: string; onPick: (n: number) => void }) {
  return (
    <Dropdown>
      <Dropdown.Trigger className="flex h-8 items-center rounded-md px-2 font-mono text-sm hover:bg-default" data-testid="create-document-multiplier">
        x{count}
      </Dropdown.Trigger>
      <Dropdown.Popover placement="bottom end" className="w-20">
        <Dropdown.Menu aria-label={label} className="max-h-64 overflow-y-auto" onAction={(key) => onPick(Number(key))}>
          {Array.from({ length: 20 }, (_, i) => i + 1).map((n) => (
            <Dropdown.Item key={n} id={String(n)} textValue={`x${n}`} data-testid={`create-document-multiplier-${n}`}>
              x{n}
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}
