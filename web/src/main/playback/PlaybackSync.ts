// Follows the clock of the surface that is showing and keeps the saved
// playback position: at most every 10 s while the wallpaper plays, when it
// turns off, and 0 when the video changes.
import type { useStore } from "jotai";
import { Events } from "../../shared/events";
import { emitTo } from "../../shared/ipc/event";
import type { PlaybackProgress } from "../../shared/wallpaperProtocol";
import { overlayActiveAtom } from "../sharedState";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import {
  playbackCurrentTimeAtom,
  playbackDurationAtom,
  playbackIsLiveAtom,
  playbackPositionAtom,
  type MediaKind,
} from "./state";

type AtomStore = ReturnType<typeof useStore>;

export type Surface = "wallpaper" | "overlay";

export interface CurrentMedia {
  id: string;
  kind: MediaKind;
}

/** Longest time between two saves of the position while playing. */
export const POSITION_SAVE_INTERVAL_MS = 10_000;

export class PlaybackSync {
  private lastProgressTime = 0;
  private lastSaveAt = 0;
  private lastSeenMediaId: string | null = null;
  private latestMedia: CurrentMedia | null = null;
  private wasWallpaperActive = false;

  constructor(
    private readonly store: AtomStore,
    private readonly now: () => number = () => Date.now(),
  ) {}

  activeSurface(): Surface | null {
    if (this.store.get(wallpaperActiveAtom)) return "wallpaper";
    return this.store.get(overlayActiveAtom) ? "overlay" : null;
  }

  /** The media on the wallpaper, or null when the wallpaper is not the surface. */
  currentMedia(): CurrentMedia | null {
    if (this.activeSurface() !== "wallpaper") return null;
    return this.selectedMedia();
  }

  /** Called with every change of the wallpaper flag or of its media. */
  update(wallpaperActive: boolean, media: CurrentMedia | null): void {
    this.latestMedia = media;
    if (this.wasWallpaperActive && !wallpaperActive) {
      this.save(this.lastProgressTime);
      this.lastProgressTime = 0;
      this.lastSaveAt = 0;
      this.lastSeenMediaId = null;
    }
    this.wasWallpaperActive = wallpaperActive;
    if (!wallpaperActive || !media) return;
    if (this.lastSeenMediaId === null) {
      this.lastSeenMediaId = media.id;
    } else if (media.id !== this.lastSeenMediaId) {
      // A new video starts from its beginning.
      this.lastSeenMediaId = media.id;
      this.lastProgressTime = 0;
      this.save(0);
    }
  }

  onProgress(progress: PlaybackProgress): void {
    const surface = this.activeSurface();
    if (surface === null) return;
    if (progress.source !== undefined && progress.source !== surface) return;
    this.store.set(playbackCurrentTimeAtom, progress.currentTime);
    this.store.set(playbackDurationAtom, progress.duration);
    this.store.set(playbackIsLiveAtom, progress.isLive ?? false);
    if (surface !== "wallpaper") return;
    this.lastProgressTime = progress.currentTime;
    if (this.now() - this.lastSaveAt >= POSITION_SAVE_INTERVAL_MS) this.save(progress.currentTime);
  }

  /** Nothing is showing: the clock falls back to zero. */
  resetClock(): void {
    this.store.set(playbackCurrentTimeAtom, 0);
    this.store.set(playbackDurationAtom, 0);
    this.store.set(playbackIsLiveAtom, false);
  }

  async seek(time: number): Promise<void> {
    const surface = this.activeSurface();
    if (surface) await emitTo(surface, Events.playbackSeek, { time });
  }

  private selectedMedia(): CurrentMedia | null {
    const youTube = this.store.get(activeYouTubeVideoAtom);
    if (youTube) return { id: youTube.id, kind: "youtube" };
    const video = this.store.get(currentVideoAtom);
    return video ? { id: video.id, kind: "native" } : null;
  }

  private save(seconds: number): void {
    const media = this.selectedMedia() ?? this.latestMedia;
    if (!media) return;
    const now = this.now();
    this.store.set(playbackPositionAtom, {
      videoId: media.id,
      mediaKind: media.kind,
      currentTime: Math.max(0, seconds),
      savedAt: now,
    });
    this.lastSaveAt = now;
  }
}

const perStore = new WeakMap<AtomStore, PlaybackSync>();

export function playbackSyncFor(store: AtomStore): PlaybackSync {
  let sync = perStore.get(store);
  if (!sync) perStore.set(store, (sync = new PlaybackSync(store)));
  return sync;
}
