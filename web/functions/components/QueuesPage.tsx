import { Button } from "@heroui/react";
import { useAtom, useAtomValue } from "jotai";
import { Activity, CheckCircle, List, MessageSquare, Send, XCircle } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef } from "react";
import { useLocation, useNavigate, useParams } from "react-router";
import { currentConnectionAtom } from "../../connections/connections";
import type { EmulatorConfig } from "../../connections/emulator-config";
import { currentEmulatorConfigAtom } from "../../connections/emulator-ports";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { trackEvent } from "../../shell/analytics/analytics";
import { usePageFilterText, useSetPageFilterText } from "../../shell/tabs/tab-hooks";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { DataTable, DataTableBody, DataTableCell, DataTableColumn, DataTableHeader, DataTableRow, TABLE_CELL_CLASS } from "../../ui/widgets/data-table/DataTable";
import { SortableColumnHeader } from "../../ui/widgets/sortable-column-header";
import { HeaderActionsPortal, SMALL_BUTTON_CLASS } from "../../ui/widgets/toolbar";
import { HintTooltip } from "../../ui/widgets/tooltip";
import {
  cloudTasksEnqueueUrl,
  DEFAULT_FUNCTIONS_REGION,
  enqueueCloudTask,
  functionUrl,
  publishPubsubMessage,
  pubsubPublishUrl,
  type FunctionTrigger,
  type SendResult,
} from "../endpoints";
import { useFunctionsFetch } from "../fetching";
import { findTaskQueueHandler, resolveTaskHandlerUrl } from "../function-kind";
import { filterByName, selectQueueRow } from "../list-logic";
import { queuesAtom, queueTypeFilterAtom, queuesSortAtom, visibleQueuesAtom, type QueueItem, type QueueTypeFilter } from "../state";
import { useQueuesFetch } from "../fetching";
import { PushMessageDialog } from "./PushMessageDialog";
import { Badge, FilterMenu, ResetButton, TableEmptyState } from "./table-parts";

export const DEFAULT_TASK_HANDLER = "default-handler";

export interface TaskTarget {
  handler: FunctionTrigger | null;
  url: string | null;
}

/** Where a task of this queue goes: its handler function's URL, else the default handler's. */
export function taskTargetOf(row: QueueItem, functions: readonly FunctionTrigger[], config: EmulatorConfig | null, projectId: string | null): TaskTarget {
  const location = row.location || DEFAULT_FUNCTIONS_REGION;
  const handler = findTaskQueueHandler(functions, row.name, location);
  if (handler) return { handler, url: resolveTaskHandlerUrl(handler, config?.functions, projectId) };
  const fns = config?.functions;
  return { handler: null, url: fns && projectId ? functionUrl(fns.host, fns.port, projectId, location, DEFAULT_TASK_HANDLER) : null };
}

export function queueEndpointUrl(row: QueueItem, config: EmulatorConfig | null, projectId: string | null): string {
  if (!projectId) throw new Error("Project not available");
  if (row.type === "pubsub") {
    if (!config?.pubsub) throw new Error("Pub/Sub emulator not configured");
    return pubsubPublishUrl(config.pubsub.host, config.pubsub.port, projectId, row.name);
  }
  if (!config?.tasks) throw new Error("Tasks emulator not configured");
  return cloudTasksEnqueueUrl(config.tasks.host, config.tasks.port, projectId, row.location || DEFAULT_FUNCTIONS_REGION, row.name);
}

export interface QueuePushContext {
  row: QueueItem | null;
  projectId: string | null;
  config: EmulatorConfig | null;
  /** The current connection's functions, once its list has been fetched. */
  functions: () => Promise<readonly FunctionTrigger[]>;
}

export async function pushToSelectedQueue(context: QueuePushContext, data: unknown): Promise<SendResult> {
  const { row, projectId, config } = context;
  if (!row || !projectId) throw new Error("Queue or project not available");
  let result: SendResult;
  if (row.type === "pubsub") {
    if (!config?.pubsub) throw new Error("Pub/Sub emulator not configured");
    result = await publishPubsubMessage(config.pubsub.host, config.pubsub.port, projectId, row.name, data);
  } else {
    if (!config?.tasks) throw new Error("Tasks emulator not configured");
    // The target is chosen only from the current connection's fetched list, never from a list still loading.
    const target = taskTargetOf(row, await context.functions(), config, projectId);
    result = await enqueueCloudTask(config.tasks.host, config.tasks.port, projectId, row.location || DEFAULT_FUNCTIONS_REGION, row.name, target.url, data);
  }
  trackEvent("queue_message_push", { queue_type: row.type });
  return result;
}

