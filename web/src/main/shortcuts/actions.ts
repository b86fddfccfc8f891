// What each global shortcut does. Everything is looked up when the key is
// pressed, so the actions always see the latest state.
import type { FramingResult } from "../../shared/commands";
import { volumeStep } from "../../shared/timing";
import type { ShortcutActionId } from "./table";

export interface ShortcutPorts {
  toggleWallpaper(): Promise<unknown> | void;
  /** The overlay control's start, source "manual". */
  startOverlay(): Promise<unknown> | void;
  /** The playback engine's playlist step. */
  requestPlaylistStep(delta: -1 | 1): void;
  isOverlayActive(): boolean;
  requestOverlayBypass(): Promise<unknown> | void;
  toggleMute(): void;
  volume(): number;
  setVolume(volume: number): void;
  toggleMainWindow(): Promise<unknown> | void;
  frameWindows(): Promise<unknown> | void;
}

export function runShortcutAction(
  id: ShortcutActionId,
  ports: ShortcutPorts,
): Promise<unknown> | void {
  switch (id) {
    case "toggleWallpaper":
    case "playPause":
      return ports.toggleWallpaper();
    case "openOverlay":
      return ports.startOverlay();
    case "bypassOverlay":
      return ports.isOverlayActive() ? ports.requestOverlayBypass() : undefined;
    case "toggleMute":
      return ports.toggleMute();
    case "volumeUp":
      return ports.setVolume(Math.min(ports.volume() + volumeStep, 1));
    case "volumeDown":
      return ports.setVolume(Math.max(ports.volume() - volumeStep, 0));
    case "prevTrack":
      return ports.requestPlaylistStep(-1);
    case "nextTrack":
      return ports.requestPlaylistStep(1);
    case "toggleMainWindow":
      return ports.toggleMainWindow();
    case "frameWindows":
      return ports.frameWindows();
  }
}

export const FRAMING_NEEDS_ACCESS = "Frame Windows needs Accessibility access";
export const FRAMING_FAILED = "Frame Windows failed";
const ACCESS_HINT = "Enable Nolu in System Settings → Privacy & Security → Accessibility.";

export interface FramingDeps {
  paddings(): { h: number; v: number };
  frame(paddingHPct: number, paddingVPct: number): Promise<FramingResult>;
  requestAccessibilityPermission(): Promise<boolean>;
  warn(message: string, detail: unknown): void;
}

const errorText = (error: unknown) =>
  typeof error === "string" ? error : error instanceof Error ? error.message : String(error);

/** The Frame Windows action: one permission prompt and one retry when access is missing. */
export async function runFraming(deps: FramingDeps): Promise<void> {
  const frame = () => {
    const { h, v } = deps.paddings();
    return deps.frame(h, v);
  };
  try {
    await frame();
    return;
  } catch (error) {
    const text = errorText(error);
    if (text.includes("accessibility_denied")) {
      try {
        if (await deps.requestAccessibilityPermission()) {
          await frame();
          return;
        }
      } catch (retryError) {
        console.warn("[shortcuts] framing after the permission request failed:", retryError);
      }
      deps.warn(FRAMING_NEEDS_ACCESS, ACCESS_HINT);
      return;
    }
    if (text.includes("busy")) return;
    deps.warn(FRAMING_FAILED, error);
  }
}
