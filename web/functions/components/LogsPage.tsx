import { Button, cn, Dropdown } from "@heroui/react";
import { useAtom, useAtomValue, useSetAtom } from "jotai";
import { Bug, Circle, CircleAlert, Copy, Info, RotateCcw, Trash2, TriangleAlert, X } from "lucide-react";
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { currentEmulatorConfigAtom } from "../../connections/emulator-ports";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { appLog } from "../../foundation/logging";
import { usePageFilterText, useSetPageFilterText } from "../../shell/tabs/tab-hooks";
import { CodeEditor } from "../../ui/editors/CodeEditor";
import { ReconnectingWebSocket } from "../../ui/helpers/reconnecting-websocket";
import { useContextMenuTrigger, useOpenContextMenu } from "../../ui/widgets/context-menu";
import { showToast } from "../../ui/widgets/toast";
import { HeaderActionsPortal, SMALL_BUTTON_CLASS } from "../../ui/widgets/toolbar";
import { HintTooltip } from "../../ui/widgets/tooltip";
import { LogFieldGetterCache, parseLogQuery, serializeLogQuery, type LogEntry, type LogQuery } from "../log-query";
import { logEntriesAtom, logLevelFilterAtom, logQueryAtom, logsClearedAtAtom, visibleLogCountAtom, loadingOlderLogsAtom } from "../log-state";
import {
  acceptLogMessage,
  effectiveLogQuery,
  emulatorNameOf,
  filtersWithoutChip,
  FUNCTION_NAME_KEY,
  functionNameOf,
  hasActiveLogFilters,
  isLongLogText,
  LOG_PAGE_SIZE,
  LogViewPass,
  type LogView,
  logEntryKey,
  logRowSlots,
  newestMatching,
  TimeOrderWatch,
  logFilterChips,
  loggingSocketUrl,
  payloadOf,
  selectedFunctionNames,
  ShownLogEntries,
  shownLogEntries,
  shownLogText,
  userMessageOf,
  type LogFilterChip,
} from "../log-view-logic";

// One field cache for the window: each filter key's path is parsed once.
const fieldCache = new LogFieldGetterCache();

const capitalize = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
const isObject = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

function useLogStream() {
  const logging = useAtomValue(currentEmulatorConfigAtom)?.logging;
  const clearedAt = useAtomValue(logsClearedAtAtom);
  const setEntries = useSetAtom(logEntriesAtom);
  const setVisibleCount = useSetAtom(visibleLogCountAtom);
  const url = logging ? loggingSocketUrl(logging.host, logging.port, window.location.protocol, isDesktopShell()) : null;
  useEffect(() => {
    if (!url) return;
    setEntries([]);
    setVisibleCount(LOG_PAGE_SIZE);
    // Entries arriving together are appended in one write.
    let pending: LogEntry[] = [];
    let frame: ReturnType<typeof setTimeout> | undefined;
    const flush = () => {
      frame = undefined;
      const batch = pending;
      pending = [];
      setEntries((previous) => previous.concat(batch));
    };
    const socket = new ReconnectingWebSocket(url);
    socket.listener = (message) => {
      if (!isObject(message)) appLog.warn("Skipped a log stream message that is not an object:", message);
      const entry = acceptLogMessage(message, clearedAt);
      if (!entry) return;
      pending.push(entry);
      frame ??= setTimeout(flush, 16);
    };
    return () => {
      socket.cleanup();
      clearTimeout(frame);
    };
  }, [url, clearedAt, setEntries, setVisibleCount]);
  return Boolean(url);
}

