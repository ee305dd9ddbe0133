import { Button, Modal as LibraryModal } from "@heroui/react";
import "../../ui/kit-styles.css";
import { TriangleAlert } from "lucide-react";
import { useTranslator } from "../../foundation/i18n";
import { Modal, ModalBackdrop } from "../../ui/widgets/overlays";
import { userDisplayLabel } from "../users-logic";
import type { AuthUserRecord } from "../user-record";

export interface DeleteUsersDialogProps {
  isOpen: boolean;
  onClose: () => void;
  users: readonly AuthUserRecord[];
  onConfirm: () => void;
  isDeleting: boolean;
  /** What failed in the last confirmation, shown as text. */
  error?: string | null;
}

export function DeleteUsersDialog({ isOpen, onClose, users, onConfirm, isDeleting, error }: DeleteUsersDialogProps) {
  const t = useTranslator();
  const single = users.length === 1;
  const title = `${t("common.delete")} ${single ? t("auth.user") : `${users.length} ${t("auth.users")}`}`;
  const message = single
    ? t("auth.deleteConfirmSingle", { name: userDisplayLabel(users[0]) || t("common.name") })
    : t("auth.deleteConfirmMultiple", { count: users.length, type: t("auth.usersPlural") });
  return (
    <Modal isOpen={isOpen} onOpenChange={(open) => !open && onClose()}>
      <ModalBackdrop>
        <LibraryModal.Container size="sm">
          <LibraryModal.Dialog data-testid="delete-users-dialog">
            <LibraryModal.Header className="flex flex-row items-center gap-2">
              <TriangleAlert size={20} className="text-danger" aria-hidden />
              <LibraryModal.Heading>{title}</LibraryModal.Heading>
            </LibraryModal.Header>
            <LibraryModal.Body>
              <p className="break-words">{message}</p>
              <p className="text-sm text-muted">{t("confirmDialog.thisActionCannotBeUndone")}</p>
              {error && (
                <p role="alert" className="text-sm break-words whitespace-pre-line text-danger" data-testid="delete-users-error">
                  {error}
                </p>
              )}
            </LibraryModal.Body>
            <LibraryModal.Footer>
              <Button variant="tertiary" onPress={onClose}>
                {t("common.cancel")}
              </Button>
              <Button variant="danger" onPress={onConfirm} isPending={isDeleting} data-testid="delete-users-confirm">
                {t("common.delete")}
              </Button>
            </LibraryModal.Footer>
          </LibraryModal.Dialog>
        </LibraryModal.Container>
      </ModalBackdrop>
    </Modal>
  );
}
