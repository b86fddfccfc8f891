// Hooks for the end-to-end tests, which must drive the wallpaper control the
// way the library pages will. Compiled only into the test build (see
// build-defines.ts); a normal build has no trace of them.
import { getDefaultStore } from "jotai";
import { shiftAppEngineClock } from "../engine/appClock";
import { activeBaseIdAtom, activeEntryIdAtom, youtubeItemsAtom } from "../engine/state";
import { runningEngine } from "../engine/usePlaybackEngine";
import { catalogErrorAtom, catalogLoadingAtom, catalogVideosAtom } from "../library/catalog/state";
import type { CatalogVideo } from "../library/catalog/types";
import { setUserWallpaper } from "../library/setUserWallpaper";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { youtubeThumbnailUrl, youtubeWatchUrl } from "../shared/youtube/hosts";
import { requestOverlayBypass } from "./overlay/useBypassController";
import { overlayControllerFor } from "./overlay/useOverlay";
import { playbackPositionAtom, type PlaybackPosition } from "./playback/state";
import { manualOverrideAtom, overlayActiveAtom } from "./sharedState";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "./wallpaper/state";
import { wallpaperControllerFor } from "./wallpaper/useWallpaper";

type AtomStore = ReturnType<typeof getDefaultStore>;

export interface WallpaperTestState {
  wallpaperActive: boolean;
  currentVideoId: string | null;
  /** The 11-character id of the selected YouTube video. */
  youTubeVideoId: string | null;
  /** The saved position that the next start of the same video resumes from. */
  position: PlaybackPosition | null;
}

export interface NoluTestHooks {
  /** Plays a catalog video as wallpaper; resolves when the request has ended. */
  setWallpaper(videoId: string): Promise<WallpaperTestState>;
  /** Plays a YouTube video as wallpaper, as a saved item would; resolves when the request has ended. */
  setYouTubeWallpaper(videoId: string): Promise<WallpaperTestState>;
  /** The same for a video the catalog need not list (its file already in the cache). */
  setWallpaperVideo(video: CatalogVideo): Promise<WallpaperTestState>;
  stopWallpaper(): Promise<WallpaperTestState>;
  /** The toggle of the tray and the shortcuts: off keeps the selection. */
  toggleWallpaper(): Promise<WallpaperTestState>;
  state(): WallpaperTestState;
  /** The overlay as its shortcut and the now-playing bar start it (no id: the current video). */
  startOverlay(videoId?: string): Promise<boolean>;
  stopOverlay(): Promise<boolean>;
  /** The bypass shortcut's action. */
  bypassOverlay(): Promise<void>;
  overlayActive(): boolean;
  catalog(): { loading: boolean; error: string | null; videos: CatalogVideo[] };
  /** What the playback engine runs. */
  engine(): EngineTestState;
  /** Moves the engine's clock forward and lets it look at once, as after a sleep. */
  shiftEngineClock(ms: number): EngineTestState;
}

export interface EngineTestState {
  running: boolean;
  activeEntryId: string | null;
  activeBaseId: string | null;
  manualOverride: boolean;
}

declare global {
  interface Window {
    __NOLU_TEST__?: NoluTestHooks;
  }
}

export function installTestHooks(store: AtomStore = getDefaultStore()): void {
  const state = (): WallpaperTestState => ({
    wallpaperActive: store.get(wallpaperActiveAtom),
    currentVideoId: store.get(currentVideoAtom)?.id ?? null,
    youTubeVideoId: store.get(activeYouTubeVideoAtom)?.videoId ?? null,
    position: store.get(playbackPositionAtom),
  });
  const engineState = (): EngineTestState => ({
    running: runningEngine() !== null,
    activeEntryId: store.get(activeEntryIdAtom),
    activeBaseId: store.get(activeBaseIdAtom),
    manualOverride: store.get(manualOverrideAtom),
  });
  window.__NOLU_TEST__ = {
    async setWallpaper(videoId) {
      const video = store.get(catalogVideosAtom).find((v) => v.id === videoId);
      if (!video) throw new Error(`no catalog video ${videoId}`);
      await wallpaperControllerFor(store).setWallpaperVideo(video);
      return state();
    },
    async setYouTubeWallpaper(videoId) {
      const item: YouTubeVideoItem = {
        id: `yt:${videoId}`,
        videoId,
        url: youtubeWatchUrl(videoId),
        thumbnailUrl: youtubeThumbnailUrl(videoId),
        addedAt: new Date().toISOString(),
        title: videoId,
        channelName: "",
        channelUrl: "",
      };
      // Saved and set as the YouTube page does, so the engine keeps it as the Base.
      store.set(youtubeItemsAtom, [
        item,
        ...store.get(youtubeItemsAtom).filter((saved) => saved.id !== item.id),
      ]);
      await setUserWallpaper(store, item);
      return state();
    },
    async setWallpaperVideo(video) {
      await wallpaperControllerFor(store).setWallpaperVideo(video);
      return state();
    },
    async stopWallpaper() {
      await wallpaperControllerFor(store).stopWallpaper();
      return state();
    },
    async toggleWallpaper() {
      await wallpaperControllerFor(store).toggleWallpaper();
      return state();
    },
    state,
    async startOverlay(videoId) {
      const video =
        videoId === undefined
          ? undefined
          : store.get(catalogVideosAtom).find((v) => v.id === videoId);
      if (videoId !== undefined && !video) throw new Error(`no catalog video ${videoId}`);
      await overlayControllerFor(store).startOverlay(video);
      return store.get(overlayActiveAtom);
    },
    async stopOverlay() {
      await overlayControllerFor(store).stopOverlay();
      return store.get(overlayActiveAtom);
    },
    bypassOverlay: () => requestOverlayBypass(store),
    overlayActive: () => store.get(overlayActiveAtom),
    engine: engineState,
    shiftEngineClock(ms) {
      shiftAppEngineClock(ms);
      runningEngine()?.wake();
      return engineState();
    },
    catalog: () => ({
      loading: store.get(catalogLoadingAtom),
      error: store.get(catalogErrorAtom),
      videos: store.get(catalogVideosAtom),
    }),
  };
}
