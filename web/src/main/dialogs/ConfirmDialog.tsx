import { TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import { AppModal, ModalDescription, ModalTitle } from "./AppModal";

export type ConfirmTone = "default" | "danger";

/**
 * A question with two answers. It never closes itself: Escape and outside
 * clicks count as cancel, and the owner clears `open`.
 */
export function ConfirmDialog({
  open,
  title,
  message,
  confirmLabel = "Confirm",
  cancelLabel = "Cancel",
  tone = "default",
  onConfirm,
  onCancel,
}: {
  open: boolean;
  title: ReactNode;
  message: ReactNode;
  confirmLabel?: string;
  cancelLabel?: string;
  tone?: ConfirmTone;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  return (
    <AppModal
      open={open}
      onOpenChange={(next) => {
        if (!next) onCancel();
      }}
      className="dialog dialog--small"
    >
      <header className="dialog__header">
        {tone === "danger" ? (
          <TriangleAlert size={18} className="dialog__danger-icon" aria-hidden />
        ) : null}
        <ModalTitle className="dialog__title">{title}</ModalTitle>
      </header>
      <hr className="dialog__separator" />
      <ModalDescription className="dialog__message">{message}</ModalDescription>
      <hr className="dialog__separator" />
      <footer className="dialog__footer">
        <button type="button" className="btn btn--subdued" onClick={onCancel}>
          {cancelLabel}
        </button>
        <button
          type="button"
          className={tone === "danger" ? "btn btn--danger" : "btn btn--primary"}
          onClick={onConfirm}
        >
          {confirmLabel}
        </button>
      </footer>
    </AppModal>
  );
}