function MultiMenu({
  label,
  buttonText,
  isActive,
  items,
  selected,
  onChange,
  testId,
  itemLabel,
}: {
  label: string;
  buttonText: string;
  isActive: boolean;
  items: { id: string; count: number }[];
  selected: readonly string[];
  onChange: (ids: string[]) => void;
  testId: string;
  itemLabel: (id: string) => string;
}) {
  return (
    <Dropdown>
      <Dropdown.Trigger
        aria-label={label}
        data-testid={testId}
        className={cn(SMALL_BUTTON_CLASS, "flex items-center gap-1 rounded-md", isActive ? "bg-accent text-accent-foreground" : "hover:bg-default")}
      >
        {buttonText}
      </Dropdown.Trigger>
      <Dropdown.Popover className="min-w-[12rem]">
        <Dropdown.Menu
          aria-label={label}
          selectionMode="multiple"
          selectedKeys={new Set(selected)}
          shouldCloseOnSelect={false}
          onSelectionChange={(keys) => onChange(keys === "all" ? items.map((item) => item.id) : [...keys].map(String))}
        >
          {items.map((item) => (
            <Dropdown.Item key={item.id} id={item.id} textValue={item.id} data-testid={`${testId}-item`}>
              <span className="flex w-full items-center justify-between gap-3">
                <span>{itemLabel(item.id)}</span>
                <span className="rounded-full bg-default px-1.5 text-xs">{item.count}</span>
              </span>
            </Dropdown.Item>
          ))}
        </Dropdown.Menu>
      </Dropdown.Popover>
    </Dropdown>
  );
}

/**
 * The query once the frame of its change has been drawn: the passes over every
 * entry (the shown count, the menus' counts, older rows) wait for it, so that a
 * keystroke's rows are drawn first. A newer change before then replaces it.
 */
