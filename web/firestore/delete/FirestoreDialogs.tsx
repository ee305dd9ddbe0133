import { Button, cn } from "@heroui/react";
import { useAtomValue, useSetAtom } from "jotai";
import { Fragment, useState } from "react";
import { currentConnectionAtom } from "../../connections/connections";
import { firebaseClientsAtom } from "../../connections/firebase-clients";
import { useTranslator } from "../../foundation/i18n";
import { appLog } from "../../foundation/logging";
import { trackEvent } from "../../shell/analytics/analytics";
import { Modal, ModalBackdrop, TextPromptDialog } from "../../ui/widgets/overlays";
import { collectionDeletedAtom, documentDeletedAtom, selectedDatabaseIdAtom } from "../cache/cache-atoms";
import { deleteFirestorePath } from "../writes/write-services";
import { commonPathPrefix } from "./path-prefix";

export interface CreateCollectionDialogProps {
  isOpen: boolean;
  setIsOpen: (open: boolean) => void;
  newCollectionName: string;
  setNewCollectionName: (text: string) => void;
  setIsAddDocumentOpen: (open: boolean) => void;
}

/** Asks for a new collection's id; the create drawer then writes its first documents. */
export function CreateCollectionDialog({ isOpen, setIsOpen, newCollectionName, setNewCollectionName, setIsAddDocumentOpen }: CreateCollectionDialogProps) {
  const t = useTranslator();
  const close = () => {
    setNewCollectionName("");
    setIsOpen(false);
  };
  return (
    <TextPromptDialog
      isOpen={isOpen}
      onOpenChange={(open) => (open ? setIsOpen(true) : close())}
      title={t("firestore.createCollection")}
      value={newCollectionName}
      onChange={setNewCollectionName}
      placeholder={t("firestore.collectionNamePlaceholder")}
      onSubmit={() => {
        const name = newCollectionName.trim();
        if (name === "") return;
        setNewCollectionName(name);
        setIsOpen(false);
        setIsAddDocumentOpen(true);
      }}
      onCancel={close}
      submitLabel={t("common.create")}
      cancelLabel={t("common.cancel")}
      isSubmitDisabled={newCollectionName.trim() === ""}
      inputId="create-collection-name"
      inputTestId="create-collection-name"
    />
  );
}

export function PathSegments({ path, baseIndex = 0, highlightLast = true }: { path: readonly string[]; baseIndex?: number; highlightLast?: boolean }) {
  if (path.length === 0) return null;
  return (
    <span className="font-mono text-xs break-all">
      {path.map((segment, index) => {
        const last = highlightLast && index === path.length - 1;
        const documentId = (baseIndex + index) % 2 === 1;
        return (
          <Fragment key={index}>
            {index > 0 && <span className="text-muted/50">/</span>}
            <span data-segment-kind={documentId ? "document" : "collection"} className={cn(last ? "font-medium text-foreground" : documentId ? "text-muted" : "text-foreground")}>
              {segment}
            </span>
          </Fragment>
        );
      })}
    </span>
  );
}

export function PathList({ paths }: { paths: readonly (readonly string[])[] }) {
  if (paths.length === 1) {
    return (
      <div className="rounded-md border border-border p-2" data-testid="delete-path-list">
        <PathSegments path={paths[0]} />
      </div>
    );
  }
  const { prefix, suffixes } = commonPathPrefix(paths);
  return (
    <div className="max-h-52 overflow-auto rounded-md border border-border" data-testid="delete-path-list">
      {prefix.length > 0 && (
        <div className="sticky top-0 border-b border-border bg-background px-2 py-1" data-testid="delete-path-prefix">
          <PathSegments path={prefix} highlightLast={false} />
          <span className="text-muted">/</span>
        </div>
      )}
      <ul className="divide-y divide-border">
        {suffixes.map((suffix, index) => (
          <li key={index} className="px-2 py-1">
            <PathSegments path={suffix} baseIndex={prefix.length} />
          </li>
        ))}
      </ul>
    </div>
  );
}

const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message ? error.message : fallback);

export interface DeleteFirestoreDialogProps {
  isOpen: boolean;
  onClose: () => void;
  paths: readonly (readonly string[])[];
  isCollection?: boolean;
}

/** Confirms and deletes documents or collections with everything beneath them, one path after another. */
export function DeleteFirestoreDialog({ isOpen, onClose, paths, isCollection = false }: DeleteFirestoreDialogProps) {
  const t = useTranslator();
  const connection = useAtomValue(currentConnectionAtom);
  const clients = useAtomValue(firebaseClientsAtom);
  const databaseId = useAtomValue(selectedDatabaseIdAtom);
  const collectionDeleted = useSetAtom(collectionDeletedAtom);
  const documentDeleted = useSetAtom(documentDeletedAtom);
  const [running, setRunning] = useState(false);
  const count = paths.length;
  const title =
    count === 1
      ? `${t("firestore.delete")} ${isCollection ? t("firestore.collection") : t("firestore.document")}`
      : `${t("firestore.delete")} ${count} ${isCollection ? t("firestore.collections") : t("firestore.documents")}`;
  const question =
    count === 1
      ? t(isCollection ? "firestore.deleteCollectionConfirmSingle" : "firestore.deleteDocumentConfirmSingle")
      : t(isCollection ? "firestore.deleteCollectionConfirmMultiple" : "firestore.deleteDocumentConfirmMultiple", { count });

  const remove = async () => {
    if (!connection) return;
    const client = clients.getAdminFirestore?.(databaseId) ?? null;
    if (!client) {
      window.alert(t("firestore.firestoreNotAvailable"));
      return;
    }
    setRunning(true);
    try {
      for (const path of paths) {
        await deleteFirestorePath(connection, client, { databaseId, path, isCollection });
        if (isCollection) collectionDeleted([...path]);
        else documentDeleted([...path]);
      }
      if (!isCollection) trackEvent("firestore_document_delete", { document_count: count });
      onClose();
    } catch (error) {
      appLog.error("Failed to delete:", error);
      window.alert(`${t("firestore.failedToDelete")}: ${errorText(error, t("common.unknownError"))}`);
    } finally {
      setRunning(false);
    }
  };

  return (
    <Modal isOpen={isOpen} onOpenChange={(open) => !open && onClose()}>
      <ModalBackdrop>
        <Modal.Container>
          <Modal.Dialog data-testid="delete-firestore-dialog">
            <Modal.Header>
              <Modal.Heading>{title}</Modal.Heading>
            </Modal.Header>
            <Modal.Body className="flex flex-col gap-2">
              <p className="text-sm">{question}</p>
              <PathList paths={paths} />
              <p className="text-xs text-muted">{t("firestore.deleteRecursiveWarning")}</p>
              <p className="text-xs text-muted">{t("confirmDialog.thisActionCannotBeUndone")}</p>
            </Modal.Body>
            <Modal.Footer>
              <Button variant="tertiary" onPress={onClose}>
                {t("common.cancel")}
              </Button>
              <Button variant="danger" isPending={running} onPress={() => void remove()} data-testid="delete-firestore-confirm">
                {t("common.delete")}
              </Button>
            </Modal.Footer>
          </Modal.Dialog>
        </Modal.Container>
      </ModalBackdrop>
    </Modal>
  );
}
