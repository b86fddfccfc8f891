// The "set as wallpaper" action: the chosen video becomes the Base, the
// engine's manual override ends, and the video plays on the desktop at once.
import type { useStore } from "jotai";
import { baseConfigAtom, manualOverrideAtom } from "../engine/state";
import { wallpaperControllerFor } from "../main/wallpaper/useWallpaper";
import type { CatalogVideo } from "./catalog/types";
import { YouTubeRestrictedError } from "./youtube/errors";
import type { YouTubeVideoItem } from "./youtube/types";

type AtomStore = ReturnType<typeof useStore>;

export interface WallpaperOperations {
  setWallpaperVideo(video: CatalogVideo): Promise<void>;
  setYouTubeWallpaper(item: YouTubeVideoItem): Promise<void>;
}

function isYouTubeItem(item: CatalogVideo | YouTubeVideoItem): item is YouTubeVideoItem {
  return "videoId" in item;
}

export async function setUserWallpaper(
  store: AtomStore,
  item: CatalogVideo | YouTubeVideoItem,
  wallpaper: WallpaperOperations = wallpaperControllerFor(store),
): Promise<void> {
  const previous = store.get(baseConfigAtom);
  store.set(baseConfigAtom, { ...previous, enabled: true, mode: "single", singleVideoId: item.id });
  store.set(manualOverrideAtom, false);
  try {
    if (isYouTubeItem(item)) await wallpaper.setYouTubeWallpaper(item);
    else await wallpaper.setWallpaperVideo(item);
  } catch (error) {
    // A video that may not be embedded must not stay the Base.
    if (error instanceof YouTubeRestrictedError) store.set(baseConfigAtom, previous);
    throw error;
  }
}
