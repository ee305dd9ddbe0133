import { Button, cn, Modal as LibraryModal, Spinner } from "@heroui/react";
import "../../ui/kit-styles.css";
import { ChevronRight, Folder, TriangleAlert } from "lucide-react";
import { memo, useEffect, useState, type ReactNode, type RefObject } from "react";
import { useTranslator } from "../../foundation/i18n";
import { appLog } from "../../foundation/logging";
import { Modal, ModalBackdrop, TextPromptDialog } from "../../ui/widgets/overlays";
import { findConflictingSibling, renameTargetPath } from "../browser-logic";
import type { StorageFile } from "../storage-file";
import { parentFolderPrefix } from "../storage-routes";
import type { StorageBrowser } from "../use-storage-browser";
import type { StorageMoveRequest } from "../use-storage-move";

function ConfirmFrame(props: {
  isOpen: boolean;
  onClose: () => void;
  title: string;
  children: ReactNode;
  confirmLabel: string;
  onConfirm: () => void;
  busy: boolean;
  testId: string;
  size?: "sm" | "lg";
  confirmVariant?: "danger" | "primary";
  isConfirmDisabled?: boolean;
}) {
  const t = useTranslator();
  return (
    <Modal isOpen={props.isOpen} onOpenChange={(open) => !open && props.onClose()}>
      <ModalBackdrop isDismissable>
        <LibraryModal.Container size={props.size ?? "sm"}>
          <LibraryModal.Dialog data-testid={props.testId}>
            <LibraryModal.Header className="flex flex-row items-center gap-2">
              {props.confirmVariant !== "primary" && <TriangleAlert size={20} className="text-danger" aria-hidden />}
              <LibraryModal.Heading>{props.title}</LibraryModal.Heading>
            </LibraryModal.Header>
            <LibraryModal.Body>{props.children}</LibraryModal.Body>
            <LibraryModal.Footer>
              <Button variant="tertiary" onPress={props.onClose}>
                {t("common.cancel")}
              </Button>
              <Button variant={props.confirmVariant ?? "danger"} onPress={props.onConfirm} isPending={props.busy} isDisabled={props.isConfirmDisabled} data-testid={`${props.testId}-confirm`}>
                {props.confirmLabel}
              </Button>
            </LibraryModal.Footer>
          </LibraryModal.Dialog>
        </LibraryModal.Container>
      </ModalBackdrop>
    </Modal>
  );
}

/** Runs an action with a busy flag, ignoring presses while it runs. */
function useBusy(): [boolean, (action: () => Promise<unknown>) => Promise<void>] {
  const [busy, setBusy] = useState(false);
  const run = async (action: () => Promise<unknown>) => {
    if (busy) return;
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  };
  return [busy, run];
}

export function DeleteFilesDialog({ targets, onClose, onConfirm }: { targets: StorageFile[] | null; onClose: () => void; onConfirm: (targets: StorageFile[]) => Promise<void> }) {
  const t = useTranslator();
  const [busy, run] = useBusy();
  const list = targets ?? [];
  const many = list.length > 1;
  return (
    <ConfirmFrame
      isOpen={list.length > 0}
      onClose={onClose}
      title={many ? t("storage.deleteSelectedFiles", { count: list.length }) : t("storage.deleteFile")}
      confirmLabel={t("common.delete")}
      onConfirm={() => void run(() => onConfirm(list))}
      busy={busy}
      testId="storage-delete-dialog"
    >
      <p className="break-words">{many ? t("storage.deleteFilesConfirm", { count: list.length }) : t("storage.deleteFileConfirm", { name: list[0]?.name ?? "" })}</p>
    </ConfirmFrame>
  );
}

export function NewFolderDialog({ isOpen, onClose, onConfirm }: { isOpen: boolean; onClose: () => void; onConfirm: (name: string) => Promise<void> }) {
  const t = useTranslator();
  const [name, setName] = useState("");
  const [busy, run] = useBusy();
  const close = () => {
    setName("");
    onClose();
  };
  useEffect(() => {
    if (!isOpen) setName("");
  }, [isOpen]);
  return (
    <TextPromptDialog
      isOpen={isOpen}
      onOpenChange={(open) => !open && close()}
      title={t("storage.newFolder")}
      value={name}
      onChange={setName}
      placeholder={t("storage.folderName")}
      onSubmit={() => void run(() => onConfirm(name.trim()))}
      onCancel={close}
      submitLabel={t("common.create")}
      cancelLabel={t("common.cancel")}
      isSubmitDisabled={name.trim() === ""}
      isSubmitPending={busy}
      inputId="storage-folder-name-input"
      inputTestId="storage-folder-name-input"
    />
  );
}

