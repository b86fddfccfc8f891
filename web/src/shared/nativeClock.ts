// One read of a native player's clock, as the wallpaper and overlay pages
// use it: the detached sound track follows it, the main window hears it.
import type { VideoStatus } from "./audio/DetachedAudio";
import type { NativePlayerStatus } from "./commands";
import type { PlaybackProgress } from "./wallpaperProtocol";

/** Syncs the sound track (when there is one); the progress to report while a video plays, else null. */
export function followNativeClock(
  status: NativePlayerStatus,
  track: { syncPlayback(status: VideoStatus): void } | null,
  source: "wallpaper" | "overlay",
): PlaybackProgress | null {
  track?.syncPlayback({
    currentTime: status.current_time,
    duration: status.duration,
    paused: status.paused,
    hasItem: status.has_item,
  });
  if (!status.has_item || status.paused || status.duration <= 0) return null;
  return { source, currentTime: status.current_time, duration: status.duration };
}
