import { Button } from "@heroui/react";
import { useAtom, useAtomValue, useSetAtom } from "jotai";
import { CalendarClock, Clock, Copy, FileText, MemoryStick, Play, Send } from "lucide-react";
import { useMemo } from "react";
import { useLocation, useNavigate, useParams } from "react-router";
import { currentConnectionAtom } from "../../connections/connections";
import { currentEmulatorConfigAtom } from "../../connections/emulator-ports";
import { useFirebaseClients } from "../../connections/firebase-clients";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { usePageFilterText, useSetPageFilterText } from "../../shell/tabs/tab-hooks";
import { OverflowTooltip } from "../../ui/editors/OverflowTooltip";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { DataTable, DataTableBody, DataTableCell, DataTableColumn, DataTableHeader, DataTableRow, TABLE_CELL_CLASS } from "../../ui/widgets/data-table/DataTable";
import { showToast } from "../../ui/widgets/toast";
import { SortableColumnHeader } from "../../ui/widgets/sortable-column-header";
import { HeaderActionsPortal, SMALL_BUTTON_CLASS } from "../../ui/widgets/toolbar";
import { HintTooltip } from "../../ui/widgets/tooltip";
import type { FunctionTrigger } from "../endpoints";
import { callSelectedFunction, pushToSelectedFunction, triggerSelectedFunction, type FunctionActionContext } from "../function-actions";
import {
  firestoreDocumentPattern,
  functionKind,
  functionKindColor,
  functionKindLabel,
  functionVersion,
  isCallableFunction,
  pubsubTopicOf,
  resolveFunctionUrl,
  scheduleInfo,
} from "../function-kind";
import { useFunctionsFetch } from "../fetching";
import { filterByName, readFunctionRoute } from "../list-logic";
import { serializeLogQuery } from "../log-query";
import { logQueryAtom } from "../log-state";
import {
  firestoreOperationFilterAtom,
  functionKindFilterAtom,
  functionsAtom,
  functionsSortAtom,
  functionVersionFilterAtom,
  visibleFunctionsAtom,
  type KindFilter,
  type OperationFilter,
  type VersionFilter,
} from "../state";
import { CallFunctionDialog, TriggerScheduledFunctionDialog } from "./CallFunctionDialog";
import { PushMessageDialog } from "./PushMessageDialog";
import { Badge, FilterMenu, ResetButton, TableEmptyState } from "./table-parts";
import { pubsubPublishUrl } from "../endpoints";

