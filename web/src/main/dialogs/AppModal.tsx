// The main window's modal frame: backdrop, focus trap, Escape and outside
// clicks (all reported through onOpenChange; the owner decides).
import * as Dialog from "@radix-ui/react-dialog";
import { useAtomValue } from "jotai";
import type { ReactNode } from "react";
import { isNowPlayingBarShownAtom } from "../nowPlaying";
import "./dialogs.css";

export const ModalTitle = Dialog.Title;
export const ModalDescription = Dialog.Description;

export function AppModal({
  open,
  onOpenChange,
  className,
  children,
}: {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** Extra class of the content box. */
  className?: string;
  /** Must hold a ModalTitle; a ModalDescription is expected too. */
  children: ReactNode;
}) {
  const barShown = useAtomValue(isNowPlayingBarShownAtom);
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="app-modal__backdrop" />
        <div className="app-modal__container" data-above-bar={barShown ? "" : undefined}>
          <Dialog.Content
            className={className ? `app-modal__content ${className}` : "app-modal__content"}
          >
            {children}
          </Dialog.Content>
        </div>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
