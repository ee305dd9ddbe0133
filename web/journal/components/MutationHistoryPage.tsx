import { Button, cn, Spinner } from "@heroui/react";
import { useAtomValue } from "jotai";
import { RefreshCw } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useState, type MouseEvent, type ReactNode } from "react";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { appLog } from "../../foundation/logging";
import { localeAtom } from "../../foundation/settings";
import {
  DataTable,
  DataTableColumn,
  DataTableHeader,
  DataTableRow,
  TABLE_CELL_CLASS,
} from "../../ui/widgets/data-table/DataTable";
import { ExpandableVirtualBody, ExpandedDetailsRow, ExpandToggleCell, isRowToggleClick, TimeOfDay } from "../../ui/widgets/data-table/ExpandableVirtualBody";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { HeaderActionButton, HeaderActionsPortal, SMALL_BUTTON_CLASS } from "../../ui/widgets/toolbar";
import {
  ALL_FILTERS,
  filterCounts,
  type FilterKey,
  type HistoryFilters,
  isFiltered,
  matchesFilters,
  projectOptions,
} from "../history-logic";
import type { JournalEntry } from "../journal-entry";
import { readAllJournalEntries } from "../journal-files";
import { FilterMenu, type FilterOption } from "./FilterMenu";
import { JournalEntryDetails } from "./JournalEntryDetails";

export const MUTATION_HISTORY_TABLE_ID = "mutation-history";

interface LoadState {
  entries: JournalEntry[];
  isLoading: boolean;
  loadError: string | null;
}

// Reads the journal when the page mounts, on each Refresh and when the language changes.
function useJournalEntries(reloadCounter: number): LoadState {
  const desktop = isDesktopShell();
  const locale = useAtomValue(localeAtom);
  const [state, setState] = useState<LoadState>({ entries: [], isLoading: desktop, loadError: null });
  useEffect(() => {
    if (!desktop) return;
    let isCurrent = true;
    setState((previous) => ({ ...previous, isLoading: true, loadError: null }));
    readAllJournalEntries().then(
      (entries) => {
        if (isCurrent) setState({ entries, isLoading: false, loadError: null });
      },
      (error: unknown) => {
        if (!isCurrent) return;
        appLog.error("Failed to load mutation journal:", error);
        setState({ entries: [], isLoading: false, loadError: "mutations.loadFailed" });
      },
    );
    return () => {
      isCurrent = false;
    };
  }, [desktop, reloadCounter, locale]);
  return state;
}

const CHIP_CLASS = "inline-block rounded px-1.5 py-0.5 text-[10px] font-semibold uppercase leading-none";
const OP_CHIP: Record<string, string> = {
  create: "bg-success/15 text-success",
  delete: "bg-danger/15 text-danger",
  update: "bg-accent/15 text-accent",
};
const NEUTRAL_CHIP = "bg-default text-muted";

