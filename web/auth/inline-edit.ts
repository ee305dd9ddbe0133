// The one in-place edit of a display name or e-mail in the users table.
import { appLog } from "../foundation/logging";
import { atom, useAtomValue } from "jotai";
import { useCallback } from "react";
import { appStore } from "../foundation/storage/appStore";
import type { AuthUserInput } from "./auth-client";
import { useAuthService } from "./auth-service";
import { useRevalidateAuthUsers } from "./users-sync";
import { authInlineEditAtom, authInlineSavingAtom, authUsersByUidAtom, type AuthInlineEdit } from "./users-state";
import { getUserUid, type AuthUserRecord } from "./user-record";

export type InlineField = AuthInlineEdit["field"];

const REMOVED_ATTRIBUTE: Record<InlineField, string> = { displayName: "DISPLAY_NAME", email: "EMAIL" };

/** The update an edited value makes: an emptied field is removed on the server, not kept. */
export function inlineEditChanges(field: InlineField, value: string): AuthUserInput {
  return value === "" ? { deleteAttribute: [REMOVED_ATTRIBUTE[field]] } : { [field]: value };
}

export function useAuthInlineEdit() {
  const service = useAuthService();
  const revalidate = useRevalidateAuthUsers();

  const cancelEditing = useCallback(() => appStore.set(authInlineEditAtom, null), []);

  const updateValue = useCallback((value: string) => {
    const edit = appStore.get(authInlineEditAtom);
    if (edit) appStore.set(authInlineEditAtom, { ...edit, value });
  }, []);

  const saveCurrentEdit = useCallback(
    async (userId: string, field: InlineField) => {
      const edit = appStore.get(authInlineEditAtom);
      if (!edit || edit.userId !== userId || edit.field !== field) return;
      const record = appStore.get(authUsersByUidAtom).get(userId);
      if (!record || !service) return;
      const value = edit.value.trim();
      const current = record[field] ?? "";
      if (value === current || (field === "email" && value !== "" && !value.includes("@"))) {
        appStore.set(authInlineEditAtom, null);
        return;
      }
      appStore.set(authInlineSavingAtom, true);
      try {
        await service.updateUser(userId, inlineEditChanges(field, value));
        await revalidate();
      } catch (error) {
        appLog.error(`Failed to update ${field}:`, error);
      } finally {
        appStore.set(authInlineEditAtom, null);
        appStore.set(authInlineSavingAtom, false);
      }
    },
    [service, revalidate],
  );

  const startEditing = useCallback(
    async (record: AuthUserRecord, field: InlineField) => {
      const userId = getUserUid(record);
      if (!userId) return;
      if (document.activeElement instanceof HTMLElement) document.activeElement.blur();
      const active = appStore.get(authInlineEditAtom);
      if (active && (active.userId !== userId || active.field !== field)) await saveCurrentEdit(active.userId, active.field);
      appStore.set(authInlineEditAtom, { userId, field, value: record[field] ?? "" });
    },
    [saveCurrentEdit],
  );

  return { startEditing, cancelEditing, updateValue, saveCurrentEdit };
}

export function useInlineEditState(userId: string, field: InlineField) {
  const edit = useAtomValue(authInlineEditAtom);
  const saving = useAtomValue(authInlineSavingAtom);
  const isActive = edit !== null && edit.userId === userId && edit.field === field;
  return { isActive, value: isActive ? edit.value : "", isSaving: isActive && saving };
}

// Which cell is being edited, as one text: it changes when editing moves, not with each keystroke.
const inlineEditTargetAtom = atom((get) => {
  const edit = get(authInlineEditAtom);
  return edit ? `${edit.field}:${edit.userId}` : null;
});

/** The field being edited in place in the row of a user, if any. */
export function useInlineEditTarget(): (userId: string) => InlineField | null {
  const target = useAtomValue(inlineEditTargetAtom);
  return useCallback(
    (userId: string) => {
      if (target === null || !target.endsWith(userId)) return null;
      const field = target.slice(0, target.length - userId.length - 1);
      return field === "displayName" || field === "email" ? field : null;
    },
    [target],
  );
}
