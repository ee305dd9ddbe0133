import { appLog } from "../../foundation/logging";
import { Button, Spinner } from "@heroui/react";
import { useAtomValue } from "jotai";
import { BadgeCheck, Ban, CircleCheck, Copy, Eye, Pencil, Trash2, UserPlus } from "lucide-react";
import { useCallback, useEffect, useMemo, useState, type MouseEvent } from "react";
import { currentConnectionAtom } from "../../connections/connections";
import { useTranslator } from "../../foundation/i18n";
import { useIsStorageLoading } from "../../foundation/storage/nativeStoreAtom";
import { shellSlots } from "../../shell/slots";
import { usePageFilterText } from "../../shell/tabs/tab-hooks";
import { SelectAllCheckbox } from "../../ui/widgets/inputs";
import { PageContainer } from "../../ui/widgets/PageContainer";
import { useContextMenuTrigger, type ContextMenuItem } from "../../ui/widgets/context-menu";
import {
  DataTable,
  DataTableColumn,
  DataTableHeader,
  SELECTION_HEADER_CELL_CLASS,
} from "../../ui/widgets/data-table/DataTable";
import { DataTableVirtualBody } from "../../ui/widgets/data-table/DataTableVirtualBody";
import { fixedColumnWidth } from "../../ui/widgets/data-table/column-sizing";
import { useSelectAll, useShiftClickSelection } from "../../ui/widgets/selection";
import { showToast } from "../../ui/widgets/toast";
import { SortableColumnHeader } from "../../ui/widgets/sortable-column-header";
import { HeaderActionButton, HeaderActionsPortal, ToolbarCountButton } from "../../ui/widgets/toolbar";
import { HintTooltip } from "../../ui/widgets/tooltip";
import { useAuthService } from "../auth-service";
import { useAuthCapabilities } from "../capabilities";
import { useAuthInlineEdit, useInlineEditTarget, type InlineField } from "../inline-edit";
import { deleteUsers, setUsersDisabled, toggleSelection, type WriteFailure } from "../user-actions";
import {
  AUTH_FIELD_LABEL_KEYS,
  authFieldAt,
  authFieldValue,
  bulkToggleDisables,
  filterAuthUsers,
  INITIAL_AUTH_SORT,
  prepareAuthSearchTexts,
  sortAuthUsers,
  type AuthUsersSort,
} from "../users-logic";
import { useRevalidateAuthUsers } from "../users-sync";
import { authUsersTruncatedAtom, useAuthDrawer, useAuthUsers } from "../users-state";
import { getUserUid, type AuthUserRecord } from "../user-record";
import { AuthUserDrawerRoute } from "./AuthUserDrawerRoute";
import { AuthUserRow, useAuthUserRowLabels } from "./AuthUserRow";
import { DeleteUsersDialog } from "./DeleteUsersDialog";

export function bulkToggleAction(selected: readonly AuthUserRecord[], t: (key: string) => string) {
  return bulkToggleDisables(selected)
    ? { label: t("auth.disable"), icon: <Ban size={16} aria-hidden />, color: "warning" as const }
    : { label: t("auth.enable"), icon: <CircleCheck size={16} aria-hidden />, color: "success" as const };
}

function failureText(failures: readonly WriteFailure[]): string {
  return failures.map((f) => `${getUserUid(f.user)}: ${f.message}`).join("\n");
}

const NOTHING_SELECTED: ReadonlySet<string> = new Set();

// The uids of a list in its order, worked out once per list: clearing the search shows the whole
// list again, and its uids are those of the last time.
const uidsByList = new WeakMap<readonly AuthUserRecord[], string[]>();
function uidsOf(users: readonly AuthUserRecord[]): string[] {
  let uids = uidsByList.get(users);
  if (!uids) {
    uids = users.map(getUserUid);
    uidsByList.set(users, uids);
  }
  return uids;
}

