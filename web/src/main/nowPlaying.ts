import { atom } from "jotai";

/** Whether the now-playing bar is on screen; modals keep clear of it. */
export const isNowPlayingBarShownAtom = atom(false);
