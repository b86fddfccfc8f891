// The wallpaper control as the main window's views use it: one controller
// per page, whichever components mount the hook.
import { useAtomValue, useStore } from "jotai";
import { useEffect } from "react";
import { downloadsFor } from "../../library/downloads/downloads";
import { buildCacheKey } from "../../shared/platform";
import { isInAppShell } from "../../shared/settings/storage";
import {
  activeYouTubeVideoAtom,
  currentVideoAtom,
  wallpaperActiveAtom,
  wallpaperPreviewVideoIdAtom,
} from "./state";
import { WallpaperController } from "./WallpaperController";

type AtomStore = ReturnType<typeof useStore>;

const perStore = new WeakMap<AtomStore, WallpaperController>();

export function wallpaperControllerFor(store: AtomStore): WallpaperController {
  let controller = perStore.get(store);
  if (!controller) {
    controller = new WallpaperController(store, {
      inShell: isInAppShell,
      cacheKey: (id) => buildCacheKey(id),
      downloads: downloadsFor(store),
    });
    perStore.set(store, controller);
  }
  return controller;
}

export function useWallpaper() {
  const controller = wallpaperControllerFor(useStore());
  const wallpaperActive = useAtomValue(wallpaperActiveAtom);
  const currentVideo = useAtomValue(currentVideoAtom);
  const activeYouTubeVideo = useAtomValue(activeYouTubeVideoAtom);
  const wallpaperPreviewVideoId = useAtomValue(wallpaperPreviewVideoIdAtom);

  useEffect(() => {
    let mounted = true;
    void controller.reconcileAtStart(() => mounted);
    return () => {
      mounted = false;
    };
  }, [controller]);

  return {
    wallpaperActive,
    currentVideo,
    activeYouTubeVideo,
    wallpaperPreviewVideoId,
    setWallpaperVideo: controller.setWallpaperVideo,
    stopWallpaper: controller.stopWallpaper,
    tryWallpaperVideo: controller.tryWallpaperVideo,
    stopWallpaperPreview: controller.stopWallpaperPreview,
    toggleWallpaper: controller.toggleWallpaper,
    setYouTubeWallpaper: controller.setYouTubeWallpaper,
  };
}
