// The saved list of YouTube videos and the playlists that name them.
import type { useStore } from "jotai";
import type { Playlist } from "../../engine/records";
import { playlistsAtom, youtubeItemsAtom } from "../../engine/state";
import { activeYouTubeVideoAtom, wallpaperActiveAtom } from "../../main/wallpaper/state";
import { youtubeThumbnailUrl } from "../../shared/youtube/hosts";
import type { YouTubeMetadata } from "./metadata";
import type { YouTubeVideoItem } from "./types";

type AtomStore = ReturnType<typeof useStore>;

/** Longest link the field takes. */
export const MAX_URL_LENGTH = 2048;

export function youtubeItem(
  videoId: string,
  url: string,
  metadata: YouTubeMetadata,
  now: Date,
): YouTubeVideoItem {
  return {
    id: `yt:${videoId}`,
    videoId,
    url: url.slice(0, MAX_URL_LENGTH),
    thumbnailUrl: youtubeThumbnailUrl(videoId),
    addedAt: now.toISOString(),
    title: metadata.title,
    channelName: metadata.channelName,
    channelUrl: metadata.channelUrl,
  };
}

/** The item first, then the list without any earlier copy of it. */
export function withItemFirst(
  list: readonly YouTubeVideoItem[],
  item: YouTubeVideoItem,
): YouTubeVideoItem[] {
  return [item, ...list.filter((saved) => saved.id !== item.id)];
}

/** Every playlist without the id; only a playlist that lost it gets a new updatedAt. */
export function withoutVideoId(playlists: readonly Playlist[], id: string, now: Date): Playlist[] {
  return playlists.map((playlist) => {
    const videoIds = playlist.videoIds.filter((other) => other !== id);
    if (videoIds.length === playlist.videoIds.length) return playlist;
    return { ...playlist, videoIds, updatedAt: now.toISOString() };
  });
}

/** Whether this item is what the wallpaper shows now. */
export function isActiveYouTubeItem(store: AtomStore, item: YouTubeVideoItem): boolean {
  return store.get(wallpaperActiveAtom) && store.get(activeYouTubeVideoAtom)?.id === item.id;
}

/**
 * Removes a saved item: a wallpaper showing it stops first, then it leaves
 * the list and every playlist.
 */
export async function removeYouTubeItem(
  store: AtomStore,
  item: YouTubeVideoItem,
  stopWallpaper: () => Promise<void>,
  now: () => Date = () => new Date(),
): Promise<void> {
  if (isActiveYouTubeItem(store, item)) await stopWallpaper();
  store.set(youtubeItemsAtom, (list) => list.filter((saved) => saved.id !== item.id));
  store.set(playlistsAtom, (playlists) => withoutVideoId(playlists, item.id, now()));
}
