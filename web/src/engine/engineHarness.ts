// An engine over a fresh store, with wallpaper and overlay controls that act
// at once and record what they were asked, for the engine's tests.
import { createStore } from "jotai";
import { vi } from "vitest";
import { catalogVideosAtom } from "../library/catalog/state";
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { overlayActiveAtom } from "../main/sharedState";
import {
  activeYouTubeVideoAtom,
  currentVideoAtom,
  wallpaperActiveAtom,
} from "../main/wallpaper/state";
import { trackAmbientPause } from "./pauseTracking";
import { PlaybackEngine, type EngineDeps } from "./PlaybackEngine";
import { StorageKeys } from "./records";
import { systemEngineClock } from "./timers";

export type Call = string;

export function startEngine(
  options: {
    catalog?: CatalogVideo[];
    youtube?: YouTubeVideoItem[];
    settings?: Record<string, unknown>;
    deps?: Partial<EngineDeps>;
  } = {},
) {
  for (const [key, value] of Object.entries(options.settings ?? {}))
    localStorage.setItem(key, JSON.stringify(value));
  if (options.youtube)
    localStorage.setItem(StorageKeys.youtubeVideos, JSON.stringify(options.youtube));
  const store = createStore();
  store.set(catalogVideosAtom, options.catalog ?? []);
  const calls: Call[] = [];
  const wallpaper = {
    setWallpaperVideo: vi.fn(async (video: CatalogVideo) => {
      calls.push(`wallpaper ${video.id}`);
      store.set(currentVideoAtom, video);
      store.set(activeYouTubeVideoAtom, null);
      store.set(wallpaperActiveAtom, true);
    }),
    setYouTubeWallpaper: vi.fn(async (item: YouTubeVideoItem) => {
      calls.push(`youtube ${item.id}`);
      store.set(activeYouTubeVideoAtom, item);
      store.set(currentVideoAtom, null);
      store.set(wallpaperActiveAtom, true);
    }),
    stopWallpaper: vi.fn(async () => {
      calls.push("stop wallpaper");
      store.set(currentVideoAtom, null);
      store.set(activeYouTubeVideoAtom, null);
      store.set(wallpaperActiveAtom, false);
    }),
  };
  const overlay = {
    startOverlay: vi.fn(async (video?: CatalogVideo, source?: string, item?: YouTubeVideoItem) => {
      calls.push(`overlay ${(item ?? video)?.id} ${source}`);
      store.set(wallpaperActiveAtom, false);
      store.set(overlayActiveAtom, true);
    }),
    stopOverlay: vi.fn(async () => {
      calls.push("stop overlay");
      store.set(overlayActiveAtom, false);
    }),
  };
  let willClose: (() => void) | null = null;
  let wakeHandler: (() => void) | null = null;
  const notifyError = vi.fn();
  const notifyWarning = vi.fn();
  const stopTracking = trackAmbientPause(store, systemEngineClock);
  const engine = new PlaybackEngine({
    store,
    wallpaper,
    overlay,
    clock: systemEngineClock,
    // On the equator at Berlin's meridian: morning from about 06:10 to 10:10 local.
    location: { location: () => ({ latitude: 0, longitude: 15 }), subscribe: () => () => {} },
    listenOverlayWillClose: async (handler) => {
      willClose = handler;
      return () => (willClose = null);
    },
    onWake: (handler) => {
      wakeHandler = handler;
      return () => (wakeHandler = null);
    },
    notifyError,
    notifyWarning,
    random: () => 0.999,
    ...options.deps,
  });
  engine.start();
  return {
    store,
    engine,
    calls,
    wallpaper,
    overlay,
    notifyError,
    notifyWarning,
    /** The overlay page announces it closes (a held Escape). */
    overlayWillClose: () => willClose?.(),
    wake: () => wakeHandler?.(),
    stop() {
      engine.dispose();
      stopTracking();
    },
  };
}