// While the page is idle, the search texts of users a search has not met yet, so that the first
// keystroke only compares texts.
function useSearchTextsWarmUp(users: readonly AuthUserRecord[]) {
  useEffect(() => {
    if (typeof requestIdleCallback !== "function") return;
    let next = 0;
    let handle = 0;
    const step = (deadline: IdleDeadline) => {
      next = prepareAuthSearchTexts(users, next, () => deadline.timeRemaining() > 2);
      if (next < users.length) handle = requestIdleCallback(step);
    };
    handle = requestIdleCallback(step);
    return () => cancelIdleCallback(handle);
  }, [users]);
}

function EmptyUsers({ canWrite, onAdd }: { canWrite: boolean; onAdd: () => void }) {
  const t = useTranslator();
  return (
    <div className="flex flex-col items-center gap-2 py-16 text-center" data-testid="auth-users-empty">
      <UserPlus size={32} className="text-muted" aria-hidden />
      <h3 className="font-medium">{t("auth.noUsersFound")}</h3>
      <p className="text-sm text-muted">{t("auth.emptyDescription")}</p>
      {canWrite && (
        <Button size="sm" variant="secondary" onPress={onAdd}>
          <UserPlus size={14} aria-hidden />
          {t("auth.addUser")}
        </Button>
      )}
    </div>
  );
}

export function AuthUsersPage() {
  const loading = useIsStorageLoading();
  const t = useTranslator();
  if (loading) {
    return (
      <PageContainer className="items-center justify-center gap-2">
        <Spinner size="lg" />
        <span className="text-sm text-muted">{t("common.loading")}</span>
      </PageContainer>
    );
  }
  return <AuthUsersView />;
}

