// Flags of the main window that other controls own but the wallpaper control
// must clear. In memory only.
import { atom } from "jotai";

/** The overlay presentation is running (owned by the overlay control). */
export const overlayActiveAtom = atom(false);
/** The user took over from the playback engine (owned by the engine). */
export const manualOverrideAtom = atom(false);
/** The video detail modal plays a preview with sound (owned by the detail modal). */
export const detailPreviewAudibleAtom = atom(false);
