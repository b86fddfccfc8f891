// Payloads of the events between the main window and the wallpaper page.
// Optional fields are left out when they have no value.
import type { PlayerFailureReason } from "./youtube/player";

/** "set-wallpaper-video": what to play; an empty src with no nativePath stops. */
export interface WallpaperVideoMessage {
  /** Asset URL of a cached file or a remote URL; "" = stop. */
  src: string;
  audioSrc?: string;
  /** Absolute path of the cached file. */
  nativePath?: string;
  /** Seconds to start at. */
  initialSeekSec?: number;
}

/** "set-wallpaper-audio" (the overlay uses the same form). */
export interface AudioStateMessage {
  volume: number;
  /** Also set by the senders when the volume is 0. */
  muted: boolean;
}

export type WallpaperReadyReason =
  | "native-player-ready"
  | "native-player-error"
  | "youtube-player-playing"
  | "fallback-video-playing"
  | "fallback-video-error";

/** "wallpaper-video-ready", from the wallpaper page to every window. */
export interface WallpaperVideoReady {
  source: "native" | "youtube";
  videoId?: string;
  reason: WallpaperReadyReason;
  error?: boolean;
}

/** "set-wallpaper-youtube": the embedded player to show. */
export interface WallpaperYouTubeMessage {
  embedUrl: string;
  /** The 11-character YouTube id. */
  videoId: string;
}

/** "wallpaper-video-failed", from the wallpaper page to every window. */
export interface WallpaperVideoFailed {
  source: "youtube";
  videoId?: string;
  reason: PlayerFailureReason;
  /** The player's error code. */
  code?: number | string;
}

/** "playback-progress", from the wallpaper or overlay page to every window. */
export interface PlaybackProgress {
  source?: "wallpaper" | "overlay";
  currentTime: number;
  duration: number;
  isLive?: boolean;
}

/** "playback-seek", to the surface that is showing. */
export interface PlaybackSeek {
  time: number;
}
