import { cn } from "@heroui/react";
import { BadgeCheck } from "lucide-react";
import { memo, type FocusEvent, type MouseEvent } from "react";
import { useTranslator } from "../../foundation/i18n";
import { OverflowTooltip } from "../../ui/editors/OverflowTooltip";
import { InlineEditableText } from "../../ui/editors/InlineEditableText";
import { DataTableCell, DataTableRow, SELECTION_CELL_CLASS, TABLE_CELL_CLASS } from "../../ui/widgets/data-table/DataTable";
import { HintTooltip, Tooltip } from "../../ui/widgets/tooltip";
import { useAuthInlineEdit, useInlineEditState, type InlineField } from "../inline-edit";
import { formatLocalDate } from "../users-logic";
import { getSignInProvider, userProviderIds, type AuthUserRecord } from "../user-record";
import { ProviderIcon } from "./ProviderIcon";
import { UserAvatar } from "./UserAvatar";

export interface AuthUserRowProps {
  user: AuthUserRecord;
  uid: string;
  isSelected: boolean;
  selectionActive: boolean;
  canWrite: boolean;
  /** A change of the row's box; with Shift held it may select a range instead. */
  onSelectChange: (uid: string, checked: boolean, shiftKey: boolean) => void;
  onOpen: (uid: string) => void;
  onContextMenu: (user: AuthUserRecord, uid: string, event: MouseEvent) => void;
}

const hasTextSelection = () => (window.getSelection()?.toString() ?? "") !== "";

function EditableUserCell({ user, uid, field, canWrite }: { user: AuthUserRecord; uid: string; field: InlineField; canWrite: boolean }) {
  const shown = field === "displayName" ? (user.displayName ?? "") : (user.email ?? user.phoneNumber ?? "");
  const t = useTranslator();
  const edit = useInlineEditState(uid, field);
  const { startEditing, cancelEditing, updateValue, saveCurrentEdit } = useAuthInlineEdit();
  if (!canWrite) {
    return (
      <OverflowTooltip text={shown} className="select-text">
        {shown}
      </OverflowTooltip>
    );
  }
  // Focus moving within the row (to the other editable cell) saves nothing.
  const onBlur = (event: FocusEvent<HTMLInputElement>) => {
    const row = event.currentTarget.closest("tr");
    const next = event.relatedTarget instanceof Node ? event.relatedTarget : null;
    if (!row || !next || !row.contains(next)) void saveCurrentEdit(uid, field);
  };
  return (
    <InlineEditableText
      value={edit.isActive ? edit.value : shown}
      editing={edit.isActive}
      disabled={edit.isSaving}
      onActivate={() => void startEditing(user, field)}
      onChange={updateValue}
      onCommit={() => void saveCurrentEdit(uid, field)}
      onCancel={cancelEditing}
      commitOnBlur={false}
      onBlur={onBlur}
      autoWidth={false}
      className="w-full"
      textClassName="font-sans"
      aria-label={t(field === "displayName" ? "auth.displayName" : "auth.email")}
      data-testid={`auth-inline-${field}`}
    />
  );
}

function ProvidersCell({ user }: { user: AuthUserRecord }) {
  const ids = userProviderIds(user);
  if (ids.length === 0) return <span className="text-muted">-</span>;
  return (
    <div className="flex items-center gap-1">
      {ids.map((id, i) => (
        <Tooltip key={`${id}-${i}`}>
          <Tooltip.Trigger>
            <ProviderIcon providerId={id} />
          </Tooltip.Trigger>
          <Tooltip.Content>{getSignInProvider(id)?.name}</Tooltip.Content>
        </Tooltip>
      ))}
    </div>
  );
}

function AuthUserRowView(props: AuthUserRowProps) {
  const { user, uid, isSelected, selectionActive, canWrite } = props;
  const t = useTranslator();
  const label = user.displayName || user.email || "U";
  const emailField = user.email ? "email" : "phoneNumber";
  return (
    <DataTableRow
      data-testid="auth-user-row"
      data-uid={uid}
      data-disabled={user.disabled ? "true" : undefined}
      className={cn("group hover:bg-default/40", user.disabled && "text-muted opacity-50", isSelected && "bg-accent/10")}
      onClick={() => {
        if (!hasTextSelection()) props.onOpen(uid);
      }}
      onContextMenu={(event) => props.onContextMenu(user, uid, event)}
    >
      <DataTableCell className={SELECTION_CELL_CLASS} onClick={(event) => event.stopPropagation()}>
        <div className="relative flex size-8 items-center justify-center">
          <span className={cn(canWrite && (selectionActive ? "invisible" : "group-hover:invisible"))}>
            <UserAvatar photoUrl={user.photoUrl} label={label} />
          </span>
          {canWrite && (
            <input
              type="checkbox"
              checked={isSelected}
              aria-label={`${t("common.selectAll")} ${user.email || uid}`}
              className={cn("absolute size-4 cursor-pointer accent-[var(--accent)]", !selectionActive && "invisible group-hover:visible")}
              onChange={(event) => props.onSelectChange(uid, event.target.checked, (event.nativeEvent as { shiftKey?: boolean }).shiftKey === true)}
            />
          )}
        </div>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS} data-auth-field="displayName">
        <EditableUserCell user={user} uid={uid} field="displayName" canWrite={canWrite} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS} data-auth-field={emailField}>
        <EditableUserCell user={user} uid={uid} field="email" canWrite={canWrite} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        {user.email &&
          (user.emailVerified ? (
            <HintTooltip label={t("auth.emailVerified")}>
              <span role="img" aria-label={t("auth.emailVerified")} data-testid="email-verified" className="inline-flex">
                <BadgeCheck size={14} className="text-muted" aria-hidden />
              </span>
            </HintTooltip>
          ) : (
            <span className="text-xs text-muted">—</span>
          ))}
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS} data-auth-field="uid">
        <OverflowTooltip text={uid} className="font-mono text-xs text-muted">
          {uid}
        </OverflowTooltip>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        <ProvidersCell user={user} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS} data-auth-field="createdAt">
        {formatLocalDate(user.createdAt)}
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS} data-auth-field="lastLoginAt">
        {formatLocalDate(user.lastLoginAt) || "-"}
      </DataTableCell>
    </DataTableRow>
  );
}

// Drawn again only when its own inputs change.
export const AuthUserRow = memo(AuthUserRowView);
