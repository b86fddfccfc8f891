// Giving keyboard focus back after a step that may take it (showing or
// re-levelling another window).
import { currentLabel, hasBridge } from "./ipc/core";
import { findWindow, getCurrentWindow } from "./ipc/window";

/** The label of this page's window while it has focus, else null. */
export function captureFocusedWindowLabel(): string | null {
  try {
    if (!hasBridge() || !document.hasFocus()) return null;
    return currentLabel();
  } catch (error) {
    console.warn("[windowFocus] Failed to capture focused window label:", error);
    return null;
  }
}

/** Focuses the labelled window again; null does nothing. Never rejects. */
export async function restoreWindowFocus(label: string | null): Promise<void> {
  if (label === null) return;
  try {
    if (label === currentLabel()) {
      await getCurrentWindow().focus();
      window.focus();
      return;
    }
    const win = await findWindow(label);
    await win?.focus();
  } catch (error) {
    console.warn("[windowFocus] Failed to restore window focus:", error);
  }
}