function capitalised(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

interface EntryRowsProps {
  entry: JournalEntry;
  isOpen: boolean;
  onToggle: (id: string) => void;
}

const EntryRows = memo(function EntryRows({ entry, isOpen, onToggle }: EntryRowsProps) {
  const t = useTranslator();
  const onRowClick = (event: MouseEvent) => {
    if (isRowToggleClick(event)) onToggle(entry.id);
  };
  const isIncomplete = entry.meta?.incomplete === true;
  const toggleLabel = isOpen ? t("mutations.hideDetails") : t("mutations.showDetails");
  return (
    <>
      <DataTableRow
        onClick={onRowClick}
        data-testid="mutation-row"
        data-entry-id={entry.id}
        data-open={isOpen || undefined}
        className={cn("hover:bg-default/40", isOpen && "bg-default/40")}
      >
        <td className={TABLE_CELL_CLASS}>
          <TimeOfDay timestamp={entry.timestamp} />
        </td>
        <td className={TABLE_CELL_CLASS}>
          <span className={cn(CHIP_CLASS, entry.connectionKind === "live" ? "bg-warning/15 text-warning" : NEUTRAL_CHIP)}>
            {entry.connectionKind}
          </span>
        </td>
        <td className={cn(TABLE_CELL_CLASS, "font-mono")}>{entry.projectId}</td>
        <td className={TABLE_CELL_CLASS}>{capitalised(String(entry.service))}</td>
        <td className={TABLE_CELL_CLASS}>
          <span className={cn(CHIP_CLASS, OP_CHIP[entry.op] ?? NEUTRAL_CHIP)}>{entry.op}</span>
          {isIncomplete && <span className={cn(CHIP_CLASS, "ml-1 bg-danger/15 text-danger")}>{t("mutations.incomplete")}</span>}
        </td>
        <td className={cn(TABLE_CELL_CLASS, "font-mono select-text")} data-cell="path" data-testid="mutation-path">
          {entry.path}
        </td>
        <ExpandToggleCell isOpen={isOpen} label={toggleLabel} onPress={() => onToggle(entry.id)} data-testid="mutation-row-toggle" />
      </DataTableRow>
      {isOpen && (
        <ExpandedDetailsRow data-testid="mutation-details-row">
          <JournalEntryDetails entry={entry} />
        </ExpandedDetailsRow>
      )}
    </>
  );
});

const entryId = (entry: JournalEntry) => entry.id;

function EmptyState({ children, testId }: { children: ReactNode; testId: string }) {
  return (
    <div className="flex items-center justify-center gap-2 px-4 py-10 text-sm text-muted" data-testid={testId}>
      {children}
    </div>
  );
}

/** Every recorded change of every connection, newest first, narrowed by kind, project and service. */
export function MutationHistoryPage() {
  const t = useTranslator();
  const locale = useAtomValue(localeAtom);
  const desktop = isDesktopShell();
  const [reloadCounter, setReloadCounter] = useState(0);
  const { entries, isLoading, loadError } = useJournalEntries(reloadCounter);
  const [filters, setFilters] = useState<HistoryFilters>(ALL_FILTERS);
  const [expandedEntryId, setExpandedEntryId] = useState<string | null>(null);

  const shown = useMemo(() => entries.filter((entry) => matchesFilters(entry, filters)), [entries, filters]);
  const onToggle = useCallback((id: string) => setExpandedEntryId((open) => (open === id ? null : id)), []);
  const setFilter = (key: FilterKey) => (value: string) => setFilters((previous) => ({ ...previous, [key]: value }));
  const refresh = () => {
    if (!desktop || isLoading) return;
    setReloadCounter((n) => n + 1);
  };

  const connectionOptions: FilterOption[] = [
    { value: "emu", label: t("settings.emulator") },
    { value: "live", label: t("settings.live") },
  ];
  const serviceOptions: FilterOption[] = [
    { value: "firestore", label: t("tabs.firestore") },
    { value: "auth", label: t("tabs.auth") },
    { value: "storage", label: t("tabs.storage") },
  ];
  const projects = useMemo(() => projectOptions(entries, locale).map((id) => ({ value: id, label: id })), [entries, locale]);
  const showMenus = entries.length > 0 || isFiltered(filters);

  let emptyState: ReactNode;
  if (!desktop) emptyState = <EmptyState testId="mutations-desktop-only">{t("mutations.desktopOnly")}</EmptyState>;
  else if (isLoading)
    emptyState = (
      <EmptyState testId="mutations-loading">
        <Spinner size="sm" />
        {t("common.loading")}
      </EmptyState>
    );
  else if (loadError)
    emptyState = (
      <EmptyState testId="mutations-load-error">
        <span className="text-danger">{t(loadError)}</span>
      </EmptyState>
    );
  else if (entries.length === 0) emptyState = <EmptyState testId="mutations-none">{t("mutations.noneYet")}</EmptyState>;
  else emptyState = <EmptyState testId="mutations-no-match">{t("mutations.noMatchFilters")}</EmptyState>;

  return (
    <PageContainer data-testid="mutation-history-page">
      <HeaderActionsPortal>
        {showMenus && (
          <>
            <FilterMenu
              name={t("mutations.connection")}
              allLabel={t("mutations.allConnections")}
              ariaLabel={t("aria.filterByConnection")}
              options={connectionOptions}
              counts={filterCounts(entries, filters, "connection")}
              value={filters.connection}
              onChange={setFilter("connection")}
              testId="mutations-filter-connection"
            />
            <FilterMenu
              name={t("mutations.project")}
              allLabel={t("mutations.allProjects")}
              ariaLabel={t("aria.filterByProject")}
              options={projects}
              counts={filterCounts(entries, filters, "project")}
              value={filters.project}
              onChange={setFilter("project")}
              testId="mutations-filter-project"
            />
            <FilterMenu
              name={t("mutations.service")}
              allLabel={t("mutations.allServices")}
              ariaLabel={t("aria.filterByService")}
              options={serviceOptions}
              counts={filterCounts(entries, filters, "service")}
              value={filters.service}
              onChange={setFilter("service")}
              testId="mutations-filter-service"
            />
          </>
        )}
        {isFiltered(filters) && (
          <Button size="sm" variant="ghost" className={SMALL_BUTTON_CLASS} onPress={() => setFilters(ALL_FILTERS)} data-testid="mutations-reset">
            {t("common.reset")}
          </Button>
        )}
        <HeaderActionButton label={t("mutations.refresh")} icon={<RefreshCw size={16} />} onPress={refresh} data-testid="mutations-refresh" />
      </HeaderActionsPortal>
      <DataTable ariaLabel={t("aria.mutationsHistory")} tableId={MUTATION_HISTORY_TABLE_ID} density="compact">
        <DataTableHeader>
          <DataTableColumn id="time" defaultWidth={100} minWidth={72}>{t("mutations.time")}</DataTableColumn>
          <DataTableColumn id="connection" defaultWidth={88} minWidth={72}>{t("mutations.connection")}</DataTableColumn>
          <DataTableColumn id="project" defaultWidth={140} minWidth={96}>{t("mutations.project")}</DataTableColumn>
          <DataTableColumn id="service" defaultWidth={88} minWidth={72}>{t("mutations.service")}</DataTableColumn>
          <DataTableColumn id="op" defaultWidth={88} minWidth={72}>{t("mutations.operation")}</DataTableColumn>
          <DataTableColumn id="path" defaultWidth={360} minWidth={160}>{t("mutations.path")}</DataTableColumn>
          <DataTableColumn id="actions" width={44} minWidth={44} aria-label={t("mutations.expand")}>
            <span className="sr-only">{t("mutations.expand")}</span>
          </DataTableColumn>
        </DataTableHeader>
        <ExpandableVirtualBody
          items={shown}
          openKey={expandedEntryId}
          itemKey={entryId}
          renderItem={(entry) => <EntryRows entry={entry} isOpen={entry.id === expandedEntryId} onToggle={onToggle} />}
          emptyState={emptyState}
        />
      </DataTable>
    </PageContainer>
  );
}
