// The frame both detail modals share: the dimmed, tinted layer above the
// now-playing bar, the card with its close button, the steps to the
// neighbours and Tab kept inside.
import { ChevronLeft, ChevronRight, X, type LucideIcon } from "lucide-react";
import { AnimatePresence, motion, type HTMLMotionProps } from "motion/react";
import {
  useEffect,
  type KeyboardEvent as ReactKeyboardEvent,
  type ReactNode,
  type RefObject,
} from "react";
import { createPortal } from "react-dom";
import { TintBackdrop } from "../preview/TintBackdrop";
import "./detail.css";

export const NOW_PLAYING_BAR_HEIGHT = 65;
const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

/** What Tab may reach inside the modal, in document order. */
export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex !== -1 && !element.hasAttribute("disabled"),
  );
}

/** Keeps Tab and Shift+Tab inside the modal. */
export function trapTabIn(root: HTMLElement, event: ReactKeyboardEvent): void {
  if (event.key !== "Tab") return;
  const focusable = focusableIn(root);
  if (focusable.length === 0) return;
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (event.shiftKey && document.activeElement === first) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && document.activeElement === last) {
    event.preventDefault();
    first.focus();
  }
}

/** A step to a neighbour: invisible and out of the tab order when there is none. */
export function NavButton({
  label,
  shown,
  onPress,
  icon: Icon,
}: {
  label: string;
  shown: boolean;
  onPress(): void;
  icon: LucideIcon;
}) {
  return (
    <button
      type="button"
      className="video-detail__nav"
      aria-label={label}
      data-hidden={!shown || undefined}
      tabIndex={shown ? 0 : -1}
      onClick={onPress}
    >
      <Icon size={22} aria-hidden />
    </button>
  );
}

/**
 * While the modal is open and topmost: its first focusable element takes the
 * focus, Escape closes, the arrows step and Space runs onSpace when given.
 */
export function useDetailKeys(
  isOpen: boolean,
  isTopmost: boolean,
  dialogRef: RefObject<HTMLDivElement | null>,
  keys: { close(): void; step(direction: -1 | 1): void; onSpace?(): void },
): void {
  useEffect(() => {
    if (!isOpen || !isTopmost) return;
    if (dialogRef.current) focusableIn(dialogRef.current)[0]?.focus();
  }, [isOpen, isTopmost, dialogRef]);

  useEffect(() => {
    if (!isOpen || !isTopmost) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        keys.close();
      } else if (event.key === "ArrowLeft" || event.key === "ArrowRight") {
        event.preventDefault();
        keys.step(event.key === "ArrowLeft" ? -1 : 1);
      } else if (event.key === " " && keys.onSpace) {
        event.preventDefault();
        keys.onSpace();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
}

export interface DetailFrameProps {
  dialogRef: RefObject<HTMLDivElement | null>;
  /** The dialog's accessible name. */
  label: string;
  /** Whether this modal owns the keyboard (Tab stays inside only then). */
  isTopmost: boolean;
  /** Room left under the modal, pixels. */
  bottom: number;
  thumbnailUrl: string | null | undefined;
  /** The shown item's id: a new id is a new card with its own transition. */
  itemId: string;
  cardMotion: Pick<HTMLMotionProps<"div">, "initial" | "animate" | "exit" | "transition">;
  hasPrevious: boolean;
  hasNext: boolean;
  onStep(direction: -1 | 1): void;
  onClose(): void;
  children: ReactNode;
}

export function DetailFrame(props: DetailFrameProps) {
  const { dialogRef, onClose, onStep } = props;
  return createPortal(
    <div
      ref={dialogRef}
      className="video-detail"
      role="dialog"
      aria-modal="true"
      aria-label={props.label}
      style={{ bottom: props.bottom }}
      onKeyDown={(event) => {
        if (props.isTopmost && dialogRef.current) trapTabIn(dialogRef.current, event);
      }}
    >
      <div className="video-detail__scrim" onClick={onClose} />
      <TintBackdrop thumbnailUrl={props.thumbnailUrl} />
      <div
        className="video-detail__stage"
        onClick={(event) => {
          if (event.target === event.currentTarget) onClose();
        }}
      >
        <NavButton
          label="Previous video"
          shown={props.hasPrevious}
          onPress={() => onStep(-1)}
          icon={ChevronLeft}
        />
        <AnimatePresence mode="popLayout" initial>
          <motion.div
            key={props.itemId}
            className="video-detail__card"
            data-video-id={props.itemId}
            {...props.cardMotion}
          >
            <button
              type="button"
              className="video-detail__close"
              aria-label="Close"
              onClick={onClose}
            >
              <X size={18} aria-hidden />
            </button>
            {props.children}
          </motion.div>
        </AnimatePresence>
        <NavButton
          label="Next video"
          shown={props.hasNext}
          onPress={() => onStep(1)}
          icon={ChevronRight}
        />
      </div>
    </div>,
    document.body,
  );
}