const capitalize = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
const withoutScheme = (url: string) => url.replace(/^https?:\/\//, "");

const KIND_ITEMS: { id: KindFilter; label: string }[] = [
  { id: "all", label: "All Kinds" },
  { id: "callable", label: "Callable" },
  { id: "http", label: "HTTP" },
  { id: "firestore", label: "Firestore" },
  { id: "pubsub", label: "Pub/Sub" },
  { id: "scheduled", label: "Scheduled" },
  { id: "taskqueue", label: "Task Queue" },
  { id: "auth", label: "Auth" },
  { id: "event", label: "Event" },
];
const VERSION_ITEMS: { id: VersionFilter; label: string }[] = [
  { id: "all", label: "All Versions" },
  { id: "v1", label: "v1" },
  { id: "v2", label: "v2" },
];
const OPERATION_ITEMS: { id: OperationFilter; label: string }[] = [
  { id: "all", label: "All Operations" },
  { id: "write", label: "Write" },
  { id: "create", label: "Create" },
  { id: "update", label: "Update" },
  { id: "delete", label: "Delete" },
];

export function useHasFunctionFilters(): boolean {
  const version = useAtomValue(functionVersionFilterAtom);
  const kind = useAtomValue(functionKindFilterAtom);
  const operation = useAtomValue(firestoreOperationFilterAtom);
  return version !== "all" || kind !== "all" || operation !== "all";
}

export function useResetFunctionFilters(): () => void {
  const setFilterText = useSetPageFilterText();
  const setVersion = useSetAtom(functionVersionFilterAtom);
  const setKind = useSetAtom(functionKindFilterAtom);
  const setOperation = useSetAtom(firestoreOperationFilterAtom);
  return () => {
    setFilterText("");
    setVersion("all");
    setKind("all");
    setOperation("all");
  };
}

function FunctionsHeaderActions() {
  const t = useTranslator();
  const [version, setVersion] = useAtom(functionVersionFilterAtom);
  const [kind, setKind] = useAtom(functionKindFilterAtom);
  const [operation, setOperation] = useAtom(firestoreOperationFilterAtom);
  const hasFilters = useHasFunctionFilters();
  const reset = useResetFunctionFilters();
  return (
    <HeaderActionsPortal>
      <FilterMenu
        label={t("aria.versionFilter")}
        buttonText={version === "all" ? "Version" : version}
        items={VERSION_ITEMS}
        onSelect={setVersion}
        testId="functions-version-filter"
      />
      <FilterMenu
        label={t("aria.kindFilter")}
        buttonText={kind === "all" ? "Kind" : capitalize(kind)}
        items={KIND_ITEMS}
        onSelect={(id) => {
          setKind(id);
          if (id !== "firestore") setOperation("all");
        }}
        testId="functions-kind-filter"
      />
      {kind === "firestore" && (
        <FilterMenu
          label={t("aria.firestoreOperationFilter")}
          buttonText={operation === "all" ? "Operation" : capitalize(operation)}
          items={OPERATION_ITEMS}
          onSelect={setOperation}
          testId="functions-operation-filter"
        />
      )}
      {hasFilters && <ResetButton label={t("common.reset")} onPress={reset} testId="functions-reset-filters" />}
    </HeaderActionsPortal>
  );
}

function detailsOf(fn: FunctionTrigger): string {
  switch (functionKind(fn)) {
    case "firestore":
      return firestoreDocumentPattern(fn) ?? "";
    case "pubsub":
      return pubsubTopicOf(fn) ?? "";
    case "scheduled": {
      const { schedule, timeZone } = scheduleInfo(fn);
      return `${schedule} (${timeZone})`;
    }
    default:
      return "";
  }
}

function UrlCell({ url }: { url: string | null }) {
  const t = useTranslator();
  if (!url) return <span className="text-muted">—</span>;
  const copy = async () => {
    await navigator.clipboard.writeText(url);
    showToast({ title: t("common.copied"), color: "success" });
  };
  return (
    <HintTooltip label={url}>
      <Button size="sm" variant="ghost" className={`${SMALL_BUTTON_CLASS} max-w-full font-mono`} onPress={() => void copy()} data-testid="function-url">
        <Copy size={12} aria-hidden />
        <span className="truncate">{withoutScheme(url)}</span>
      </Button>
    </HintTooltip>
  );
}

function ActionsCell({ fn, hasLogging }: { fn: FunctionTrigger; hasLogging: boolean }) {
  const t = useTranslator();
  const navigate = useNavigate();
  const setLogQuery = useSetAtom(logQueryAtom);
  const kind = functionKind(fn);
  const encoded = encodeURIComponent(fn.name);
  let action;
  if (kind === "firestore" || kind === "auth") {
    action = <span className="text-xs text-muted">Event-triggered</span>;
  } else if (kind === "scheduled") {
    action = (
      <Button size="sm" variant="tertiary" className={SMALL_BUTTON_CLASS} onPress={() => void navigate(`/functions/call/${encoded}`)} data-testid="function-trigger">
        <CalendarClock size={12} aria-hidden />
        {t("functions.trigger")}
      </Button>
    );
  } else if (kind === "pubsub") {
    action = (
      <Button size="sm" variant="tertiary" className={SMALL_BUTTON_CLASS} onPress={() => void navigate(`/functions/push/${encoded}`)} data-testid="function-push">
        <Send size={12} aria-hidden />
        {t("functions.push")}
      </Button>
    );
  } else {
    action = (
      <Button
        size="sm"
        variant="tertiary"
        className={SMALL_BUTTON_CLASS}
        isDisabled={!isDesktopShell()}
        onPress={() => void navigate(`/functions/call/${encoded}`)}
        data-testid="function-call"
      >
        <Play size={12} aria-hidden />
        {t("functions.call")}
      </Button>
    );
  }
  return (
    <div className="flex items-center gap-1">
      {hasLogging && (
        <HintTooltip label={t("tooltips.viewLogsForFunction")}>
          <Button
            isIconOnly
            size="sm"
            variant="ghost"
            aria-label={t("tooltips.viewLogsForFunction")}
            onPress={() => {
              setLogQuery(serializeLogQuery({ "metadata.function.name": fn.id }));
              void navigate("/logs");
            }}
            data-testid="function-view-logs"
          >
            <FileText size={14} aria-hidden />
          </Button>
        </HintTooltip>
      )}
      {action}
    </div>
  );
}

function FunctionRow({ fn, url, hasLogging }: { fn: FunctionTrigger; url: string | null; hasLogging: boolean }) {
  const t = useTranslator();
  const kind = functionKind(fn);
  const version = functionVersion(fn);
  const details = detailsOf(fn);
  return (
    <DataTableRow data-testid="function-row" data-function-name={fn.name}>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <OverflowTooltip text={fn.name}>
          <span className="select-text" data-testid="function-name">
            {fn.name}
          </span>
        </OverflowTooltip>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <Badge dark={version === "v2"}>{version}</Badge>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <Badge color={functionKindColor(kind)} dark={kind === "pubsub"} testId="function-kind">
          {functionKindLabel(fn, kind)}
        </Badge>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <div className="flex items-center gap-2 text-xs text-muted">
          {fn.timeoutSeconds !== undefined && (
            <HintTooltip label={t("tooltips.timeout", { seconds: fn.timeoutSeconds })}>
              <span className="flex items-center gap-1" tabIndex={0}>
                <Clock size={12} aria-hidden />
                {fn.timeoutSeconds}s
              </span>
            </HintTooltip>
          )}
          {fn.availableMemoryMb !== undefined && (
            <HintTooltip label={t("tooltips.memory", { mb: fn.availableMemoryMb })}>
              <span className="flex items-center gap-1" tabIndex={0}>
                <MemoryStick size={12} aria-hidden />
                {fn.availableMemoryMb}MB
              </span>
            </HintTooltip>
          )}
        </div>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <UrlCell url={url} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        {details ? (
          <OverflowTooltip text={details}>
            <span className="text-xs text-muted" data-testid="function-details">
              {details}
            </span>
          </OverflowTooltip>
        ) : (
          <span className="text-muted">—</span>
        )}
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <ActionsCell fn={fn} hasLogging={hasLogging} />
      </DataTableCell>
    </DataTableRow>
  );
}

function FunctionDialogs({ context }: { context: FunctionActionContext }) {
  const { pathname } = useLocation();
  const { functionName: parameter } = useParams();
  const navigate = useNavigate();
  const route = readFunctionRoute(pathname, parameter);
  const fn = context.fn;
  if (!fn) return null;
  const close = () => void navigate("/functions");
  const kind = functionKind(fn);
  const url = resolveFunctionUrl(fn, context.config?.functions, context.projectId);
  if (route.isCallRoute && !route.isPushRoute) {
    if (kind === "scheduled") {
      return (
        <TriggerScheduledFunctionDialog isOpen onClose={close} functionName={fn.name} targetUrl={url} onTrigger={() => triggerSelectedFunction(context)} />
      );
    }
    return (
      <CallFunctionDialog
        isOpen
        onClose={close}
        functionName={fn.name}
        functionUrl={url}
        isCallable={isCallableFunction(fn)}
        isTaskQueue={kind === "taskqueue"}
        onCall={(body) => callSelectedFunction(context, body)}
      />
    );
  }
  const topic = pubsubTopicOf(fn);
  const pubsub = context.config?.pubsub;
  if (route.isPushRoute && kind === "pubsub" && topic && pubsub && context.projectId) {
    return (
      <PushMessageDialog
        isOpen
        onClose={close}
        targetName={fn.name}
        subtitle={`Topic: ${topic}`}
        url={pubsubPublishUrl(pubsub.host, pubsub.port, context.projectId, topic)}
        type="pubsub"
        onPush={(data) => pushToSelectedFunction(context, data)}
      />
    );
  }
  return null;
}

export function FunctionsPage() {
  const t = useTranslator();
  const { isLoading, error } = useFunctionsFetch();
  const all = useAtomValue(functionsAtom);
  const visible = useAtomValue(visibleFunctionsAtom);
  const filterText = usePageFilterText();
  const rows = useMemo(() => filterByName(visible, filterText), [visible, filterText]);
  const [sort, setSort] = useAtom(functionsSortAtom);
  const connection = useAtomValue(currentConnectionAtom);
  const config = useAtomValue(currentEmulatorConfigAtom);
  const clients = useFirebaseClients();
  const projectId = connection?.projectId ?? null;

  const { pathname } = useLocation();
  const { functionName: parameter } = useParams();
  const selectedName = readFunctionRoute(pathname, parameter).functionName;
  const context: FunctionActionContext = {
    fn: selectedName === null ? null : (all.find((fn) => fn.name === selectedName) ?? null),
    projectId,
    config,
    functionsClient: clients.functions,
  };

  return (
    <PageContainer className="overflow-hidden" data-testid="functions-page">
      <FunctionsHeaderActions />
      <DataTable ariaLabel={t("aria.functionsTable")} tableId="functions" sortDescriptor={sort} onSortChange={setSort}>
        <DataTableHeader>
          <SortableColumnHeader id="name" defaultWidth={240} minWidth={140}>
            {t("common.name")}
          </SortableColumnHeader>
          <DataTableColumn id="version" defaultWidth={70} minWidth={56}>
            {t("functions.version")}
          </DataTableColumn>
          <SortableColumnHeader id="kind" defaultWidth={160} minWidth={120}>
            {t("functions.kind")}
          </SortableColumnHeader>
          <DataTableColumn id="config" defaultWidth={140} minWidth={100}>
            {t("functions.config")}
          </DataTableColumn>
          <DataTableColumn id="url" defaultWidth={150} minWidth={100}>
            {t("functions.url")}
          </DataTableColumn>
          <DataTableColumn id="details" defaultWidth={150} minWidth={100}>
            {t("functions.details")}
          </DataTableColumn>
          <DataTableColumn id="actions" width={152} allowsResizing={false}>
            {t("common.actions")}
          </DataTableColumn>
        </DataTableHeader>
        <DataTableBody
          emptyState={
            <TableEmptyState
              isLoading={isLoading && all.length === 0}
              error={error}
              hasAny={all.length > 0}
              noneText={t("functions.noFunctions")}
              noMatchText={t("functions.noFunctionsMatchFilters")}
              loadingText={t("common.loading")}
            />
          }
        >
          {rows.map((fn) => (
            <FunctionRow key={fn.name} fn={fn} url={resolveFunctionUrl(fn, config?.functions, projectId)} hasLogging={Boolean(config?.logging)} />
          ))}
        </DataTableBody>
      </DataTable>
      <FunctionDialogs context={context} />
    </PageContainer>
  );
}
