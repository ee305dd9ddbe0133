// The context menu of one document row, shared by the document list and the
// table: the items in their order and what each one does.
import { useAtomValue } from "jotai";
import { Braces, Copy, CopyPlus, ExternalLink, ListTree, Trash2 } from "lucide-react";
import { useCallback } from "react";
import { currentConnectionAtom } from "../../connections/connections";
import type { Translator } from "../../foundation/i18n";
import { firestoreDataRoute } from "../../shell/routes/route-paths";
import { openInNewTabMenuItem } from "../../shell/tabs/tab-clicks";
import { openTab } from "../../shell/tabs/tab-store";
import { externalConsoleAction } from "../../ui/helpers/console-urls";
import { externalConsoleMenuItem, openExternalUrlWithToast } from "../../ui/helpers/open-external";
import type { ContextMenuItem } from "../../ui/widgets/context-menu";
import { showToast } from "../../ui/widgets/toast";
import { formatWireJson } from "../values/wire-logic";
import type { DocumentData } from "../cache/tree-logic";

const failureText = (error: unknown, t: Translator) => (error instanceof Error && error.message ? error.message : t("common.unknownError"));

/** Copies a text with the shared toasts; the focused element loses focus afterwards. */
export async function copyWithToast(text: string, t: Translator, description?: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    showToast({ title: t("common.copied"), description, color: "success" });
  } catch (error) {
    showToast({ title: t("common.error"), description: failureText(error, t), color: "danger" });
  } finally {
    (document.activeElement as HTMLElement | null)?.blur?.();
  }
}

export interface DocumentMenuTarget {
  databaseId: string;
  collectionPath: readonly string[];
  id: string;
  data: DocumentData | null;
}

export interface DocumentMenuOptions {
  canWrite: boolean;
  /** Adds "Open in Tree" after "Open in New Tab". */
  openInTree?: () => void;
  /** Descriptions on the copy toasts (the list has them, the table not). */
  describeCopies: boolean;
  onDuplicate: (path: string[]) => void;
  onDelete: (paths: string[][]) => void;
}

/** The single-document menu: its items and the handler of their keys. */
export function useDocumentMenu(t: Translator) {
  const connection = useAtomValue(currentConnectionAtom);
  return useCallback(
    (target: DocumentMenuTarget, options: DocumentMenuOptions): { items: ContextMenuItem[]; onAction: (key: string) => void } => {
      const path = [...target.collectionPath, target.id];
      const route = firestoreDataRoute(target.databaseId, path);
      const consoleAction = externalConsoleAction(connection, "firestore", { databaseId: target.databaseId, pathSegments: path });
      const items: ContextMenuItem[] = [
        openInNewTabMenuItem(t),
        ...(options.openInTree ? [{ key: "openInTree", label: t("firestore.openInTree"), icon: <ListTree size={14} /> }] : []),
        { key: "copyId", label: t("firestore.copyId"), icon: <Copy size={14} /> },
        { key: "copyPath", label: t("firestore.copyPath"), icon: <Copy size={14} /> },
        { key: "copyAsJson", label: t("firestore.copyAsJson"), icon: <Braces size={14} /> },
        ...(consoleAction ? [{ ...externalConsoleMenuItem(consoleAction, t), icon: <ExternalLink size={14} /> }] : []),
        ...(options.canWrite
          ? [
              { key: "duplicate", label: t("firestore.duplicate"), icon: <CopyPlus size={14} /> },
              { key: "delete", label: t("firestore.deleteDocument"), color: "danger" as const, icon: <Trash2 size={14} /> },
            ]
          : []),
      ];
      const onAction = (key: string) => {
        const describe = options.describeCopies;
        if (key === "openInNewTab") openTab(route);
        else if (key === "openInTree") options.openInTree?.();
        else if (key === "copyId") void copyWithToast(target.id, t, describe ? t("firestore.documentIdCopied", { id: target.id }) : undefined);
        else if (key === "copyPath") void copyWithToast(path.join("/"), t);
        else if (key === "copyAsJson") {
          if (target.data === null) showToast({ title: t("common.error"), description: t("firestore.documentDataNotAvailable"), color: "danger" });
          else void copyWithToast(formatWireJson(target.data), t, describe ? t("firestore.documentCopiedAsJson", { id: target.id }) : undefined);
        } else if (key === "duplicate") options.onDuplicate(path);
        else if (key === "delete") options.onDelete([path]);
        else if (consoleAction && key === consoleAction.key) openExternalUrlWithToast(consoleAction.url, t);
      };
      return { items, onAction };
    },
    [connection, t],
  );
}
