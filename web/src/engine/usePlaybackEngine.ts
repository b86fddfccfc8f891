// The engine as the main window's root mounts it: one per page, wired to the
// wallpaper control and to the overlay control.
import { useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { overlayControllerFor } from "../main/overlay/useOverlay";
import { wallpaperControllerFor } from "../main/wallpaper/useWallpaper";
import { currentVideoAtom, wallpaperActiveAtom } from "../main/wallpaper/state";
import { Events } from "../shared/events";
import { listen } from "../shared/ipc/event";
import { notifyError, notifyWarning } from "../shared/notify";
import type { OverlayCloseNotice } from "../shared/overlayProtocol";
import { appEngineClock } from "./appClock";
import { locationSource } from "./hooks";
import {
  PlaybackEngine,
  ReportedFailure,
  type OverlayPort,
  type WallpaperPort,
} from "./PlaybackEngine";
import { activeBaseIdAtom, activeEntryIdAtom, manualOverrideAtom, recordStore } from "./state";

type AtomStore = ReturnType<typeof useStore>;

/**
 * The wallpaper control resolves even when a start failed (after its own
 * toast); the engine must know, so an entry is never left marked running.
 */
export function wallpaperPortFor(store: AtomStore): WallpaperPort {
  const controller = wallpaperControllerFor(store);
  return {
    async setWallpaperVideo(video: CatalogVideo, options) {
      await controller.setWallpaperVideo(video, options);
      // A failed start reverts to the previous choice with the wallpaper off.
      if (!store.get(wallpaperActiveAtom) && store.get(currentVideoAtom)?.id !== video.id) {
        throw new ReportedFailure(`the wallpaper did not start ${video.id}`);
      }
    },
    setYouTubeWallpaper: (item: YouTubeVideoItem) => controller.setYouTubeWallpaper(item),
    stopWallpaper: () => controller.stopWallpaper(),
  };
}

/** Wake signals a page gets after the machine slept. */
function onWake(handler: () => void): () => void {
  const onVisible = () => {
    if (document.visibilityState === "visible") handler();
  };
  window.addEventListener("online", handler);
  window.addEventListener("focus", handler);
  document.addEventListener("visibilitychange", onVisible);
  return () => {
    window.removeEventListener("online", handler);
    window.removeEventListener("focus", handler);
    document.removeEventListener("visibilitychange", onVisible);
  };
}

let current: PlaybackEngine | null = null;

/** This page's running engine, if any (for the test hooks). */
export function runningEngine(): PlaybackEngine | null {
  return current;
}

function overlayPortFor(store: AtomStore): OverlayPort {
  const controller = overlayControllerFor(store);
  return {
    startOverlay: (...args) => controller.startOverlay(...args),
    stopOverlay: () => controller.stopOverlay(),
  };
}

export function usePlaybackEngine() {
  const store = useStore();
  useEffect(() => {
    const engine = new PlaybackEngine({
      store,
      wallpaper: wallpaperPortFor(store),
      overlay: overlayPortFor(store),
      clock: appEngineClock,
      location: locationSource,
      // A late notice of an earlier close must not end an entry shown since.
      listenOverlayWillClose: (handler) =>
        listen<OverlayCloseNotice>(Events.overlayWillClose, (e) => {
          if (!overlayControllerFor(store).isLate(e.payload)) handler();
        }),
      onWake,
      notifyError,
      notifyWarning,
      resumeBaseAtStart: recordStore.wallpaperWasShowingAtExit(),
    });
    current = engine;
    engine.start();
    return () => {
      engine.dispose();
      if (current === engine) current = null;
    };
  }, [store]);
  return {
    activeEntryId: useAtomValue(activeEntryIdAtom),
    activeBaseId: useAtomValue(activeBaseIdAtom),
    manualOverride: useAtomValue(manualOverrideAtom),
    resetManualOverride: () => store.set(manualOverrideAtom, false),
  };
}
