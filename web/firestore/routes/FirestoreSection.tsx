import { Button, cn, Dropdown, Tabs } from "@heroui/react";
import "../../ui/kit-styles.css";
import { useAtomValue, useSetAtom } from "jotai";
import { ChevronDown, Database, Plus, X } from "lucide-react";
import { useEffect, useState, type SyntheticEvent } from "react";
import { Navigate, Outlet, useLocation, useNavigate } from "react-router";
import { currentConnectionAtom, isEmulatorConnection, isLiveConnection, type Connection } from "../../connections/connections";
import { getEmulatorProjectInfo } from "../../connections/project-info";
import { isDesktopShell } from "../../foundation/desktop";
import { useTranslator } from "../../foundation/i18n";
import { firestoreDataRoute, firestoreSectionRoute, parseFirestoreRoute, type FirestoreSection } from "../../shell/routes/route-paths";
import { shellSlots } from "../../shell/slots";
import { countBadgeText } from "../../ui/widgets/CountBadge";
import { useContextMenuTrigger } from "../../ui/widgets/context-menu";
import { TextPromptDialog } from "../../ui/widgets/overlays";
import { PageContainer } from "../../ui/widgets/PageContainer";
import {
  addConnectedDatabaseAtom,
  connectedDatabasesAtom,
  currentPathByDatabaseAtom,
  DEFAULT_DATABASE_ID,
  forgetDatabaseAtom,
  normalizeDatabaseList,
  selectedDatabaseIdAtom,
} from "../cache/cache-atoms";
import { AddDocumentRequestHost } from "../create/AddDocumentRequestHost";
import { chooseDatabaseId } from "./route-logic";

/** The route's database id, trimmed; null when the location names none. */
function useRouteDatabaseId(): { databaseId: string | null; section: FirestoreSection | null; pathname: string } {
  const { pathname } = useLocation();
  const route = parseFirestoreRoute(pathname);
  const trimmed = route.databaseId?.trim() ?? "";
  return { databaseId: trimmed === "" ? null : trimmed, section: route.section, pathname };
}

/** "/firestore": the data route of the current connection's selected database. */
export function FirestoreIndexRedirect() {
  const selected = useAtomValue(selectedDatabaseIdAtom);
  return <Navigate to={firestoreDataRoute(selected)} replace />;
}

/** "/firestore/<id>": that database's data route. */
export function FirestoreDatabaseRedirect() {
  const { databaseId } = useRouteDatabaseId();
  const selected = useAtomValue(selectedDatabaseIdAtom);
  const candidates = [databaseId ?? "", selected, DEFAULT_DATABASE_ID].filter((id) => id.trim() !== "");
  return <Navigate to={firestoreDataRoute(chooseDatabaseId(candidates, databaseId ?? selected))} replace />;
}

/** Whenever the route names a database, it becomes the connection's selected one. */
export function useSelectedDatabaseFromRoute(): void {
  const { databaseId } = useRouteDatabaseId();
  const setSelected = useSetAtom(selectedDatabaseIdAtom);
  const connection = useAtomValue(currentConnectionAtom);
  useEffect(() => {
    if (databaseId !== null) setSelected(databaseId);
  }, [databaseId, connection?.connectionId, setSelected]);
}

/** The connection's default database: the emulator project's own in the desktop shell, else "(default)". */
export function useDefaultDatabaseId(connection: Connection | null): string {
  const [resolved, setResolved] = useState<{ key: string; id: string } | null>(null);
  const key = connection?.connectionId ?? "";
  const asks = isEmulatorConnection(connection) && isDesktopShell();
  const projectId = connection?.projectId ?? "";
  const uiPort = isEmulatorConnection(connection) ? connection.ui.port : 0;
  useEffect(() => {
    if (!asks) return;
    let current = true;
    void getEmulatorProjectInfo(projectId, uiPort).then((info) => {
      if (current) setResolved({ key, id: info.defaultDatabaseId || DEFAULT_DATABASE_ID });
    });
    return () => {
      current = false;
    };
  }, [asks, key, projectId, uiPort]);
  return asks && resolved?.key === key ? resolved.id : DEFAULT_DATABASE_ID;
}

