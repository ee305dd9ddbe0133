import { Button, cn } from "@heroui/react";
import { useAtomValue, useSetAtom } from "jotai";
import { ArrowDown, ArrowUp, Check, Code, EyeOff, Trash2 } from "lucide-react";
import { memo, useCallback, useMemo, useState, type MouseEvent, type ReactNode } from "react";
import { currentConnectionAtom, isEmulatorConnection } from "../../connections/connections";
import { useTranslator } from "../../foundation/i18n";
import { CodeEditor } from "../../ui/editors/CodeEditor";
import { DataTable, DataTableBody, DataTableColumn, DataTableHeader, DataTableRow, TABLE_CELL_CLASS } from "../../ui/widgets/data-table/DataTable";
import { ExpandedDetailsRow } from "../../ui/widgets/data-table/ExpandableVirtualBody";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { showToast } from "../../ui/widgets/toast";
import { HeaderActionButton, HeaderActionsPortal } from "../../ui/widgets/toolbar";
import { HintTooltip, Tooltip } from "../../ui/widgets/tooltip";
import {
  clearIndexHistoryAtom,
  removeIndexEntryAtom,
  setIndexStatusAtom,
  useIndexUsageHistory,
  type IndexHistoryEntry,
  type IndexStatus,
} from "./index-history";
import { applyIndexInTurn } from "./index-file";
import type { IndexField } from "./index-model";

export const FIRESTORE_INDEXES_TABLE_ID = "firestore-indexes";

type ShownEntry = IndexHistoryEntry & { key: string };

const STATUS_ORDER: Record<IndexStatus, number> = { pending: 0, applied: 1, dismissed: 2 };

/** Pending first, then applied, then dismissed; the most recently seen first within each. */
export function sortIndexEntries<T extends IndexHistoryEntry>(entries: readonly T[]): T[] {
  return [...entries].sort((a, b) => STATUS_ORDER[a.status] - STATUS_ORDER[b.status] || b.lastSeenAt - a.lastSeenAt);
}

const MOMENT = new Intl.DateTimeFormat(undefined, { dateStyle: "medium", timeStyle: "short" });

const CHIP_CLASS = "inline-flex items-center gap-1 rounded px-1.5 py-0.5 text-[11px] leading-none";
const STATUS_STYLE: Record<IndexStatus, { key: string; className: string }> = {
  pending: { key: "firestoreIndexes.pending", className: "bg-warning/15 text-warning" },
  applied: { key: "firestoreIndexes.applied", className: "bg-success/15 text-success" },
  dismissed: { key: "firestoreIndexes.dismissed", className: "bg-default text-muted" },
};

function FieldChip({ field }: { field: IndexField }) {
  const direction =
    field.order === "DESCENDING" ? <ArrowDown size={11} aria-label="descending" /> : field.arrayConfig === "CONTAINS" ? <span>contains</span> : <ArrowUp size={11} aria-label="ascending" />;
  return (
    <span className={cn(CHIP_CLASS, "bg-default font-mono")} data-testid="firestore-index-field">
      <span className="max-w-[180px] truncate">{field.fieldPath}</span>
      {direction}
    </span>
  );
}

function ActionButton({ label, icon, onPress, className, testId }: { label: string; icon: ReactNode; onPress: () => void; className?: string; testId: string }) {
  return (
    <HintTooltip label={label}>
      <Button isIconOnly size="sm" variant="ghost" aria-label={label} onPress={onPress} className={cn("size-7 min-w-7", className)} data-testid={testId}>
        {icon}
      </Button>
    </HintTooltip>
  );
}

interface EntryRowsProps {
  entry: ShownEntry;
  isOpen: boolean;
  onToggle: (key: string) => void;
  onApply: (entry: ShownEntry) => void;
  onStatus: (key: string, status: IndexStatus) => void;
  onRemove: (key: string) => void;
}

