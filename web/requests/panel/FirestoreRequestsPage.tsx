import { Button, cn, Dropdown } from "@heroui/react";
import { useAtomValue, useSetAtom } from "jotai";
import { AlertCircle, CheckCircle2, ChevronDown, RotateCcw, Shield, Trash2, X, XCircle } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useState, type MouseEvent, type ReactNode } from "react";
import { currentConnectionIdAtom } from "../../connections/connections";
import { useTranslator } from "../../foundation/i18n";
import {
  useHasShownHighErrorCountToast,
  useSetHasShownHighErrorCountToast,
  useSetShowBadgeForDeniedRequests,
  useShowBadgeForDeniedRequests,
} from "../../foundation/settings";
import { DataTable, DataTableColumn, DataTableHeader, DataTableRow, TABLE_CELL_CLASS } from "../../ui/widgets/data-table/DataTable";
import { ExpandableVirtualBody, ExpandedDetailsRow, ExpandToggleCell, isRowToggleClick, TimeOfDay } from "../../ui/widgets/data-table/ExpandableVirtualBody";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { HeaderActionButton, HeaderActionsPortal, SMALL_BUTTON_CLASS } from "../../ui/widgets/toolbar";
import {
  clearRequestsAtom,
  currentRequestsAtom,
  filteredRequestsAtom,
  markRequestsSeenAtom,
  methodFilterAtom,
  outcomeFilterAtom,
  requestsPagesMountedAtom,
  unmarkedFailedRequestCountAtom,
} from "../stream/request-atoms";
import { requestMethods, type FirestoreRequestRecord, type OutcomeFilter, type RequestOutcome } from "../stream/request-logic";
import { FirestoreRequestDetails } from "./FirestoreRequestDetails";

export const FIRESTORE_REQUESTS_TABLE_ID = "firestore-requests";

// The prompt appears once the list holds this many unseen failures; the list
// keeps no more than that many records, so "over" could never be reached.
export const HIGH_ERROR_COUNT_THRESHOLD = 1000;

const CHIP_CLASS = "inline-flex items-center gap-1 rounded px-1.5 py-0.5 text-[10px] font-semibold uppercase leading-none";
const OUTCOME_STYLE: Record<RequestOutcome, { className: string; Icon: typeof CheckCircle2 }> = {
  allow: { className: "bg-success/15 text-success", Icon: CheckCircle2 },
  deny: { className: "bg-danger/15 text-danger", Icon: XCircle },
  error: { className: "bg-warning/15 text-warning", Icon: AlertCircle },
  admin: { className: "bg-default text-muted", Icon: Shield },
};

interface RequestRowsProps {
  record: FirestoreRequestRecord;
  isOpen: boolean;
  onToggle: (id: string) => void;
}

const RequestRows = memo(function RequestRows({ record, isOpen, onToggle }: RequestRowsProps) {
  const t = useTranslator();
  const style = OUTCOME_STYLE[record.outcome] ?? OUTCOME_STYLE.admin;
  const onRowClick = (event: MouseEvent) => {
    if (isRowToggleClick(event)) onToggle(record.requestId);
  };
  const toggleLabel = isOpen ? t("firestoreRequests.hideDetails") : t("firestoreRequests.showDetails");
  return (
    <>
      <DataTableRow
        onClick={onRowClick}
        data-testid="firestore-request-row"
        data-request-id={record.requestId}
        data-outcome={record.outcome}
        data-open={isOpen || undefined}
        className={cn("hover:bg-default/40", isOpen && "bg-default/40")}
      >
        <td className={TABLE_CELL_CLASS}>
          <TimeOfDay timestamp={record.time} />
        </td>
        <td className={TABLE_CELL_CLASS}>
          <span className={cn(CHIP_CLASS, style.className)} data-testid="firestore-request-outcome">
            <style.Icon size={12} aria-hidden />
            {record.outcome}
          </span>
        </td>
        <td className={cn(TABLE_CELL_CLASS, "font-mono")} data-testid="firestore-request-method">
          {record.rulesContext.method ?? ""}
        </td>
        <td className={cn(TABLE_CELL_CLASS, "font-mono select-text")} data-cell="path" data-testid="firestore-request-path">
          {record.rulesContext.path ?? ""}
        </td>
        <ExpandToggleCell isOpen={isOpen} label={toggleLabel} onPress={() => onToggle(record.requestId)} data-testid="firestore-request-toggle" />
      </DataTableRow>
      {isOpen && (
        <ExpandedDetailsRow data-testid="firestore-request-details-row">
          <FirestoreRequestDetails record={record} />
        </ExpandedDetailsRow>
      )}
    </>
  );
});

