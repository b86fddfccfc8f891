// The wallpaper state the rest of the main window reads.
import { atom } from "jotai";
import type { CatalogVideo } from "../../library/catalog/types";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import { atomWithSettings } from "../../shared/settings/storage";

/** The wallpaper window is showing a video. */
export const wallpaperActiveAtom = atom(false);
/** A start is under way. */
export const wallpaperPreparingAtom = atom(false);
/** Catalog id of the video under preview. */
export const wallpaperPreviewVideoIdAtom = atom<string | null>(null);
/** The catalog video shown or selected as wallpaper. */
export const currentVideoAtom = atomWithSettings<CatalogVideo | null>("nolu:currentVideo", null, {
  getOnInit: true,
});
/** The saved YouTube video shown or selected as wallpaper. */
export const activeYouTubeVideoAtom = atomWithSettings<YouTubeVideoItem | null>(
  "nolu:activeYouTubeVideo",
  null,
  {
    getOnInit: true,
  },
);
