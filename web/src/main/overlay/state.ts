// Overlay flags of the main window. In memory only.
import { atom } from "jotai";

/** The wallpaper was showing when the overlay started and comes back when it closes. */
export const wallpaperHiddenByOverlayAtom = atom(false);