interface Choice {
  id: string;
  label: string;
}

/** A header drop-down of one filter; its button names the choice, in the primary style while not "all". */
function ChoiceMenu({ label, ariaLabel, choices, value, onChange, testId }: {
  label: string;
  ariaLabel: string;
  choices: readonly Choice[];
  value: string;
  onChange: (value: string) => void;
  testId: string;
}) {
  return (
    <Dropdown>
      <Button size="sm" variant={value === "all" ? "ghost" : "primary"} aria-label={ariaLabel} data-testid={testId} data-filter-value={value} className={SMALL_BUTTON_CLASS}>
        <span className="max-w-40 truncate">{label}</span>
        <ChevronDown size={14} aria-hidden />
      </Button>
      <Dropdown.Popover placement="bottom end">
        <Dropdown.Menu aria-label={ariaLabel} onAction={(key) => onChange(String(key))} data-testid={`${testId}-menu`}>
          {choices.map((choice) => (
            <Dropdown.Item key={choice.id} id={choice.id} textValue={choice.label} data-testid={`${testId}-option-${choice.id}`}>
              <span className={cn("min-w-0 flex-1 truncate", choice.id === value && "font-medium")}>{choice.label}</span>
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}

function CentredText({ children, testId }: { children: ReactNode; testId: string }) {
  return (
    <div className="flex items-center justify-center px-4 py-10 text-sm text-muted" data-testid={testId}>
      {children}
    </div>
  );
}

const recordId = (record: FirestoreRequestRecord) => record.requestId;

/** The current connection's rules evaluations, newest first, with their filters and details. */
export function FirestoreRequestsPanel() {
  const t = useTranslator();
  const connectionId = useAtomValue(currentConnectionIdAtom);
  const all = useAtomValue(currentRequestsAtom);
  const shown = useAtomValue(filteredRequestsAtom);
  const outcome = useAtomValue(outcomeFilterAtom);
  const method = useAtomValue(methodFilterAtom);
  const setOutcome = useSetAtom(outcomeFilterAtom);
  const setMethod = useSetAtom(methodFilterAtom);
  const clear = useSetAtom(clearRequestsAtom);
  const [expandedId, setExpandedId] = useState<string | null>(null);
  const onToggle = useCallback((id: string) => setExpandedId((open) => (open === id ? null : id)), []);
  const methods = useMemo(() => requestMethods(all), [all]);

  if (connectionId === null) return <CentredText testId="firestore-requests-no-project">{t("aria.noProjectSelected")}</CentredText>;

  const isFiltered = outcome !== "all" || method !== "all";
  const outcomeLabel = { all: t("firestoreRequests.outcome"), allow: t("firestoreRequests.allow"), error: t("common.error") }[outcome];
  const outcomeChoices: Choice[] = [
    { id: "all", label: t("firestoreRequests.all") },
    { id: "allow", label: t("firestoreRequests.allow") },
    { id: "error", label: t("common.error") },
  ];
  const methodChoices: Choice[] = [{ id: "all", label: t("firestoreRequests.all") }, ...methods.map((m) => ({ id: m, label: m }))];
  const emptyState =
    all.length === 0 ? (
      <CentredText testId="firestore-requests-none">{t("firestoreRequests.noneYet")}</CentredText>
    ) : (
      <CentredText testId="firestore-requests-no-match">{t("firestoreRequests.noMatchFilters")}</CentredText>
    );

  return (
    <>
      <HeaderActionsPortal>
        {(all.length > 0 || isFiltered) && (
          <ChoiceMenu
            label={outcomeLabel}
            ariaLabel={t("aria.filterByOutcome")}
            choices={outcomeChoices}
            value={outcome}
            onChange={(value) => setOutcome(value as OutcomeFilter)}
            testId="firestore-requests-outcome"
          />
        )}
        {(methods.length > 0 || method !== "all") && (
          <ChoiceMenu
            label={method === "all" ? t("firestoreRequests.method") : method}
            ariaLabel={t("aria.filterByMethod")}
            choices={methodChoices}
            value={method}
            onChange={setMethod}
            testId="firestore-requests-method"
          />
        )}
        {isFiltered && (
          <Button
            size="sm"
            variant="ghost"
            className={SMALL_BUTTON_CLASS}
            onPress={() => {
              setOutcome("all");
              setMethod("all");
            }}
            data-testid="firestore-requests-reset"
          >
            <RotateCcw size={14} aria-hidden />
            {t("common.reset")}
          </Button>
        )}
        <HeaderActionButton
          label={t("common.clear")}
          icon={<Trash2 size={16} />}
          onPress={() => {
            clear();
            setExpandedId(null);
          }}
          data-testid="firestore-requests-clear"
        />
      </HeaderActionsPortal>
      <DataTable ariaLabel={t("aria.firestoreRequests")} tableId={FIRESTORE_REQUESTS_TABLE_ID} density="compact">
        <DataTableHeader>
          <DataTableColumn id="time" defaultWidth={100} minWidth={72}>Time</DataTableColumn>
          <DataTableColumn id="outcome" defaultWidth={100} minWidth={72}>Outcome</DataTableColumn>
          <DataTableColumn id="method" defaultWidth={120} minWidth={80}>Method</DataTableColumn>
          <DataTableColumn id="path" defaultWidth={360} minWidth={160}>Path</DataTableColumn>
          <DataTableColumn id="expand" width={44} minWidth={44} aria-label="Expand">
            <span className="sr-only">Expand</span>
          </DataTableColumn>
        </DataTableHeader>
        <ExpandableVirtualBody
          items={shown}
          openKey={expandedId}
          itemKey={recordId}
          renderItem={(record) => <RequestRows record={record} isOpen={record.requestId === expandedId} onToggle={onToggle} />}
          emptyState={emptyState}
        />
      </DataTable>
    </>
  );
}

/** Whether the prompt to turn the badge off is due: enough unseen failures, the badge on, never shown. */
export function isHighErrorPromptDue(unseenFailed: number, badgeOn: boolean, alreadyShown: boolean): boolean {
  return unseenFailed >= HIGH_ERROR_COUNT_THRESHOLD && badgeOn && !alreadyShown;
}

function HighErrorPrompt({ onClose }: { onClose: () => void }) {
  const t = useTranslator();
  const setShowBadge = useSetShowBadgeForDeniedRequests();
  return (
    <div
      role="alertdialog"
      aria-labelledby="high-error-prompt-title"
      className="fixed right-4 bottom-4 z-50 flex w-80 flex-col gap-2 rounded-lg border border-border bg-overlay p-3 shadow-lg"
      data-testid="high-error-prompt"
    >
      <div className="flex items-start justify-between gap-2">
        <h3 id="high-error-prompt-title" className="text-sm font-medium">
          {t("firestore.highErrorCountToastTitle")}
        </h3>
        <Button isIconOnly size="sm" variant="ghost" className="size-6 min-w-6" aria-label={t("common.close")} onPress={onClose} data-testid="high-error-prompt-close">
          <X size={14} />
        </Button>
      </div>
      <p className="text-xs text-muted">{t("firestore.highErrorCountToastDescription", { count: HIGH_ERROR_COUNT_THRESHOLD })}</p>
      <div className="flex justify-end gap-2">
        <Button size="sm" variant="ghost" onPress={onClose} data-testid="high-error-prompt-cancel">
          {t("common.cancel")}
        </Button>
        <Button
          size="sm"
          variant="primary"
          onPress={() => {
            setShowBadge(false);
            onClose();
          }}
          data-testid="high-error-prompt-turn-off"
        >
          {t("firestore.turnOffBadge")}
        </Button>
      </div>
    </div>
  );
}

/** The Requests section: the panel, every record marked seen while it shows, and the one-time prompt. */
export function FirestoreRequestsPage() {
  const records = useAtomValue(currentRequestsAtom);
  const unseenFailed = useAtomValue(unmarkedFailedRequestCountAtom);
  const badgeOn = useShowBadgeForDeniedRequests();
  const alreadyShown = useHasShownHighErrorCountToast();
  const setAlreadyShown = useSetHasShownHighErrorCountToast();
  const markSeen = useSetAtom(markRequestsSeenAtom);
  const setMounted = useSetAtom(requestsPagesMountedAtom);
  const [promptOpen, setPromptOpen] = useState(false);

  useLayoutEffect(() => {
    setMounted((count) => count + 1);
    return () => setMounted((count) => count - 1);
  }, [setMounted]);

  // Declared before the marking below, so it reads the count as it stood before it.
  useEffect(() => {
    if (!isHighErrorPromptDue(unseenFailed, badgeOn, alreadyShown)) return;
    setPromptOpen(true);
    setAlreadyShown(true);
  }, [unseenFailed, badgeOn, alreadyShown, setAlreadyShown]);

  useEffect(() => {
    if (records.length > 0) markSeen(records.map(recordId));
  }, [records, markSeen]);

  return (
    <PageContainer data-testid="firestore-requests-page">
      <FirestoreRequestsPanel />
      {promptOpen && <HighErrorPrompt onClose={() => setPromptOpen(false)} />}
    </PageContainer>
  );
}
