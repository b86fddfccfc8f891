import { X } from "lucide-react";
import { useEffect, useSyncExternalStore, type CSSProperties } from "react";
import { toasts as pageToasts, type Toast, type ToastList } from "./toasts";
import "./toaster.css";

/** How long a toast stays unless closed earlier. */
export const TOAST_LIFETIME_MS = 6000;

function ToastItem({ toast, list }: { toast: Toast; list: ToastList }) {
  useEffect(() => {
    const timer = setTimeout(() => list.dismiss(toast.id), TOAST_LIFETIME_MS);
    return () => clearTimeout(timer);
  }, [toast.id, list]);

  return (
    <li
      className="toast"
      data-tone={toast.tone}
      role={toast.tone === "danger" ? "alert" : "status"}
    >
      <span className="toast__message">{toast.message}</span>
      <button
        type="button"
        className="toast__close"
        aria-label="Dismiss notification"
        onClick={() => list.dismiss(toast.id)}
      >
        <X size={14} aria-hidden />
      </button>
    </li>
  );
}

/** The region where this page's toasts appear (bottom end by default). */
export function Toaster({
  bottomOffset = 16,
  list = pageToasts,
}: {
  /** Distance from the window's bottom edge in px. */
  bottomOffset?: number;
  list?: ToastList;
}) {
  const items = useSyncExternalStore(list.subscribe, list.snapshot, list.snapshot);
  const style: CSSProperties = { bottom: bottomOffset };
  return (
    <section className="toaster" aria-label="Notifications" style={style}>
      <ol className="toaster__list">
        {items.map((t) => (
          <ToastItem key={t.id} toast={t} list={list} />
        ))}
      </ol>
    </section>
  );
}
