import { useAtomValue } from "jotai";
import { LoaderCircle } from "lucide-react";
import { motion, useReducedMotion } from "motion/react";
import { AppModal, ModalDescription, ModalTitle } from "../dialogs/AppModal";
import { updateNotesAtom, updateStatusAtom, updateVersionAtom } from "./state";
import { useUpdateController } from "./useUpdateCheck";
import "./update.css";

function InstallProgress() {
  const reduceMotion = useReducedMotion();
  return (
    <div className="update-progress">
      <LoaderCircle size={14} className="update-progress__ring" aria-hidden />
      <motion.span
        animate={reduceMotion ? undefined : { opacity: [1, 0.45, 1] }}
        transition={{ duration: 1.6, repeat: Infinity, ease: "easeInOut" }}
      >
        Downloading and installing...
      </motion.span>
    </div>
  );
}

/** Offers the update found by the check; open while one is offered or installing. */
export function UpdateDialog() {
  const status = useAtomValue(updateStatusAtom);
  const version = useAtomValue(updateVersionAtom);
  const notes = useAtomValue(updateNotesAtom);
  const controller = useUpdateController();

  const installing = status === "downloading";
  const open = status === "available" || installing;

  return (
    <AppModal
      open={open}
      onOpenChange={(next) => {
        if (!next && !installing) controller.dismiss();
      }}
      className="dialog"
    >
      <header className="dialog__header">
        <ModalTitle className="dialog__title">Update Available</ModalTitle>
      </header>
      <ModalDescription asChild>
        <div className="dialog__body">
          <p className="update-line">
            Nolu <strong>v{version}</strong> is available.
          </p>
          {notes ? <p className="update-notes">{notes}</p> : null}
          {installing ? <InstallProgress /> : null}
        </div>
      </ModalDescription>
      <footer className="dialog__footer">
        <button
          type="button"
          className="btn btn--subdued btn--small"
          disabled={installing}
          onClick={() => controller.dismiss()}
        >
          Later
        </button>
        <button
          type="button"
          className="btn btn--primary btn--small"
          disabled={installing}
          onClick={() => void controller.install()}
        >
          {installing ? "Installing..." : "Install & Restart"}
        </button>
      </footer>
    </AppModal>
  );
}