const kindWord = (t: (key: string) => string, file: StorageFile) => (file.isFolder ? t("storage.folder") : t("storage.file"));

export function RenameDialog({
  file,
  siblings,
  onClose,
  onConfirm,
}: {
  file: StorageFile | null;
  siblings: (folder: string) => Promise<StorageFile[]>;
  onClose: () => void;
  onConfirm: StorageBrowser["handleRename"];
}) {
  const t = useTranslator();
  const [text, setText] = useState("");
  const [conflict, setConflict] = useState<{ existing: StorageFile; newPath: string } | null>(null);
  const [busy, run] = useBusy();
  useEffect(() => {
    setText(file?.name ?? "");
    setConflict(null);
  }, [file]);
  if (!file) return null;
  const submit = () =>
    run(async () => {
      const newPath = renameTargetPath(file, text);
      let existing: StorageFile | undefined;
      try {
        existing = findConflictingSibling(file, newPath, await siblings(parentFolderPrefix(newPath)));
      } catch (error) {
        appLog.error("Failed to list the target folder:", error);
      }
      if (existing) setConflict({ existing, newPath });
      else await onConfirm({ file, newName: text.trim(), newPath, overwrite: false });
    });
  if (conflict) {
    const word = kindWord(t, conflict.existing);
    return (
      <ConfirmFrame
        isOpen
        onClose={() => setConflict(null)}
        title={`Overwrite ${word}?`}
        confirmLabel="Overwrite"
        onConfirm={() => void run(() => onConfirm({ file, newName: text.trim(), newPath: conflict.newPath, overwrite: true }))}
        busy={busy}
        testId="storage-rename-overwrite-dialog"
      >
        <p className="break-words">
          A {word.toLowerCase()} named <strong>{conflict.existing.name}</strong> already exists. Do you want to overwrite it? This action cannot be undone.
        </p>
      </ConfirmFrame>
    );
  }
  const word = kindWord(t, file);
  return (
    <TextPromptDialog
      isOpen
      onOpenChange={(open) => !open && onClose()}
      title={`${t("storage.rename")} ${word}`}
      value={text}
      onChange={setText}
      placeholder={file.isFolder ? t("storage.folderName") : "File name"}
      onSubmit={() => void submit()}
      onCancel={onClose}
      submitLabel={t("storage.rename")}
      cancelLabel={t("common.cancel")}
      isSubmitDisabled={text.trim() === ""}
      isSubmitPending={busy}
      inputTestId="storage-rename-input"
    />
  );
}

export function MoveOverwriteDialog({ pendingMove, onClose, onConfirm }: { pendingMove: StorageMoveRequest | null; onClose: () => void; onConfirm: () => Promise<void> }) {
  const t = useTranslator();
  const [busy, run] = useBusy();
  if (!pendingMove) return null;
  const word = kindWord(t, pendingMove.file);
  return (
    <ConfirmFrame isOpen onClose={onClose} title={`Overwrite ${word}?`} confirmLabel="Overwrite" onConfirm={() => void run(onConfirm)} busy={busy} testId="storage-move-overwrite-dialog">
      <p className="break-words">
        A {word.toLowerCase()} named <strong>{pendingMove.file.name}</strong> already exists in this location. Do you want to overwrite it? This action cannot be undone.
      </p>
    </ConfirmFrame>
  );
}