const SECTIONS: { id: FirestoreSection; labelKey: string }[] = [
  { id: "data", labelKey: "firestore.sections.data" },
  { id: "requests", labelKey: "firestore.sections.requests" },
  { id: "indexes", labelKey: "firestore.sections.indexes" },
];

export function FirestoreSectionTabs() {
  const t = useTranslator();
  const navigate = useNavigate();
  const { databaseId, section } = useRouteDatabaseId();
  const connection = useAtomValue(currentConnectionAtom);
  const counts = shellSlots.useFirestoreBadgeCounts();
  const database = databaseId ?? DEFAULT_DATABASE_ID;
  const shown = isEmulatorConnection(connection) ? SECTIONS : SECTIONS.filter((entry) => entry.id === "data");
  const badges: Record<FirestoreSection, { count: number; color: string }> = {
    data: { count: 0, color: "" },
    requests: { count: counts.unseenFailedRequests, color: "bg-danger text-danger-foreground" },
    indexes: { count: counts.pendingIndexes, color: "bg-warning text-warning-foreground" },
  };
  return (
    <Tabs
      variant="secondary"
      selectedKey={section ?? "data"}
      onSelectionChange={(key) => {
        const next = String(key) as FirestoreSection;
        if (next !== (section ?? "data")) navigate(firestoreSectionRoute(database, next));
      }}
    >
      <Tabs.ListContainer>
        <Tabs.List aria-label={t("tabs.firestore")}>
          {shown.map(({ id, labelKey }) => (
            <Tabs.Tab key={id} id={id} data-testid={`firestore-section-${id}`}>
              {t(labelKey)}
              {badges[id].count > 0 && (
                <span data-testid={`firestore-section-badge-${id}`} className={cn("ml-1.5 rounded-full px-1.5 text-[10px] leading-4 font-medium", badges[id].color)}>
                  {countBadgeText(badges[id].count)}
                </span>
              )}
              <Tabs.Indicator />
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs.ListContainer>
    </Tabs>
  );
}

const stopPress = (event: SyntheticEvent) => event.stopPropagation();

export function DatabaseSelector() {
  const t = useTranslator();
  const navigate = useNavigate();
  const { databaseId: routeDatabaseId, section } = useRouteDatabaseId();
  const connection = useAtomValue(currentConnectionAtom);
  const connected = useAtomValue(connectedDatabasesAtom);
  const selected = useAtomValue(selectedDatabaseIdAtom);
  const currentPaths = useAtomValue(currentPathByDatabaseAtom) as Record<string, string>;
  const setCurrentPaths = useSetAtom(currentPathByDatabaseAtom);
  const addConnected = useSetAtom(addConnectedDatabaseAtom);
  const forgetConnected = useSetAtom(forgetDatabaseAtom);
  const defaultDatabaseId = useDefaultDatabaseId(connection);
  const openContextMenu = useContextMenuTrigger();
  const [promptOpen, setPromptOpen] = useState(false);
  const [promptText, setPromptText] = useState("");

  const listed = normalizeDatabaseList([...connected, ...(routeDatabaseId ? [routeDatabaseId] : [])]);
  const current = routeDatabaseId ?? chooseDatabaseId(listed, selected);
  const currentSection = section ?? "data";
  const keyOf = (id: string) => `${connection?.connectionId ?? ""}:${id}`;

  const open = (id: string) => {
    const parts = currentSection === "data" ? (currentPaths[keyOf(id)] ?? "").split("/").filter((part) => part !== "") : [];
    navigate(firestoreSectionRoute(id, currentSection, parts), { replace: true });
  };
  const forget = (raw: string) => {
    const id = raw.trim();
    if (id === "") return;
    forgetConnected(id);
    setCurrentPaths((prev: Record<string, string>) => {
      const { [keyOf(id)]: _removed, ...rest } = prev;
      return rest;
    });
    if (id !== routeDatabaseId) return;
    const remaining = normalizeDatabaseList(connected.filter((known) => known !== id));
    if (remaining.length > 0) navigate(firestoreSectionRoute(remaining[0], currentSection), { replace: true });
    else navigate("/firestore", { replace: true });
  };
  const closePrompt = () => {
    setPromptOpen(false);
    setPromptText("");
  };
  const connect = () => {
    const name = promptText.trim();
    if (name === "") return;
    addConnected(name);
    navigate(firestoreDataRoute(name));
    closePrompt();
  };

  return (
    <>
      <Dropdown>
        <Dropdown.Trigger className="flex h-8 max-w-40 min-w-30 items-center gap-1.5 rounded-md px-2 text-sm hover:bg-default" data-testid="firestore-database-selector">
          <Database size={14} aria-hidden className="shrink-0" />
          <span className="min-w-0 flex-1 truncate text-left font-mono" data-testid="firestore-database-name">
            {current}
          </span>
          <ChevronDown size={14} aria-hidden className="shrink-0 text-muted" />
        </Dropdown.Trigger>
        <Dropdown.Popover placement="bottom end" className="min-w-56">
          <Dropdown.Menu
            aria-label={t("aria.databaseSelection")}
            onAction={(key) => {
              const id = String(key);
              if (id === "connect-database") setPromptOpen(true);
              else open(id.slice("db:".length));
            }}
          >
            {listed.length > 0 ? (
              <Dropdown.Section>
                <Dropdown.Item id="databases-header" textValue={t("firestore.databases")} isDisabled className="text-xs text-muted">
                  {t("firestore.databases")}
                </Dropdown.Item>
                {listed.map((id) => {
                  const forgettable = id !== defaultDatabaseId;
                  return (
                    <Dropdown.Item
                      key={id}
                      id={`db:${id}`}
                      textValue={id}
                      data-testid={`firestore-database-item-${id}`}
                      onContextMenu={forgettable ? openContextMenu([{ key: "forget", label: t("firestore.forgetDatabase") }], () => forget(id)) : undefined}
                    >
                      <Database size={14} aria-hidden className="shrink-0" />
                      <span className="min-w-0 flex-1 truncate font-mono">{id}</span>
                      {forgettable && (
                        <Button
                          isIconOnly
                          size="sm"
                          variant="ghost"
                          className="size-5 min-w-5"
                          aria-label={t("firestore.forgetDatabase")}
                          data-testid={`firestore-forget-database-${id}`}
                          onPointerDown={stopPress}
                          onPointerUp={stopPress}
                          onMouseDown={stopPress}
                          onClick={stopPress}
                          onKeyDown={stopPress}
                          onPress={() => forget(id)}
                        >
                          <X size={12} />
                        </Button>
                      )}
                    </Dropdown.Item>
                  );
                })}
              </Dropdown.Section>
            ) : null}
            <Dropdown.Section>
              <Dropdown.Item id="connect-database" textValue={t("firestore.connectToDatabase")} data-testid="firestore-connect-database">
                <Plus size={14} aria-hidden />
                {t("firestore.connectToDatabase")}
              </Dropdown.Item>
            </Dropdown.Section>
          </Dropdown.Menu>
        </Dropdown.Popover>
      </Dropdown>
      <TextPromptDialog
        isOpen={promptOpen}
        onOpenChange={(isOpen) => (isOpen ? setPromptOpen(true) : closePrompt())}
        title={t("firestore.connectToDatabase")}
        value={promptText}
        onChange={setPromptText}
        placeholder={`${t("firestore.databaseName")} "(default)"`}
        onSubmit={connect}
        onCancel={closePrompt}
        submitLabel={t("common.connect")}
        cancelLabel={t("common.cancel")}
        isSubmitDisabled={promptText.trim() === ""}
        inputTestId="firestore-connect-database-input"
      />
    </>
  );
}

/** The frame of the Firestore section: the section tabs, the database selector and the section's page. */
export function FirestoreLayout() {
  useSelectedDatabaseFromRoute();
  const { databaseId, section } = useRouteDatabaseId();
  const connection = useAtomValue(currentConnectionAtom);
  if (isLiveConnection(connection) && (section === "requests" || section === "indexes")) {
    return <Navigate to={firestoreDataRoute(databaseId)} replace />;
  }
  return (
    <PageContainer>
      <div className="flex shrink-0 items-center justify-between gap-2 px-3 py-1.5" data-testid="firestore-section-header">
        <FirestoreSectionTabs />
        <DatabaseSelector />
      </div>
      <div className="min-h-0 flex-1">
        <Outlet />
      </div>
      <AddDocumentRequestHost />
    </PageContainer>
  );
}
