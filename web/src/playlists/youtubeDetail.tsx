// The detail view of a saved YouTube item, as the playlist editor opens it,
// and what its two actions do from there.
import { useStore } from "jotai";
import type { ComponentType } from "react";
import { systemRecordEnv } from "../engine/records";
import { manualOverrideAtom, playlistsAtom, youtubeItemsAtom } from "../engine/state";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { activeYouTubeVideoAtom, wallpaperActiveAtom } from "../main/wallpaper/state";
import { wallpaperControllerFor } from "../main/wallpaper/useWallpaper";
import { removeFromPlaylists } from "./model";

export interface YouTubeItemDetailProps {
  videos: readonly YouTubeVideoItem[];
  currentIndex: number;
  isOpen: boolean;
  /** The shown item is the wallpaper now. */
  isActive: boolean;
  hasNowPlayingBarOverride?: boolean;
  onClose(): void;
  onIndexChange(index: number): void;
  onSetWallpaper(item: YouTubeVideoItem): Promise<void>;
  onDelete(item: YouTubeVideoItem): Promise<void>;
}

export type YouTubeItemDetailView = ComponentType<YouTubeItemDetailProps>;

/** Until the YouTube page's detail view is wired in, YouTube items open nothing. */
export const NoYouTubeItemDetail: YouTubeItemDetailView = () => null;

type AtomStore = ReturnType<typeof useStore>;

const isPlaying = (store: AtomStore, item: YouTubeVideoItem) =>
  store.get(wallpaperActiveAtom) && store.get(activeYouTubeVideoAtom)?.id === item.id;

export function youTubeItemActions(store: AtomStore) {
  const controller = wallpaperControllerFor(store);
  return {
    isPlaying: (item: YouTubeVideoItem) => isPlaying(store, item),
    /** Stops the item when it is the wallpaper, else plays it, leaving the Base as it is. */
    async setWallpaper(item: YouTubeVideoItem): Promise<void> {
      if (isPlaying(store, item)) {
        await controller.stopWallpaper();
        return;
      }
      await controller.setYouTubeWallpaper(item);
      store.set(manualOverrideAtom, false);
    },
    /** Forgets the item: off the wallpaper, out of the saved list and of every playlist. */
    async remove(item: YouTubeVideoItem): Promise<void> {
      if (isPlaying(store, item)) await controller.stopWallpaper();
      store.set(youtubeItemsAtom, (items) => items.filter((other) => other.id !== item.id));
      store.set(playlistsAtom, (list) =>
        removeFromPlaylists(list, item.id, systemRecordEnv.nowIso()),
      );
    },
  };
}
