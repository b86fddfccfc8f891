import { atom } from "jotai";
import { wallpaperHiddenByBatteryAtom } from "./battery/settings";
import { activeYouTubeVideoAtom, currentVideoAtom } from "./wallpaper/state";

/** Something is chosen to play and the battery rule has not hidden it; modals keep clear of the bar. */
export const isNowPlayingBarShownAtom = atom(
  (get) =>
    (get(currentVideoAtom) !== null || get(activeYouTubeVideoAtom) !== null) &&
    !get(wallpaperHiddenByBatteryAtom),
);
