// The one way a page reports a failure the user must see: a console line
// tagged [notify] with the details, and a toast with the message only.
import { toasts, type ToastTone } from "./toast/toasts";

function report(
  log: (...args: unknown[]) => void,
  tone: ToastTone,
  message: string,
  error: unknown,
  hasError: boolean,
): void {
  if (hasError) log(`[notify] ${message}`, error);
  else log(`[notify] ${message}`);
  try {
    toasts.show(tone, message);
  } catch {
    // A broken toast must not turn one failure into two.
  }
}

export function notifyError(message: string, ...error: [unknown?]): void {
  report(console.error, "danger", message, error[0], error.length > 0);
}

export function notifyWarning(message: string, ...error: [unknown?]): void {
  report(console.warn, "warning", message, error[0], error.length > 0);
}