const EntryRows = memo(function EntryRows({ entry, isOpen, onToggle, onApply, onStatus, onRemove }: EntryRowsProps) {
  const t = useTranslator();
  const style = STATUS_STYLE[entry.status];
  const onRowClick = (event: MouseEvent) => {
    if (!(event.target as Element).closest("[data-cell=actions]")) onToggle(entry.key);
  };
  return (
    <>
      <DataTableRow onClick={onRowClick} data-testid="firestore-index-row" data-status={entry.status} data-index-key={entry.key} className={cn("hover:bg-default/40", isOpen && "bg-default/40")}>
        <td className={TABLE_CELL_CLASS}>
          <div className="flex min-w-0 items-center gap-1 overflow-hidden">
            <span className={cn(CHIP_CLASS, "bg-accent/15 font-semibold uppercase text-accent")} data-testid="firestore-index-collection">
              {entry.index.collectionGroup}
            </span>
            {entry.index.fields.map((field, position) => (
              <FieldChip key={position} field={field} />
            ))}
          </div>
        </td>
        <td className={TABLE_CELL_CLASS}>
          <span className={cn(CHIP_CLASS, style.className)} data-testid="firestore-index-status">
            {t(style.key)}
          </span>
        </td>
        <td className={TABLE_CELL_CLASS}>
          <Tooltip>
            <Tooltip.Trigger className="min-w-0">
              <span className="tabular-nums">{MOMENT.format(entry.lastSeenAt)}</span>
            </Tooltip.Trigger>
            <Tooltip.Content>{`${t("firestoreIndexes.firstSeen")}: ${MOMENT.format(entry.firstSeenAt)}`}</Tooltip.Content>
          </Tooltip>
        </td>
        <td className={cn(TABLE_CELL_CLASS, "px-1")} data-cell="actions">
          <div className="flex items-center gap-0.5">
            {entry.status !== "applied" && (
              <ActionButton label={t("firestoreIndexes.apply")} icon={<Check size={15} />} className="text-success" onPress={() => onApply(entry)} testId="firestore-index-apply" />
            )}
            {entry.status === "pending" && (
              <ActionButton label={t("firestoreIndexes.dismiss")} icon={<EyeOff size={15} />} onPress={() => onStatus(entry.key, "dismissed")} testId="firestore-index-dismiss" />
            )}
            <ActionButton label={t("firestoreIndexes.remove")} icon={<Trash2 size={15} />} className="text-danger" onPress={() => onRemove(entry.key)} testId="firestore-index-remove" />
            <ActionButton
              label={isOpen ? t("firestoreIndexes.hideDiff") : t("firestoreIndexes.showDiff")}
              icon={<Code size={15} />}
              onPress={() => onToggle(entry.key)}
              testId="firestore-index-toggle"
            />
          </div>
        </td>
      </DataTableRow>
      {isOpen && (
        <ExpandedDetailsRow data-testid="firestore-index-details-row">
          <div className="px-3 py-3">
            <CodeEditor value={JSON.stringify(entry.index, null, 2)} language="json" lineNumbers fontSize="xs" variant="plain" maxHeight="320px" minHeight="48px" data-testid="firestore-index-json" />
          </div>
        </ExpandedDetailsRow>
      )}
    </>
  );
});

function errorText(error: unknown): string | null {
  if (typeof error === "string") return error;
  if (error instanceof Error && error.message) return error.message;
  return null;
}

/** The Indexes section: the missing indexes seen for the selected database, to apply, dismiss or remove. */
export function FirestoreIndexesPanel() {
  const t = useTranslator();
  const history = useIndexUsageHistory();
  const connection = useAtomValue(currentConnectionAtom);
  const setStatus = useSetAtom(setIndexStatusAtom);
  const removeEntry = useSetAtom(removeIndexEntryAtom);
  const clearHistory = useSetAtom(clearIndexHistoryAtom);
  const [openKey, setOpenKey] = useState<string | null>(null);
  const entries = useMemo(() => (history ? sortIndexEntries(history.entries) : []), [history]);

  const connectionId = history?.connectionId ?? null;
  const databaseId = history?.databaseId ?? null;
  const uiPort = isEmulatorConnection(connection) ? connection.ui.port : null;
  const target = useCallback((indexKey: string) => ({ connectionId: connectionId ?? "", databaseId: databaseId ?? "", indexKey }), [connectionId, databaseId]);
  const onToggle = useCallback((key: string) => setOpenKey((open) => (open === key ? null : key)), []);
  const onStatus = useCallback((key: string, status: IndexStatus) => setStatus({ ...target(key), status }), [setStatus, target]);
  const onRemove = useCallback((key: string) => removeEntry(target(key)), [removeEntry, target]);
  const onApply = useCallback(
    (entry: ShownEntry) => {
      const applying = uiPort === null || databaseId === null ? Promise.reject(new Error(t("firestoreIndexes.updateFailedDescription"))) : applyIndexInTurn({ uiPort, databaseId, index: entry.index });
      applying.then(
        () => setStatus({ ...target(entry.key), status: "applied" }),
        (error: unknown) =>
          showToast({ title: t("firestoreIndexes.updateFailedTitle"), description: errorText(error) ?? t("firestoreIndexes.updateFailedDescription"), color: "danger" }),
      );
    },
    [uiPort, databaseId, setStatus, target, t],
  );

  return (
    <PageContainer data-testid="firestore-indexes-page">
      <HeaderActionsPortal>
        <HeaderActionButton
          label={t("common.clear")}
          icon={<Trash2 size={16} />}
          onPress={() => {
            if (connectionId !== null && databaseId !== null) clearHistory({ connectionId, databaseId });
          }}
          data-testid="firestore-indexes-clear"
        />
      </HeaderActionsPortal>
      {entries.length === 0 ? (
        <div className="flex flex-1 items-center justify-center text-sm text-muted" data-testid="firestore-indexes-none">
          {t("firestoreIndexes.noneYet")}
        </div>
      ) : (
        <DataTable ariaLabel={t("firestoreIndexes.trackedIndexes")} tableId={FIRESTORE_INDEXES_TABLE_ID} density="compact">
          <DataTableHeader>
            <DataTableColumn id="index" defaultWidth={360} minWidth={200}>Tracked indexes</DataTableColumn>
            <DataTableColumn id="status" defaultWidth={120} minWidth={80}>Status</DataTableColumn>
            <DataTableColumn id="lastSeen" defaultWidth={160} minWidth={100}>{t("firestoreIndexes.lastSeen")}</DataTableColumn>
            <DataTableColumn id="actions" width={136} minWidth={136} allowsResizing={false}>Actions</DataTableColumn>
          </DataTableHeader>
          <DataTableBody>
            {entries.map((entry) => (
              <EntryRows key={entry.key} entry={entry} isOpen={openKey === entry.key} onToggle={onToggle} onApply={onApply} onStatus={onStatus} onRemove={onRemove} />
            ))}
          </DataTableBody>
        </DataTable>
      )}
    </PageContainer>
  );
}
