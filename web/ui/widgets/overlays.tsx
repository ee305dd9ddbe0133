import { Button, cn, Drawer as HeroDrawer, Modal as HeroModal } from "@heroui/react";
import "../kit-styles.css";
import { TriangleAlert } from "lucide-react";
import { useEffect, useState, type ComponentProps, type FormEvent, type ReactNode } from "react";
import { useTranslator } from "../../foundation/i18n";
import { TextInput } from "./inputs";
import { useTabScope } from "./tab-scope";

// Pages use these in place of the widget library's roots, so that overlays
// follow the shell's rules (tab layers, one set of texts).

export const Modal = HeroModal;
export const ModalBackdrop = HeroModal.Backdrop;
export const Drawer = HeroDrawer;

// Clicks on the workspace tab strip switch or drag tabs; they never close a drawer.
export function isInsideWorkspaceTabStrip(target: Element): boolean {
  return target.closest("[data-workspace-tab-strip]") !== null;
}

type DrawerOverlayProps = ComponentProps<typeof HeroDrawer.Backdrop>;

export function DrawerOverlay({ className, shouldCloseOnInteractOutside, ...props }: DrawerOverlayProps) {
  const { overlayId } = useTabScope();
  const [layer, setLayer] = useState<HTMLElement | null>(null);
  useEffect(() => {
    setLayer(overlayId === null ? document.body : document.getElementById(overlayId));
  }, [overlayId]);
  if (layer === null) return null;
  return (
    <HeroDrawer.Backdrop
      {...props}
      UNSTABLE_portalContainer={layer}
      className={cn("h-full! max-h-full! pointer-events-auto", className as string | undefined)}
      shouldCloseOnInteractOutside={(target) =>
        !isInsideWorkspaceTabStrip(target) && (shouldCloseOnInteractOutside?.(target) ?? true)
      }
    />
  );
}

export function DrawerContent({ className, ...props }: ComponentProps<typeof HeroDrawer.Content>) {
  return <HeroDrawer.Content {...props} className={cn("h-full! max-h-full!", className as string | undefined)} />;
}

export interface ConfirmDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  title: string;
  message: string;
  serviceName?: string;
  confirmButtonText?: string;
}

export function ConfirmDialog({ isOpen, onClose, onConfirm, title, message, serviceName, confirmButtonText }: ConfirmDialogProps) {
  const t = useTranslator();
  return (
    <Modal isOpen={isOpen} onOpenChange={(open) => !open && onClose()}>
      <ModalBackdrop>
        <HeroModal.Container>
          <HeroModal.Dialog data-testid="confirm-dialog">
            <HeroModal.Header className="flex flex-row items-center gap-2">
              <TriangleAlert size={20} className="text-warning" aria-hidden />
              <HeroModal.Heading>{title}</HeroModal.Heading>
            </HeroModal.Header>
            <HeroModal.Body>
              <p>{message}</p>
              {confirmButtonText === undefined && (
                <p className="text-sm text-muted">{t("confirmDialog.thisActionCannotBeUndone")}</p>
              )}
            </HeroModal.Body>
            <HeroModal.Footer>
              <Button variant="tertiary" onPress={onClose}>
                {t("common.cancel")}
              </Button>
              <Button variant="danger" onPress={onConfirm} data-testid="confirm-dialog-confirm">
                {confirmButtonText ?? t("confirmDialog.clearData", { serviceName })}
              </Button>
            </HeroModal.Footer>
          </HeroModal.Dialog>
        </HeroModal.Container>
      </ModalBackdrop>
    </Modal>
  );
}

export interface TextPromptDialogProps {
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  value: string;
  onChange: (text: string) => void;
  placeholder?: string;
  onSubmit: () => void;
  onCancel: () => void;
  submitLabel: string;
  cancelLabel: string;
  isSubmitDisabled?: boolean;
  isSubmitPending?: boolean;
  inputId?: string;
  inputTestId?: string;
  inputType?: string;
  description?: ReactNode;
}

export function TextPromptDialog(props: TextPromptDialogProps) {
  const { isSubmitDisabled = false, isSubmitPending = false, inputType = "text" } = props;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onSubmit();
  };
  return (
    <Modal isOpen={props.isOpen} onOpenChange={props.onOpenChange}>
      <ModalBackdrop>
        <HeroModal.Container size="sm">
          <HeroModal.Dialog className="p-0">
            <form onSubmit={submit}>
              <HeroModal.Header>
                <HeroModal.Heading>{props.title}</HeroModal.Heading>
              </HeroModal.Header>
              <HeroModal.Body>
                <TextInput
                  id={props.inputId}
                  autoFocus
                  fullWidth
                  variant="secondary"
                  placeholder={props.placeholder}
                  value={props.value}
                  type={inputType}
                  data-testid={props.inputTestId}
                  onChange={(event) => props.onChange(event.target.value)}
                />
                {props.description && <div className="mt-1 text-xs text-muted">{props.description}</div>}
              </HeroModal.Body>
              <HeroModal.Footer>
                <Button type="button" variant="tertiary" onPress={props.onCancel}>
                  {props.cancelLabel}
                </Button>
                <Button type="submit" variant="primary" isPending={isSubmitPending} isDisabled={isSubmitDisabled}>
                  {props.submitLabel}
                </Button>
              </HeroModal.Footer>
            </form>
          </HeroModal.Dialog>
        </HeroModal.Container>
      </ModalBackdrop>
    </Modal>
  );
}