function useSettledQuery(query: LogQuery): LogQuery {
  const [settled, setSettled] = useState(query);
  useEffect(() => {
    if (settled === query) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => setSettled(query), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [query, settled]);
  return settled;
}

const NO_VIEW: LogView = { shown: [], functions: { items: [] }, levels: { items: [] } };
const NOT_YET: LogQuery = { filters: {} };

/**
 * The view of the entries under a query, made in steps of a few milliseconds
 * so that keys typed meanwhile are not held up by a pass over every entry.
 * Until a pass is complete the last complete view stands, with its query.
 */
function useLogView(entries: LogEntry[], query: LogQuery): { view: LogView; query: LogQuery; over: LogEntry[] } {
  const pass = useRef<LogViewPass | null>(null);
  const [complete, setComplete] = useState<{ view: LogView; query: LogQuery; over: LogEntry[] }>({ view: NO_VIEW, query: NOT_YET, over: [] });
  useEffect(() => {
    const viewPass = (pass.current ??= new LogViewPass(fieldCache));
    // Each step follows as a message to the page itself: a key that came in meanwhile is handled
    // first, and the steps are not spaced out as nested timers are.
    const channel = new MessageChannel();
    const step = () => {
      const until = performance.now() + 4;
      let view: LogView | null;
      do view = viewPass.updateSome(entries, query, 250);
      while (view === null && performance.now() < until);
      if (view === null) channel.port2.postMessage(null);
      else {
        const done = view;
        setComplete((current) => (current.view === done && current.query === query && current.over === entries ? current : { view: done, query, over: entries }));
      }
    };
    channel.port1.onmessage = step;
    // Not in the effect itself: React runs pending effects before it handles the next key.
    channel.port2.postMessage(null);
    return () => {
      channel.port1.onmessage = null;
      channel.port1.close();
      channel.port2.close();
    };
  }, [entries, query]);
  return complete;
}

const sameText = (id: string) => id;

// Drawn again only when what it shows changes, not on every keystroke in the page filter.
const LogsHeaderActions = memo(function LogsHeaderActions({
  hasEntries,
  chosenFunctionsKey,
  canReset,
  view,
}: {
  hasEntries: boolean;
  /** The chosen function names as JSON text. */
  chosenFunctionsKey: string;
  canReset: boolean;
  view: LogView;
}) {
  const t = useTranslator();
  const [queryText, setQueryText] = useAtom(logQueryAtom);
  const [levels, setLevels] = useAtom(logLevelFilterAtom);
  const setEntries = useSetAtom(logEntriesAtom);
  const setClearedAt = useSetAtom(logsClearedAtAtom);
  const setFilterText = useSetPageFilterText();
  const functions = view.functions;
  const levelItems = view.levels;
  const chosenFunctions = useMemo(() => JSON.parse(chosenFunctionsKey) as string[], [chosenFunctionsKey]);
  const showReset = canReset;

  const chooseFunctions = (names: string[]) => {
    const present = new Set(functions.items.map((item) => item.id));
    const kept = names.filter((name) => present.has(name));
    const { filters } = parseLogQuery(queryText);
    if (kept.length > 0) filters[FUNCTION_NAME_KEY] = kept;
    else delete filters[FUNCTION_NAME_KEY];
    setQueryText(serializeLogQuery(filters));
  };

  return (
    <HeaderActionsPortal>
      {(functions.items.length > 0 || chosenFunctions.length > 0) && (
        <MultiMenu
          label={t("aria.functionFilter")}
          buttonText={chosenFunctions.length ? `${t("logs.function")} (${chosenFunctions.length})` : t("logs.function")}
          isActive={chosenFunctions.length > 0}
          items={functions.items}
          selected={chosenFunctions}
          onChange={chooseFunctions}
          testId="logs-function-filter"
          itemLabel={sameText}
        />
      )}
      {(hasEntries || levels.length > 0) && (
        <MultiMenu
          label={t("aria.logLevelFilter")}
          buttonText={levels.length ? `${t("logs.level")} (${levels.length})` : t("logs.level")}
          isActive={levels.length > 0}
          items={levelItems.items}
          selected={levels}
          onChange={(chosen) => setLevels(levelItems.items.map((item) => item.id).filter((id) => chosen.includes(id)))}
          testId="logs-level-filter"
          itemLabel={capitalize}
        />
      )}
      {showReset && (
        <Button
          size="sm"
          variant="tertiary"
          className={SMALL_BUTTON_CLASS}
          onPress={() => {
            setFilterText("");
            setLevels([]);
            setQueryText("");
          }}
          data-testid="logs-reset"
        >
          <RotateCcw size={12} aria-hidden />
          {t("common.reset")}
        </Button>
      )}
      <Button
        size="sm"
        variant="tertiary"
        className={SMALL_BUTTON_CLASS}
        onPress={() => {
          setEntries([]);
          setClearedAt(Date.now());
        }}
        data-testid="logs-clear"
      >
        <Trash2 size={12} aria-hidden />
        {t("common.clear")}
      </Button>
    </HeaderActionsPortal>
  );
});

const LEVEL_ICON_CLASS: Record<string, string> = {
  debug: "text-accent",
  error: "text-danger",
  info: "text-accent",
  verbose: "text-default-500",
  warn: "text-warning",
  warning: "text-warning",
};

// The level icons are drawn once, as symbols, and each row's icon uses one: a row drawn again
// for an entry of another level changes two attributes instead of building another icon.
const LEVEL_SYMBOL: Record<string, string> = { error: "error", warn: "warn", warning: "warn", info: "info", debug: "debug" };
const SYMBOL_PREFIX = "log-level-symbol-";

function LevelSymbols() {
  const icons = { error: CircleAlert, warn: TriangleAlert, info: Info, debug: Bug, other: Circle };
  return (
    <svg aria-hidden className="absolute h-0 w-0 overflow-hidden">
      {Object.entries(icons).map(([name, Icon]) => (
        <symbol key={name} id={`${SYMBOL_PREFIX}${name}`} viewBox="0 0 24 24">
          <Icon />
        </symbol>
      ))}
    </svg>
  );
}

const LEVEL_SYMBOLS = <LevelSymbols />;

function LogLevelIcon({ level }: { level: string }) {
  const symbol = LEVEL_SYMBOL[level];
  const size = symbol ? 14 : 8;
  return (
    <svg width={size} height={size} aria-hidden className={LEVEL_ICON_CLASS[level] ?? "text-foreground/60"}>
      <use href={`#${SYMBOL_PREFIX}${symbol ?? "other"}`} />
    </svg>
  );
}

const stopPropagation = (event: { stopPropagation: () => void }) => event.stopPropagation();

/**
 * A menu of one item under a button on a click, at the pointer on a right-click. Rows are
 * recycled for other entries: the handlers stay the same functions, so the button's element is
 * left as it is, and take the label and action of the entry shown when the menu opens.
 */
function useOneItemMenu(label: string, action: () => void) {
  const open = useOpenContextMenu();
  const trigger = useContextMenuTrigger();
  const latest = useRef({ label, action });
  latest.current = { label, action };
  return useMemo(
    () => ({
      onClick: (event: ReactMouseEvent<HTMLElement>) => {
        event.stopPropagation();
        const { label: shown, action: chosen } = latest.current;
        const rect = event.currentTarget.getBoundingClientRect();
        open({ x: rect.left, y: rect.bottom + 2 }, [{ key: "add", label: shown }], () => chosen());
      },
      onContextMenu: (event: ReactMouseEvent<HTMLElement>) => {
        const { label: shown, action: chosen } = latest.current;
        trigger([{ key: "add", label: shown }], () => chosen())(event);
      },
    }),
    [open, trigger],
  );
}

// Rows are many and drawn often: the badge is a plain element with the chip's look.
function FilterableBadge({ text, color, label, onAction }: { text: string; color: "default" | "danger" | "warning"; label: string; onAction: () => void }) {
  const menu = useOneItemMenu(label, onAction);
  return (
    <button type="button" className="shrink-0" onClick={menu.onClick} onContextMenu={menu.onContextMenu} data-testid="log-source-badge">
      <span className={`chip chip--sm chip--soft chip--${color}`}>
        <span className="chip__label">{text}</span>
      </span>
    </button>
  );
}

function LogSourceBadges({ entry, addToFilter }: { entry: LogEntry; addToFilter: (key: string, value: string) => void }) {
  const t = useTranslator();
  const label = t("logs.addToFilter");
  const fn = functionNameOf(entry);
  const emulator = emulatorNameOf(entry);
  if (fn) {
    return (
      <>
        {emulator && emulator !== "functions" && (
          <FilterableBadge text={emulator} color="default" label={label} onAction={() => addToFilter("metadata.emulator.name", emulator)} />
        )}
        <FilterableBadge text={fn} color="default" label={label} onAction={() => addToFilter(FUNCTION_NAME_KEY, fn)} />
      </>
    );
  }
  if (emulator) {
    return (
      <FilterableBadge
        text={emulator}
        color={emulator === "functions" ? "danger" : "default"}
        label={label}
        onAction={() => addToFilter("metadata.emulator.name", emulator)}
      />
    );
  }
  return <FilterableBadge text={t("logs.system")} color="warning" label={label} onAction={() => {}} />;
}

const twoDigits = (n: number) => String(n).padStart(2, "0");
function timeOf(timestamp: number | undefined): string {
  const date = new Date(timestamp ?? 0);
  return `${twoDigits(date.getHours())}:${twoDigits(date.getMinutes())}:${twoDigits(date.getSeconds())}`;
}

type ViewMode = "user" | "raw";

// A row draws again only when its entry or its view mode changes.
const LogRow = memo(function LogRow({
  entry,
  entryKey,
  mode,
  onToggle,
  onMode,
  addLevel,
  addToFilter,
}: {
  entry: LogEntry;
  entryKey: string;
  mode: ViewMode | null;
  onToggle: (key: string, entry: LogEntry) => void;
  onMode: (key: string, mode: ViewMode) => void;
  addLevel: (level: string) => void;
  addToFilter: (key: string, value: string) => void;
}) {
  const t = useTranslator();
  const level = String(entry.level ?? "info");
  const text = shownLogText(entry);
  const payload = payloadOf(entry);
  const hasData = isObject(entry.data);
  const long = isLongLogText(text);
  const levelMenu = useOneItemMenu(t("logs.addLevelToFilter"), () => addLevel(level));
  // The row is recycled for other entries: its click handler stays the same function.
  const shownNow = useRef({ entry, entryKey, onToggle });
  shownNow.current = { entry, entryKey, onToggle };
  const [toggle] = useState(() => () => {
    if (window.getSelection()?.toString()) return;
    shownNow.current.onToggle(shownNow.current.entryKey, shownNow.current.entry);
  });
  const expanded = mode !== null;
  const switchOptions: { id: ViewMode; label: string }[] = long
    ? [
        { id: "user", label: "Text" },
        { id: "raw", label: "Raw JSON" },
      ]
    : payload && hasData
      ? [
          { id: "user", label: "Payload" },
          { id: "raw", label: "Raw JSON" },
        ]
      : [];
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(JSON.stringify(entry, null, 2));
      showToast({ title: t("firestore.copiedToClipboard"), description: t("logs.logEntryCopied"), color: "success" });
    } catch (error) {
      appLog.error("Failed to copy log:", error);
      showToast({ title: t("logs.failedToCopy"), description: error instanceof Error ? error.message : t("logs.unknownError"), color: "danger" });
    }
  };
  const tools = (
    <span className="ml-auto flex shrink-0 items-center gap-1" onClick={stopPropagation}>
      {switchOptions.map((option) => (
        <button
          key={option.id}
          type="button"
          className={cn("rounded px-1.5 text-[11px]", mode === option.id ? "bg-default" : "text-muted")}
          onClick={() => onMode(entryKey, option.id)}
          data-testid={`log-view-${option.id}`}
        >
          {option.label}
        </button>
      ))}
      <HintTooltip label={t("logs.copyLogEntry")}>
        <Button isIconOnly size="sm" variant="ghost" aria-label={t("logs.copyLogEntry")} onPress={() => void copy()} data-testid="log-copy">
          <Copy size={12} aria-hidden />
        </Button>
      </HintTooltip>
    </span>
  );
  return (
    <div
      className="grid grid-cols-[44px_96px_minmax(0,1fr)] border-b border-border/40 hover:bg-default/30"
      onClick={toggle}
      data-testid="log-row"
      data-level={level}
      data-expanded={expanded ? "true" : "false"}
    >
      <div className="flex items-start justify-center pt-1">
        <button
          type="button"
          title={t("tooltips.logLevel", { level: capitalize(level) })}
          aria-label={capitalize(level)}
          onClick={levelMenu.onClick}
          onContextMenu={levelMenu.onContextMenu}
          data-testid="log-level-icon"
        >
          <LogLevelIcon level={level} />
        </button>
      </div>
      <div className="text-muted" title={new Date(entry.timestamp ?? 0).toISOString()}>
        {timeOf(entry.timestamp)}
      </div>
      <div className="min-w-0">
        <div className="flex min-w-0 items-center gap-1">
          <span onClick={stopPropagation} className="flex shrink-0 gap-1">
            <LogSourceBadges entry={entry} addToFilter={addToFilter} />
          </span>
          <span className={cn("min-w-0", expanded && mode === "user" && long ? "whitespace-pre-wrap break-words" : "truncate")} data-testid="log-text">
            {text}
            {payload && userMessageOf(entry) !== null && <span className="ml-1 text-muted">{JSON.stringify(payload)}</span>}
          </span>
          {expanded && mode === "user" && long && tools}
        </div>
        {expanded && !(mode === "user" && long) && (
          <div className="relative mt-1 mb-2" onClick={stopPropagation}>
            <div className="flex justify-end">{tools}</div>
            <CodeEditor value={JSON.stringify(mode === "raw" ? entry : (payload ?? {}), null, 2)} maxHeight="300px" minHeight="40px" data-testid="log-detail" />
          </div>
        )}
      </div>
    </div>
  );
});