// Resolves once the functions list of the current key has arrived.
function useFunctionsWhenReady(list: FunctionTrigger[] | undefined, ready: boolean): () => Promise<readonly FunctionTrigger[]> {
  const latest = useRef({ list, ready });
  latest.current = { list, ready };
  const waiting = useRef<((list: readonly FunctionTrigger[]) => void)[]>([]);
  useEffect(() => {
    if (ready) for (const resolve of waiting.current.splice(0)) resolve(list ?? []);
  }, [ready, list]);
  return useCallback(() => {
    const { list: now, ready: isReady } = latest.current;
    if (isReady) return Promise.resolve(now ?? []);
    return new Promise((resolve) => waiting.current.push(resolve));
  }, []);
}

const TYPE_ITEMS = (t: ReturnType<typeof useTranslator>) =>
  [
    { id: "all", label: t("queues.allTypes") },
    { id: "pubsub", label: t("queues.pubsub") },
    { id: "taskqueue", label: t("queues.taskQueue") },
  ] as { id: QueueTypeFilter; label: string }[];

function QueuesHeaderActions() {
  const t = useTranslator();
  const [type, setType] = useAtom(queueTypeFilterAtom);
  const setFilterText = useSetPageFilterText();
  const items = TYPE_ITEMS(t);
  return (
    <HeaderActionsPortal>
      <FilterMenu
        label={t("queues.type")}
        buttonText={items.find((item) => item.id === type)?.label ?? ""}
        items={items}
        onSelect={setType}
        testId="queues-type-filter"
      />
      {type !== "all" && (
        <ResetButton
          label={t("queues.resetFilters")}
          onPress={() => {
            setType("all");
            setFilterText("");
          }}
          testId="queues-reset-filters"
        />
      )}
    </HeaderActionsPortal>
  );
}

function StatBadge({ value, color, icon }: { value: number | undefined; color: "accent" | "warning" | "success" | "danger"; icon: React.ReactNode }) {
  if (value === undefined) return <span className="text-muted">—</span>;
  return (
    <Badge color={value > 0 ? color : "default"}>
      {icon}
      {value}
    </Badge>
  );
}

function QueueRow({ row }: { row: QueueItem }) {
  const t = useTranslator();
  const navigate = useNavigate();
  const stats = row.stats;
  return (
    <DataTableRow data-testid="queue-row" data-queue-key={`${row.type}:${row.name}`}>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <div className="flex flex-col">
          <span data-testid="queue-name">{row.name}</span>
          {row.type === "taskqueue" && row.location && (
            <span className="font-mono text-[10px] text-muted" data-testid="queue-location">
              {row.location}
            </span>
          )}
        </div>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        {row.type === "pubsub" ? (
          <Badge dark testId="queue-type">
            <MessageSquare size={12} aria-hidden />
            Pub/Sub
          </Badge>
        ) : (
          <Badge color="warning" testId="queue-type">
            <List size={12} aria-hidden />
            Task
          </Badge>
        )}
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <StatBadge value={stats?.numberOfTasks} color="accent" icon={<List size={12} aria-hidden />} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <StatBadge value={stats?.runningTasks} color="warning" icon={<Activity size={12} aria-hidden />} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <StatBadge value={stats?.completedLastMin} color="success" icon={<CheckCircle size={12} aria-hidden />} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <StatBadge value={stats?.failedTasks} color="danger" icon={<XCircle size={12} aria-hidden />} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        {stats ? (
          <div className="flex flex-col text-xs leading-4 text-muted">
            <HintTooltip label={t("tooltips.maximumDispatchesPerSecond")}>
              <span tabIndex={0}>{stats.maxRate}/s rate</span>
            </HintTooltip>
            <HintTooltip label={t("tooltips.maximumConcurrentDispatches")}>
              <span tabIndex={0}>{stats.maxConcurrent} concurrent</span>
            </HintTooltip>
          </div>
        ) : (
          <span className="text-muted">—</span>
        )}
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <Button
          size="sm"
          variant="tertiary"
          className={SMALL_BUTTON_CLASS}
          isDisabled={row.type === "taskqueue" && !isDesktopShell()}
          onPress={() => void navigate(`/queues/push/${encodeURIComponent(`${row.type}:${row.name}`)}`)}
          data-testid="queue-push"
        >
          <Send size={12} aria-hidden />
          {t("functions.push")}
        </Button>
      </DataTableCell>
    </DataTableRow>
  );
}