function AuthUsersView() {
  const t = useTranslator();
  const { canWrite } = useAuthCapabilities();
  const service = useAuthService();
  const revalidate = useRevalidateAuthUsers();
  const { openDrawer } = useAuthDrawer();
  const connectionId = useAtomValue(currentConnectionAtom)?.connectionId;
  const truncated = useAtomValue(authUsersTruncatedAtom)[connectionId ?? ""] === true;
  const users = useAuthUsers();
  const filterText = usePageFilterText();
  const [sort, setSort] = useState<AuthUsersSort>(INITIAL_AUTH_SORT);
  // Sorted once per list and order; a keystroke only filters the sorted list (the sort is stable,
  // so this is the order of the filtered list sorted).
  const sortedAll = useMemo(() => sortAuthUsers(users, sort).filter((u) => getUserUid(u) !== ""), [users, sort]);
  useSearchTextsWarmUp(users);
  const sorted = useMemo(() => filterAuthUsers(sortedAll, filterText), [sortedAll, filterText]);
  const selectableIds = useMemo(() => uidsOf(sorted), [sorted]);

  const [selection, setSelection] = useState<Set<string>>(() => new Set());
  const effective = useMemo(() => (selection.size === 0 ? NOTHING_SELECTED : new Set(selectableIds.filter((id) => selection.has(id)))), [selectableIds, selection]);
  const selectedUsers = useMemo(() => (effective.size === 0 ? [] : sorted.filter((u) => effective.has(getUserUid(u)))), [sorted, effective]);
  const { allSelected, someSelected, onSelectAllChange, onItemSelectedChange } = useSelectAll(selectableIds, effective, setSelection);
  const onShiftClick = useShiftClickSelection(selectableIds, setSelection);
  // Handled in the box's change, not by cancelling its click: a cancelled click
  // puts the box back after the page has drawn it, so box and selection would disagree.
  const onSelectChange = useCallback(
    (uid: string, checked: boolean, shiftKey: boolean) => {
      let ranged = false;
      onShiftClick(uid, { shiftKey, preventDefault: () => (ranged = true), stopPropagation: () => {} });
      if (!ranged) onItemSelectedChange(uid, checked);
    },
    [onShiftClick, onItemSelectedChange],
  );

  const [pendingDelete, setPendingDelete] = useState<AuthUserRecord[]>([]);
  const [deleteError, setDeleteError] = useState<string | null>(null);
  const [isDeleting, setIsDeleting] = useState(false);
  const [isToggling, setIsToggling] = useState(false);

  const askToDelete = useCallback((users: AuthUserRecord[]) => {
    if (users.length === 0) return;
    setDeleteError(null);
    setPendingDelete(users);
  }, []);
  const closeDelete = () => {
    setPendingDelete([]);
    setDeleteError(null);
  };

  const confirmDelete = async () => {
    if (!service || pendingDelete.length === 0) return;
    setIsDeleting(true);
    try {
      const outcome = await deleteUsers(service, pendingDelete, revalidate);
      setSelection((previous) => {
        const next = new Set(previous);
        for (const id of outcome.deletedIds) next.delete(id);
        return next;
      });
      if (outcome.failures.length === 0) {
        shellSlots.trackEvent("auth_user_delete", { user_count: pendingDelete.length });
        closeDelete();
      } else if (outcome.remaining.length === 0) {
        closeDelete();
      } else {
        setPendingDelete(outcome.remaining);
        setDeleteError(failureText(outcome.failures.filter((f) => outcome.remaining.includes(f.user))));
      }
    } finally {
      setIsDeleting(false);
    }
  };

  const reportToggleFailures = (failures: WriteFailure[]) => {
    if (failures.length > 0) showToast({ title: t("common.error"), description: failureText(failures), color: "danger" });
  };

  const toggleOne = useCallback(
    async (user: AuthUserRecord) => {
      if (!service) return;
      setIsToggling(true);
      try {
        reportToggleFailures(await setUsersDisabled(service, [user], !user.disabled, revalidate));
      } finally {
        setIsToggling(false);
      }
    },
    [service, revalidate],
  );

  const toggleSelected = async () => {
    if (!service || selectedUsers.length === 0) return;
    setIsToggling(true);
    try {
      reportToggleFailures(await toggleSelection(service, selectedUsers, revalidate));
    } finally {
      setIsToggling(false);
    }
  };

  const openUser = useCallback((uid: string) => openDrawer({ kind: "edit", userId: uid, viewJson: false }), [openDrawer]);
  const addUser = useCallback(() => openDrawer({ kind: "new" }), [openDrawer]);

  const menuTrigger = useContextMenuTrigger();
  const onRowContextMenu = useCallback(
    (user: AuthUserRecord, uid: string, event: MouseEvent) => {
      const field = authFieldAt(event.target);
      const copyText = field ? authFieldValue(user, uid, field) : "";
      const items: ContextMenuItem[] = [
        { key: "edit", label: canWrite ? t("common.edit") : t("auth.userDetails"), icon: <Pencil size={14} aria-hidden /> },
      ];
      if (field && copyText) items.push({ key: `copy:${field}`, label: t("auth.copyField", { field: t(AUTH_FIELD_LABEL_KEYS[field]) }), icon: <Copy size={14} aria-hidden /> });
      items.push({ key: "viewJson", label: t("auth.viewJson"), icon: <Eye size={14} aria-hidden /> });
      if (canWrite) {
        items.push(
          user.disabled
            ? { key: "disable", label: t("auth.enable"), color: "success", icon: <CircleCheck size={14} aria-hidden /> }
            : { key: "disable", label: t("auth.disable"), color: "warning", icon: <Ban size={14} aria-hidden /> },
          { key: "delete", label: t("common.delete"), color: "danger", icon: <Trash2 size={14} aria-hidden /> },
        );
      }
      menuTrigger(items, (key) => {
        if (key === "edit") openDrawer({ kind: "edit", userId: uid, viewJson: false });
        else if (key === "viewJson") openDrawer({ kind: "edit", userId: uid, viewJson: true });
        else if (key === "disable") void toggleOne(user);
        else if (key === "delete") askToDelete([user]);
        else if (key.startsWith("copy:")) {
          navigator.clipboard
            .writeText(copyText)
            .then(() => showToast({ title: t("common.copied"), color: "success" }))
            .catch((error: unknown) => appLog.error("Failed to copy field value:", error));
        }
      })(event);
    },
    [canWrite, t, menuTrigger, openDrawer, toggleOne, askToDelete],
  );

  const labels = useAuthUserRowLabels();
  const editingFieldOf = useInlineEditTarget();
  const { startEditing } = useAuthInlineEdit();
  const onStartEdit = useCallback((user: AuthUserRecord, field: InlineField) => void startEditing(user, field), [startEditing]);

  const toggle = bulkToggleAction(selectedUsers, t);
  const selectionActive = effective.size > 0;

  return (
    <PageContainer className="overflow-hidden" data-testid="auth-users-page">
      <HeaderActionsPortal>
        {canWrite && selectionActive && (
          <>
            <ToolbarCountButton icon={toggle.icon} label={toggle.label} color={toggle.color} count={effective.size} onPress={() => void toggleSelected()} isPending={isToggling} />
            <ToolbarCountButton icon={<Trash2 size={16} aria-hidden />} label={t("common.delete")} count={effective.size} onPress={() => askToDelete(selectedUsers)} />
          </>
        )}
        {canWrite && !selectionActive && (
          <HeaderActionButton label={t("auth.addUser")} icon={<UserPlus size={16} aria-hidden />} keyboardShortcut="mod+n" onPress={addUser} data-testid="auth-add-user" />
        )}
      </HeaderActionsPortal>
      {truncated && (
        <p className="border-b border-border px-4 py-1 text-xs text-warning" data-testid="auth-users-truncated">
          {t("auth.listTruncated", { count: sorted.length })}
        </p>
      )}
      <DataTable ariaLabel={t("aria.authUsersTable")} tableId="auth-users" sortDescriptor={sort.column ? (sort as { column: string; direction: AuthUsersSort["direction"] }) : undefined} onSortChange={setSort}>
        <DataTableHeader>
          <DataTableColumn id="selection" width={56} style={fixedColumnWidth(56)} className={SELECTION_HEADER_CELL_CLASS} aria-label={t("common.selectAll")}>
            {canWrite && <SelectAllCheckbox label={t("common.selectAll")} allSelected={allSelected} someSelected={someSelected} onChange={onSelectAllChange} />}
          </DataTableColumn>
          <SortableColumnHeader id="displayName" defaultWidth={160} minWidth={100}>
            {t("auth.displayName")}
          </SortableColumnHeader>
          <SortableColumnHeader id="email" defaultWidth={200} minWidth={128}>
            {t("auth.email")}
          </SortableColumnHeader>
          <DataTableColumn id="emailVerified" width={32} style={fixedColumnWidth(32)} aria-label={t("auth.emailVerified")}>
            <HintTooltip label={t("auth.emailVerified")}>
              <span role="img" aria-label={t("auth.emailVerified")} className="inline-flex">
                <BadgeCheck size={14} aria-hidden />
              </span>
            </HintTooltip>
          </DataTableColumn>
          <DataTableColumn id="uid" defaultWidth={200} minWidth={120}>
            UID
          </DataTableColumn>
          <DataTableColumn id="providers" width={80} style={fixedColumnWidth(80)}>
            {t("auth.providers")}
          </DataTableColumn>
          <SortableColumnHeader id="createdAt" defaultWidth={170} minWidth={120}>
            {t("auth.createdAt")}
          </SortableColumnHeader>
          <SortableColumnHeader id="lastLoginAt" defaultWidth={170} minWidth={120}>
            {t("auth.lastLoginAt")}
          </SortableColumnHeader>
        </DataTableHeader>
        <DataTableVirtualBody
          count={sorted.length}
          emptyState={<EmptyUsers canWrite={canWrite} onAdd={addUser} />}
          rowKey={(index) => selectableIds[index]}
          renderRow={(index) => {
            const user = sorted[index];
            const uid = selectableIds[index];
            return (
              <AuthUserRow
                user={user}
                uid={uid}
                isSelected={effective.has(uid)}
                selectionActive={selectionActive}
                canWrite={canWrite}
                editingField={editingFieldOf(uid)}
                labels={labels}
                onStartEdit={onStartEdit}
                onSelectChange={onSelectChange}
                onOpen={openUser}
                onContextMenu={onRowContextMenu}
              />
            );
          }}
        />
      </DataTable>
      <DeleteUsersDialog
        isOpen={pendingDelete.length > 0}
        onClose={closeDelete}
        users={pendingDelete}
        onConfirm={() => void confirmDelete()}
        isDeleting={isDeleting}
        error={deleteError}
      />
      <AuthUserDrawerRoute />
    </PageContainer>
  );
}
