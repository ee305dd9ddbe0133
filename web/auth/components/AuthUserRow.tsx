import { cn } from "@heroui/react";
import { BadgeCheck } from "lucide-react";
import { memo, useMemo, type FocusEvent, type MouseEvent } from "react";
import { useTranslator } from "../../foundation/i18n";
import { InlineEditableText } from "../../ui/editors/InlineEditableText";
import { DataTableCell, DataTableRow, SELECTION_CELL_CLASS, TABLE_CELL_CLASS } from "../../ui/widgets/data-table/DataTable";
import { tableTooltip } from "../../ui/widgets/data-table/TableTooltip";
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
  /** The field of this row being edited in place, if any. */
  editingField: InlineField | null;
  labels: AuthUserRowLabels;
  onStartEdit: (user: AuthUserRecord, field: InlineField) => void;
  /** A change of the row's box; with Shift held it may select a range instead. */
  onSelectChange: (uid: string, checked: boolean, shiftKey: boolean) => void;
  onOpen: (uid: string) => void;
  onContextMenu: (user: AuthUserRecord, uid: string, event: MouseEvent) => void;
}

const hasTextSelection = () => (window.getSelection()?.toString() ?? "") !== "";

// Texts of the row, worked out once per language by the page rather than in every row.
export interface AuthUserRowLabels {
  select: string;
  emailVerified: string;
  displayName: string;
  email: string;
}

export function useAuthUserRowLabels(): AuthUserRowLabels {
  const t = useTranslator();
  return useMemo(
    () => ({ select: t("common.selectAll"), emailVerified: t("auth.emailVerified"), displayName: t("auth.displayName"), email: t("auth.email") }),
    [t],
  );
}

const UID_CELL_CLASS = cn(TABLE_CELL_CLASS, "font-mono text-xs text-muted");
const SHOWN_TEXT_CLASS = "block min-w-0 cursor-text truncate border-b border-transparent font-sans text-sm leading-5";

function shownValue(user: AuthUserRecord, field: InlineField): string {
  return field === "displayName" ? (user.displayName ?? "") : (user.email ?? user.phoneNumber ?? "");
}

// The in-place editor of one cell, mounted only while that cell is being edited.
function InlineUserEditor({ uid, field, label }: { uid: string; field: InlineField; label: string }) {
  const edit = useInlineEditState(uid, field);
  const { cancelEditing, updateValue, saveCurrentEdit } = useAuthInlineEdit();
  // Focus moving within the row (to the other editable cell) saves nothing.
  const onBlur = (event: FocusEvent<HTMLInputElement>) => {
    const row = event.currentTarget.closest("tr");
    const next = event.relatedTarget instanceof Node ? event.relatedTarget : null;
    if (!row || !next || !row.contains(next)) void saveCurrentEdit(uid, field);
  };
  return (
    <InlineEditableText
      value={edit.value}
      editing={edit.isActive}
      disabled={edit.isSaving}
      onChange={updateValue}
      onCommit={() => void saveCurrentEdit(uid, field)}
      onCancel={cancelEditing}
      commitOnBlur={false}
      onBlur={onBlur}
      autoWidth={false}
      className="w-full"
      textClassName="font-sans"
      aria-label={label}
      data-testid={`auth-inline-${field}`}
    />
  );
}

interface EditableUserCellProps {
  user: AuthUserRecord;
  uid: string;
  field: InlineField;
  canWrite: boolean;
  editing: boolean;
  label: string;
  onStartEdit: (user: AuthUserRecord, field: InlineField) => void;
}

// The value as text; a click turns it into its editor.
function EditableUserCell({ user, uid, field, canWrite, editing, label, onStartEdit }: EditableUserCellProps) {
  const shown = shownValue(user, field);
  if (!canWrite) {
    return (
      <div className="min-w-0 truncate select-text" {...tableTooltip(shown, true)}>
        {shown}
      </div>
    );
  }
  if (editing) return <InlineUserEditor uid={uid} field={field} label={label} />;
  return (
    <span
      data-testid={`auth-inline-${field}`}
      className={SHOWN_TEXT_CLASS}
      onClick={(event) => {
        event.stopPropagation();
        onStartEdit(user, field);
      }}
    >
      {shown}
    </span>
  );
}

// The icons stand in the cell itself, each carrying its own tooltip: a row has few elements to build.
function providerIcons(user: AuthUserRecord) {
  const ids = userProviderIds(user);
  if (ids.length === 0) return <span className="text-muted">-</span>;
  return ids.map((id, i) => <ProviderIcon key={`${id}-${i}`} providerId={id} className="mr-1 align-middle" {...tableTooltip(getSignInProvider(id)?.name)} />);
}

function AuthUserRowView(props: AuthUserRowProps) {
  const { user, uid, isSelected, selectionActive, canWrite, editingField, labels, onStartEdit } = props;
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
          <UserAvatar photoUrl={user.photoUrl} label={label} className={canWrite ? (selectionActive ? "invisible" : "group-hover:invisible") : undefined} />
          {canWrite && (
            <input
              type="checkbox"
              checked={isSelected}
              aria-label={`${labels.select} ${user.email || uid}`}
              className={cn("absolute size-4 cursor-pointer accent-[var(--accent)]", !selectionActive && "invisible group-hover:visible")}
              onChange={(event) => props.onSelectChange(uid, event.target.checked, (event.nativeEvent as { shiftKey?: boolean }).shiftKey === true)}
            />
          )}
        </div>
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS} data-auth-field="displayName">
        <EditableUserCell user={user} uid={uid} field="displayName" canWrite={canWrite} editing={editingField === "displayName"} label={labels.displayName} onStartEdit={onStartEdit} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS} data-auth-field={emailField}>
        <EditableUserCell user={user} uid={uid} field="email" canWrite={canWrite} editing={editingField === "email"} label={labels.email} onStartEdit={onStartEdit} />
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>
        {user.email &&
          (user.emailVerified ? (
            <BadgeCheck size={14} role="img" aria-label={labels.emailVerified} data-testid="email-verified" className="inline align-middle text-muted" {...tableTooltip(labels.emailVerified)} />
          ) : (
            <span className="text-xs text-muted">—</span>
          ))}
      </DataTableCell>
      <DataTableCell className={UID_CELL_CLASS} data-auth-field="uid" {...tableTooltip(uid, true)}>
        {uid}
      </DataTableCell>
      <DataTableCell className={TABLE_CELL_CLASS}>{providerIcons(user)}</DataTableCell>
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