function QueueDialog({ row, functions, functionsReady }: { row: QueueItem; functions: FunctionTrigger[] | undefined; functionsReady: boolean }) {
  const t = useTranslator();
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const connection = useAtomValue(currentConnectionAtom);
  const config = useAtomValue(currentEmulatorConfigAtom);
  const projectId = connection?.projectId ?? null;
  const whenReady = useFunctionsWhenReady(functions, functionsReady);
  let url: string;
  try {
    url = queueEndpointUrl(row, config, projectId);
  } catch {
    return null;
  }
  const isTaskQueue = row.type === "taskqueue";
  const target = isTaskQueue && functionsReady ? taskTargetOf(row, functions ?? [], config, projectId) : null;
  const subtitle = isTaskQueue
    ? t("queues.tasksInQueue", { count: row.stats?.numberOfTasks ?? 0 })
    : t("queues.fullPath", { path: row.fullPath ?? "" });
  return (
    <PushMessageDialog
      isOpen={pathname.startsWith("/queues/push/")}
      onClose={() => void navigate("/queues")}
      targetName={row.name}
      subtitle={subtitle}
      url={url}
      type={row.type}
      functionName={target?.handler?.name}
      taskTargetUrl={target?.url}
      taskTargetNote={target && !target.handler ? `No task-queue function named ${row.name} in ${row.location || DEFAULT_FUNCTIONS_REGION}: tasks go to ${target.url ?? "no handler"}` : undefined}
      initialBody={isTaskQueue ? {} : undefined}
      onPush={(data) => pushToSelectedQueue({ row, projectId, config, functions: whenReady }, data)}
    />
  );
}

export function QueuesPage() {
  const t = useTranslator();
  const { isLoading, error } = useQueuesFetch();
  // The task target needs this connection's functions, whether or not the functions page was opened.
  const functionsFetch = useFunctionsFetch();
  const config = useAtomValue(currentEmulatorConfigAtom);
  const functionsReady = !config?.functions || functionsFetch.data !== undefined;
  const all = useAtomValue(queuesAtom);
  const visible = useAtomValue(visibleQueuesAtom);
  const filterText = usePageFilterText();
  const rows = useMemo(() => filterByName(visible, filterText), [visible, filterText]);
  const [sort, setSort] = useAtom(queuesSortAtom);
  const { queueName: parameter } = useParams();
  const selected = selectQueueRow(all, parameter === undefined ? undefined : safeDecode(parameter));

  return (
    <PageContainer className="overflow-hidden" data-testid="queues-page">
      <QueuesHeaderActions />
      <DataTable ariaLabel={t("aria.queuesTable")} tableId="queues" sortDescriptor={sort} onSortChange={setSort}>
        <DataTableHeader>
          <SortableColumnHeader id="name" defaultWidth={220} minWidth={120}>
            {t("common.name")}
          </SortableColumnHeader>
          <SortableColumnHeader id="type" defaultWidth={100} minWidth={72}>
            {t("queues.type")}
          </SortableColumnHeader>
          <SortableColumnHeader id="tasks" defaultWidth={90} minWidth={64}>
            {t("queues.tasks")}
          </SortableColumnHeader>
          <SortableColumnHeader id="running" defaultWidth={90} minWidth={64}>
            {t("queues.running")}
          </SortableColumnHeader>
          <DataTableColumn id="completed" defaultWidth={120} minWidth={72}>
            {t("queues.completed")}
          </DataTableColumn>
          <SortableColumnHeader id="failed" defaultWidth={90} minWidth={64}>
            {t("queues.failed")}
          </SortableColumnHeader>
          <DataTableColumn id="limits" defaultWidth={140} minWidth={100}>
            {t("queues.limits")}
          </DataTableColumn>
          <DataTableColumn id="actions" width={100} allowsResizing={false}>
            {t("common.actions")}
          </DataTableColumn>
        </DataTableHeader>
        <DataTableBody
          emptyState={
            <TableEmptyState
              isLoading={isLoading && all.length === 0}
              error={error}
              hasAny={all.length > 0}
              noneText={t("queues.noQueuesFound")}
              noMatchText={t("queues.noQueuesMatchFilters")}
              loadingText={t("common.loading")}
            />
          }
        >
          {rows.map((row) => (
            <QueueRow key={`${row.type}:${row.name}`} row={row} />
          ))}
        </DataTableBody>
      </DataTable>
      {selected && <QueueDialog row={selected} functions={functionsFetch.data} functionsReady={functionsReady} />}
    </PageContainer>
  );
}

function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
