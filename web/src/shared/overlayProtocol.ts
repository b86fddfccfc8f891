// Payloads of the events between the main window, the overlay page and the
// bypass-hint page. Optional fields are left out when they have no value.

/** Who started an overlay presentation. */
export type OverlayStartSource = "manual" | "schedule";

/**
 * "overlay-shown": the window is on screen. `request` numbers the main
 * window's starts and stops in the order they were made; the page echoes it
 * in its close notices so that a late notice cannot touch a newer start.
 */
export interface OverlayShown {
  source: OverlayStartSource;
  request?: number;
}

/** "request-overlay-close": the number of the stop asking. */
export interface OverlayCloseRequest {
  request?: number;
}

/** "set-overlay-video": what to play; an empty src with no nativePath stops. */
export interface OverlayVideoMessage {
  /** Remote URL, or "". */
  src: string;
  /** Asset URL of the cached sound track, or its remote URL. */
  audioSrc?: string;
  /** Absolute path of the cached video file. */
  nativePath?: string;
}

/** "set-overlay-youtube": the embed page to show, sound on. */
export interface OverlayYouTubeMessage {
  embedUrl: string;
  videoId: string;
}

export type OverlayReadyReason =
  "first-frame" | "playing" | "error-fallback" | "ready-timeout" | "status-ready" | "status-failed";

/** "overlay-video-ready": the first picture can be shown (empty for an embed). */
export interface OverlayVideoReady {
  reason?: OverlayReadyReason;
}

export type OverlayCloseReason = "esc-hold" | "unknown";

/** "overlay-will-close", "overlay-begin-close", "overlay-closed". */
export interface OverlayCloseNotice {
  reason: OverlayCloseReason;
  /**
   * The newest request the close answers: the stop's, or for a close of the
   * page's own the start of the presentation it ends.
   */
  request?: number;
}

/** True when a close notice answers a request older than the newest start. */
export function answersEarlierRequest(
  notice: OverlayCloseNotice | null | undefined,
  newestStart: number,
): boolean {
  return typeof notice?.request === "number" && notice.request < newestStart;
}

/** "overlay-bypass-tick": whole seconds left of the bypass. */
export interface BypassTick {
  remainingSec: number;
}
