// Stretching a window over a whole monitor without the window manager's
// full-screen mode, which would move it to a workspace of its own.
import {
  availableMonitors,
  currentMonitor,
  findWindow,
  primaryMonitor,
  type Monitor,
} from "./ipc/window";

/** The monitor of the calling page's window, else the primary, else the first. */
async function chooseMonitor(): Promise<Monitor | null> {
  const current = await currentMonitor().catch(() => null);
  if (current) return current;
  console.warn("[fullscreen] currentMonitor returned null, trying primaryMonitor...");
  const primary = await primaryMonitor().catch(() => null);
  if (primary) return primary;
  console.warn("[fullscreen] primaryMonitor returned null, trying availableMonitors...");
  const all = await availableMonitors().catch(() => [] as Monitor[]);
  if (all.length > 0) return all[0];
  console.error("[fullscreen] Monitor not found after fallbacks");
  return null;
}

/** Places the labelled window over a whole monitor, in physical pixels. */
export async function setSimulatedFullscreen(label: string): Promise<void> {
  const win = await findWindow(label);
  if (!win) {
    console.error("[fullscreen] Window not found:", label);
    return;
  }
  const monitor = await chooseMonitor();
  if (!monitor) return;
  await win.setPosition(monitor.position);
  await win.setSize(monitor.size);
}

export const setOverlayFullscreen = setSimulatedFullscreen;

/** Takes the labelled window out of the window manager's full-screen mode. */
export async function clearOverlayFullscreen(label: string): Promise<void> {
  const win = await findWindow(label);
  if (!win) {
    console.error("[fullscreen] Window not found:", label);
    return;
  }
  try {
    await win.setFullscreen(false);
  } catch (error) {
    console.warn("[fullscreen] Failed to clear native fullscreen:", error);
  }
}
