// The engine's records and shared values as atoms of the main window. Stored
// records read through their migrations on first use; writes store at once.
import { atom, type useStore } from "jotai";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { atomWithSettings, settingsStorage } from "../shared/settings/storage";
import { RecordStore } from "./recordStore";
import {
  StorageKeys,
  type AmbientPauseOffset,
  type BaseConfig,
  type Playlist,
  type PlaylistPlayback,
  type ScheduleConfig,
} from "./records";

export { manualOverrideAtom } from "../main/sharedState";

type AtomStore = ReturnType<typeof useStore>;

/** This page's records over its settings. */
export const recordStore = new RecordStore({
  storage: settingsStorage,
  isLoaded: () => settingsStorage.isHydrated,
});

type Update<T> = T | ((previous: T) => T);

/** A value read from the records on first use and written through them. */
function recordAtom<T>(read: () => T, write: (value: T) => void) {
  const unread: unique symbol = Symbol("unread");
  const held = atom<T | typeof unread>(unread);
  const current = (value: T | typeof unread): T => (value === unread ? read() : value);
  return atom(
    (get) => current(get(held)),
    (get, set, update: Update<T>) => {
      const next =
        typeof update === "function" ? (update as (previous: T) => T)(current(get(held))) : update;
      write(next);
      set(held, next);
    },
  );
}

export const baseConfigAtom = recordAtom<BaseConfig>(
  () => recordStore.readBaseConfig(),
  (value) => recordStore.writeBaseConfig(value),
);
export const playlistsAtom = recordAtom<Playlist[]>(
  () => recordStore.readPlaylists(),
  (value) => recordStore.writePlaylists(value),
);
export const scheduleConfigAtom = recordAtom<ScheduleConfig>(
  () => recordStore.readScheduleConfig(),
  (value) => recordStore.writeScheduleConfig(value),
);
export const playlistPlaybackAtom = recordAtom<PlaylistPlayback | null>(
  () => recordStore.readPlaylistPlayback(),
  (value) => recordStore.writePlaylistPlayback(value),
);
export const pauseOffsetAtom = recordAtom<AmbientPauseOffset | null>(
  () => recordStore.readPauseOffset(),
  (value) => {
    if (value) recordStore.writePauseOffset(value);
  },
);

/** The saved YouTube items the rotation may name. */
export const youtubeItemsAtom = atomWithSettings<YouTubeVideoItem[]>(
  StorageKeys.youtubeVideos,
  [],
  {
    getOnInit: true,
  },
);

// ---- in memory, one page load

/** The video the Base has put up (or selected while the wallpaper is off). */
export const activeBaseIdAtom = atom<string | null>(null);
/** The schedule entry the engine runs, as the pages see it. */
export const activeEntryIdAtom = atom<string | null>(null);

export interface PlaylistStepRequest {
  direction: 1 | -1;
  nonce: number;
}

export interface PlaylistJumpRequest {
  index: number;
  nonce: number;
}

export const playlistStepRequestAtom = atom<PlaylistStepRequest | null>(null);
export const playlistJumpRequestAtom = atom<PlaylistJumpRequest | null>(null);

let stepNonce = 0;
let jumpNonce = 0;

export function requestPlaylistStep(store: AtomStore, direction: 1 | -1): void {
  stepNonce = (store.get(playlistStepRequestAtom)?.nonce ?? stepNonce) + 1;
  store.set(playlistStepRequestAtom, { direction, nonce: stepNonce });
}

export function requestPlaylistJump(store: AtomStore, index: number): void {
  jumpNonce = (store.get(playlistJumpRequestAtom)?.nonce ?? jumpNonce) + 1;
  store.set(playlistJumpRequestAtom, { index, nonce: jumpNonce });
}
