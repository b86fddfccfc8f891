// Durations and numbers several pages must agree on, and two small helpers.

/** Transition lengths in milliseconds. */
export const TransitionDurations = {
  wallpaper: 1500,
  scheduleOverlayIn: 4000,
  scheduleOverlayOut: 4000,
} as const;

/** Longest loop crossfade of the overlay page and the detached audio. */
export const crossfadeSeconds = TransitionDurations.wallpaper / 1000;
/** How long the overlay waits for the wallpaper to be ready again on close. */
export const wallpaperRestoreWaitMs = 2500;
export const defaultVolume = 0.5;
/** Volume change of one press of a volume shortcut. */
export const volumeStep = 0.05;

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

/** Smooth 0..1 easing; callers keep t inside 0..1. */
export function smoothstep(t: number): number {
  return t * t * (3 - 2 * t);
}

/** Who started an overlay: a schedule fades slowly, everything else quickly. */
export type OverlaySource = "schedule" | (string & {});

export function overlayEnterDurationMs(source: OverlaySource): number {
  return source === "schedule"
    ? TransitionDurations.scheduleOverlayIn
    : TransitionDurations.wallpaper;
}

export function overlayExitDurationMs(source: OverlaySource): number {
  return source === "schedule"
    ? TransitionDurations.scheduleOverlayOut
    : TransitionDurations.wallpaper;
}