export function MoveToDialog({
  file,
  bucketName,
  listFolders,
  onClose,
  onConfirm,
}: {
  file: StorageFile | null;
  bucketName: string;
  listFolders: (path: string) => Promise<StorageFile[]>;
  onClose: () => void;
  onConfirm: (file: StorageFile, targetFolder: string) => Promise<void>;
}) {
  const t = useTranslator();
  const [browsed, setBrowsed] = useState("");
  const [folders, setFolders] = useState<StorageFile[] | null>(null);
  const [busy, run] = useBusy();
  useEffect(() => setBrowsed(""), [file]);
  useEffect(() => {
    if (!file) return;
    let live = true;
    setFolders(null);
    listFolders(browsed)
      .then((entries) => live && setFolders(entries.filter((e) => e.isFolder)))
      .catch((error: unknown) => {
        appLog.error("Failed to fetch folders:", error);
        if (live) setFolders([]);
      });
    return () => {
      live = false;
    };
  }, [file, browsed, listFolders]);
  if (!file) return null;
  const word = kindWord(t, file);
  const segments = browsed.split("/").filter((s) => s !== "");
  const own = file.path.replace(/\/$/, "");
  const shown = (folders ?? []).filter((f) => f.path.replace(/\/$/, "") !== own);
  return (
    <ConfirmFrame
      isOpen
      onClose={onClose}
      title={`Move ${word}`}
      confirmLabel="Move Here"
      confirmVariant="primary"
      onConfirm={() => void run(() => onConfirm(file, browsed))}
      busy={busy}
      isConfirmDisabled={browsed === parentFolderPrefix(file.path)}
      testId="storage-move-dialog"
      size="lg"
    >
      <p className="break-words">
        Moving <strong>{file.name}</strong> to:
      </p>
      <nav className="flex flex-wrap items-center gap-1 text-sm" data-testid="storage-move-breadcrumbs">
        <button type="button" className={cn(segments.length === 0 && "font-semibold")} onClick={() => setBrowsed("")}>
          {bucketName}
        </button>
        {segments.map((segment, i) => (
          <span key={i} className="flex items-center gap-1">
            <ChevronRight size={12} aria-hidden />
            <button type="button" className={cn(i === segments.length - 1 && "font-semibold")} onClick={() => setBrowsed(`${segments.slice(0, i + 1).join("/")}/`)}>
              {segment}
            </button>
          </span>
        ))}
      </nav>
      <div className="h-[250px] min-h-[200px] max-h-[300px] overflow-y-auto rounded border border-border" data-testid="storage-move-folders">
        {folders === null ? (
          <div className="flex h-full items-center justify-center">
            <Spinner size="lg" />
          </div>
        ) : shown.length === 0 ? (
          <p className="p-3 text-sm text-muted">No subfolders</p>
        ) : (
          shown.map((folder) => (
            <button key={folder.path} type="button" className="flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-default" onClick={() => setBrowsed(folder.path)} data-testid="storage-move-folder">
              <Folder size={14} className="text-accent" aria-hidden />
              <span className="min-w-0 flex-1 truncate">{folder.name}</span>
              <ChevronRight size={14} aria-hidden />
            </button>
          ))
        )}
      </div>
      <p className="text-xs text-muted">
        Navigate to a folder and click &quot;Move Here&quot; to move the {word.toLowerCase()}.
      </p>
    </ConfirmFrame>
  );
}

type DialogState = Pick<StorageBrowser, "deleteTargets" | "isCreateFolderOpen" | "fileToRename" | "renameSiblings" | "pendingMove" | "fileToMove" | "listMoveFolders">;

/** The page's dialogs: drawn again when one opens or closes; their actions are the page's latest. */
export const StorageDialogs = memo(function StorageDialogs({ bucketName, actions, ...state }: DialogState & { bucketName: string; actions: RefObject<StorageBrowser> }) {
  const [on] = useState(() => ({
    closeDelete: () => actions.current.setDeleteTargets(null),
    confirmDelete: (targets: StorageFile[]) => actions.current.handleDeleteConfirm(targets),
    closeNewFolder: () => actions.current.onCreateFolderClose(),
    createFolder: (name: string) => actions.current.handleCreateFolder(name),
    closeRename: () => actions.current.setFileToRename(null),
    rename: (request: Parameters<StorageBrowser["handleRename"]>[0]) => actions.current.handleRename(request),
    closeOverwrite: () => actions.current.handleMoveOverwriteClose(),
    overwrite: () => actions.current.handleConfirmMove(),
    closeMoveTo: () => actions.current.setFileToMove(null),
    moveTo: (file: StorageFile, targetFolder: string) => actions.current.handleMoveToConfirm(file, targetFolder),
  }));
  return (
    <>
      <DeleteFilesDialog targets={state.deleteTargets} onClose={on.closeDelete} onConfirm={on.confirmDelete} />
      <NewFolderDialog isOpen={state.isCreateFolderOpen} onClose={on.closeNewFolder} onConfirm={on.createFolder} />
      <RenameDialog file={state.fileToRename} siblings={state.renameSiblings} onClose={on.closeRename} onConfirm={on.rename} />
      <MoveOverwriteDialog pendingMove={state.pendingMove} onClose={on.closeOverwrite} onConfirm={on.overwrite} />
      <MoveToDialog file={state.fileToMove} bucketName={bucketName} listFolders={state.listMoveFolders} onClose={on.closeMoveTo} onConfirm={on.moveTo} />
    </>
  );
});