export function LogList({
  parsedQuery,
  setQuery,
  removeLevelFilter,
  clearSearch,
  logs,
  settledQuery = parsedQuery,
  shownEntries,
  shownOver,
}: {
  parsedQuery: LogQuery;
  setQuery: (text: string) => void;
  removeLevelFilter: (level: string) => void;
  clearSearch: () => void;
  logs: LogEntry[];
  /** The query that the pass over every entry has caught up with (see `useSettledQuery`). */
  settledQuery?: LogQuery;
  /** The shown entries of `settledQuery`, when the page has made them already. */
  shownEntries?: LogEntry[];
  /** The entries `shownEntries` were picked from: `logs`, or what it has grown from. */
  shownOver?: LogEntry[];
}) {
  const t = useTranslator();
  const [visibleCount, setVisibleCount] = useAtom(visibleLogCountAtom);
  const [revealing, setRevealing] = useAtom(loadingOlderLogsAtom);
  const setLevels = useSetAtom(logLevelFilterAtom);
  const shownPass = useRef<ShownLogEntries | null>(null);
  const ownShown = useMemo(
    () => (shownEntries ? null : (shownPass.current ??= new ShownLogEntries(fieldCache)).update(logs, settledQuery)),
    [shownEntries, logs, settledQuery],
  );
  const shown = shownEntries ?? ownShown ?? [];
  const settled = settledQuery === parsedQuery;
  const timeOrder = useRef<TimeOrderWatch | null>(null);
  const chips = useMemo(() => logFilterChips(parsedQuery), [parsedQuery]);
  const [modes, setModes] = useState<Map<string, ViewMode>>(() => new Map());
  const scroller = useRef<HTMLDivElement | null>(null);
  const nearBottom = useRef(true);
  const revealFrom = useRef<number | null>(null);
  const lastScrollTop = useRef(0);
  const drawn = useMemo(() => {
    if (settled) return shown.slice(Math.max(0, shown.length - visibleCount));
    // A new query draws its newest rows at once, looking back only as far as they go
    // (only through the settled rows when it narrows the settled query, as a longer search
    // does); the pass over every entry follows once they are on screen.
    if ((timeOrder.current ??= new TimeOrderWatch()).isInTimeOrder(logs)) {
      const over = shownEntries ? shownOver : logs;
      const known = over ? { query: settledQuery, shown, over } : null;
      return newestMatching(logs, parsedQuery, fieldCache, LOG_PAGE_SIZE, known);
    }
    return shownLogEntries(logs, parsedQuery, fieldCache).slice(-LOG_PAGE_SIZE);
  }, [settled, shown, shownEntries, shownOver, visibleCount, logs, parsedQuery, settledQuery]);
  // The rows' elements are recycled (see `logRowSlots`): a keystroke fills the rows in place instead
  // of building them anew.
  const slotOf = useRef<ReadonlyMap<string, number>>(new Map());
  const drawnKeys = useMemo(() => drawn.map(logEntryKey), [drawn]);
  const { slots, next: nextSlots } = useMemo(() => logRowSlots(slotOf.current, drawnKeys), [drawnKeys]);
  useLayoutEffect(() => {
    slotOf.current = nextSlots;
  }, [nextSlots]);

  // The rows' actions stay the same functions, so that rows whose entry is unchanged are not drawn again.
  const queryNow = useRef(parsedQuery);
  queryNow.current = parsedQuery;
  const addToFilter = useCallback(
    (key: string, value: string) => setQuery(serializeLogQuery({ ...queryNow.current.filters, [key]: value })),
    [setQuery],
  );
  const addLevel = useCallback((level: string) => setLevels((current) => (current.includes(level) ? current : [...current, level])), [setLevels]);
  const onToggle = useCallback(
    (key: string, entry: LogEntry) =>
      setModes((current) => {
        const next = new Map(current);
        if (next.has(key)) next.delete(key);
        else next.set(key, payloadOf(entry) || isLongLogText(cleanPrimary(entry)) ? "user" : "raw");
        return next;
      }),
    [],
  );
  const onMode = useCallback((key: string, mode: ViewMode) => setModes((current) => new Map(current).set(key, mode)), []);
  const removeChip = (chip: LogFilterChip) => {
    if (chip.key === "level") {
      if (chip.member !== undefined) removeLevelFilter(chip.member);
      return;
    }
    if (chip.key === "search") clearSearch();
    const filters = filtersWithoutChip(parsedQuery, chip);
    delete filters.search;
    delete filters.level;
    setQuery(serializeLogQuery(filters));
  };

  // A new query starts from the newest entries, at the bottom.
  useEffect(() => {
    setVisibleCount(LOG_PAGE_SIZE);
    const frame = requestAnimationFrame(() => {
      const el = scroller.current;
      if (el) el.scrollTop = el.scrollHeight;
      nearBottom.current = true;
    });
    return () => cancelAnimationFrame(frame);
  }, [parsedQuery, setVisibleCount]);

  // New entries keep a list that was at its bottom there.
  useEffect(() => {
    if (!nearBottom.current) return;
    const frame = requestAnimationFrame(() => scroller.current?.scrollTo({ top: scroller.current.scrollHeight, behavior: "smooth" }));
    return () => cancelAnimationFrame(frame);
  }, [shown.length]);

  // After older rows are drawn above, the rows in view stay where they were.
  useLayoutEffect(() => {
    const el = scroller.current;
    if (revealFrom.current === null || !el) return;
    el.scrollTop += el.scrollHeight - revealFrom.current;
    lastScrollTop.current = el.scrollTop;
    revealFrom.current = null;
    setRevealing(false);
  }, [visibleCount, setRevealing]);

  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    nearBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight < 50;
    // Only a move up to the top reveals: a list whose rows were replaced can stand at the top
    // for a moment without the user having gone there.
    const movedToTop = el.scrollTop === 0 && lastScrollTop.current > 0;
    lastScrollTop.current = el.scrollTop;
    if (settled && movedToTop && shown.length > visibleCount && !revealing) {
      setRevealing(true);
      revealFrom.current = el.scrollHeight;
      setVisibleCount(Math.min(visibleCount + LOG_PAGE_SIZE, shown.length));
    }
  };

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex flex-wrap items-center gap-2 border-b border-border px-3 py-1 text-xs text-muted">
        <span data-testid="logs-shown">{t("logs.logsShown", { shown: shown.length, total: logs.length })}</span>
        {chips.map((chip) => (
          <span key={`${chip.key}:${chip.member ?? ""}`} className="flex items-center gap-1 rounded-full bg-default px-2" data-testid="log-filter-chip">
            {chip.label}
            <button type="button" aria-label="Remove filter" onClick={() => removeChip(chip)} data-testid="log-filter-chip-remove">
              <X size={10} aria-hidden />
            </button>
          </span>
        ))}
      </div>
      {LEVEL_SYMBOLS}
      <div ref={scroller} onScroll={onScroll} className="min-h-0 flex-1 overflow-auto [overflow-anchor:none]" data-testid="log-list">
        {logs.length === 0 ? (
          <div className="flex h-32 items-center justify-center text-muted">{t("logs.noneYet")}</div>
        ) : drawn.length === 0 ? (
          <div className="flex h-32 items-center justify-center text-muted">{t("logs.noMatchFilters")}</div>
        ) : (
          drawn.map((entry, i) => {
            const key = drawnKeys[i];
            return (
              <LogRow
                key={slots[i]}
                entry={entry}
                entryKey={key}
                mode={modes.get(key) ?? null}
                onToggle={onToggle}
                onMode={onMode}
                addLevel={addLevel}
                addToFilter={addToFilter}
              />
            );
          })
        )}
      </div>
    </div>
  );
}

