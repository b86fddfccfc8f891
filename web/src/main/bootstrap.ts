// Page-wide error reporting, installed before anything else runs.

function reasonText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return "";
}

// A listener of a page that already went away (a reload while the native side
// still delivered) fails with this; it is noise, not a fault of this page.
function isStaleListenerRejection(text: string): boolean {
  return text.includes("listeners[") && text.includes("handlerId");
}

export function installGlobalErrorHandlers(
  target: Window = window,
  log: Pick<Console, "error"> = console,
  tag = "[global]",
): () => void {
  const onError = (event: ErrorEvent) => {
    log.error(tag, event.error ?? event.message);
  };
  const onRejection = (event: PromiseRejectionEvent) => {
    if (isStaleListenerRejection(reasonText(event.reason))) {
      event.preventDefault();
      return;
    }
    log.error(`${tag} Unhandled rejection:`, event.reason);
  };
  target.addEventListener("error", onError);
  target.addEventListener("unhandledrejection", onRejection);
  return () => {
    target.removeEventListener("error", onError);
    target.removeEventListener("unhandledrejection", onRejection);
  };
}
