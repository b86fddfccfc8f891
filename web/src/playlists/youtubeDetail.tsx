// The detail view of a saved YouTube item, as the playlist editor opens it,
// and what its two actions do from there.
import { useStore } from "jotai";
import type { ComponentType } from "react";
import { manualOverrideAtom } from "../engine/state";
import type { YouTubeItemDetailProps } from "../library/youtube/YouTubeItemDetail";
import { isActiveYouTubeItem, removeYouTubeItem } from "../library/youtube/saved";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { wallpaperControllerFor } from "../main/wallpaper/useWallpaper";

export type YouTubeItemDetailView = ComponentType<YouTubeItemDetailProps>;

type AtomStore = ReturnType<typeof useStore>;

export function youTubeItemActions(store: AtomStore) {
  const controller = wallpaperControllerFor(store);
  return {
    isPlaying: (item: YouTubeVideoItem) => isActiveYouTubeItem(store, item),
    /** Stops the item when it is the wallpaper, else plays it, leaving the Base as it is. */
    async setWallpaper(item: YouTubeVideoItem): Promise<void> {
      if (isActiveYouTubeItem(store, item)) {
        await controller.stopWallpaper();
        return;
      }
      await controller.setYouTubeWallpaper(item);
      store.set(manualOverrideAtom, false);
    },
    /** Forgets the item: off the wallpaper, out of the saved list and of every playlist. */
    remove: (item: YouTubeVideoItem) =>
      removeYouTubeItem(store, item, () => controller.stopWallpaper()),
  };
}