function cleanPrimary(entry: LogEntry): string {
  return shownLogText({ ...entry, data: isObject(entry.data) ? { ...entry.data, user: undefined } : entry.data });
}

export function LogsPage() {
  const t = useTranslator();
  const connected = useLogStream();
  const entries = useAtomValue(logEntriesAtom);
  const [queryText, setQueryText] = useAtom(logQueryAtom);
  const [levels, setLevels] = useAtom(logLevelFilterAtom);
  const filterText = usePageFilterText();
  const setFilterText = useSetPageFilterText();
  const query = useMemo(() => effectiveLogQuery(queryText, filterText, levels), [queryText, filterText, levels]);
  const { view, query: viewQuery, over: viewOver } = useLogView(entries, useSettledQuery(query));
  if (!connected) {
    return (
      <div className="flex flex-1 items-center justify-center text-sm text-muted" data-testid="logs-unavailable">
        {t("logs.loggingUnavailable")}
      </div>
    );
  }
  return (
    <div className="flex min-h-0 flex-1 flex-col bg-surface font-mono text-[12px] leading-5" data-testid="logs-page">
      <LogsHeaderActions
        hasEntries={entries.length > 0}
        chosenFunctionsKey={JSON.stringify(selectedFunctionNames(query.filters))}
        canReset={filterText.trim() !== "" || levels.length > 0 || hasActiveLogFilters(query)}
        view={view}
      />
      <LogList
        parsedQuery={query}
        setQuery={setQueryText}
        removeLevelFilter={(level) => setLevels((current) => current.filter((l) => l !== level))}
        clearSearch={() => setFilterText("")}
        logs={entries}
        settledQuery={viewQuery}
        shownEntries={view.shown}
        shownOver={viewOver}
      />
    </div>
  );
}
