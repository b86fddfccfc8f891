// Playback state the main window's views share: the app volume and mute flag,
// the clock of the surface that is showing, and the one saved position that
// lets a wallpaper resume where it stopped.
import { atom, type useStore } from "jotai";
import { atomWithSettings } from "../../shared/settings/storage";
import { defaultVolume } from "../../shared/timing";
import type { AudioStateMessage } from "../../shared/wallpaperProtocol";

type AtomStore = ReturnType<typeof useStore>;

/** App volume 0..1 of the wallpaper, the overlay and the chimes. */
export const volumeAtom = atomWithSettings<number>("nolu:volume", defaultVolume, {
  getOnInit: true,
});
/** Not stored: every start is unmuted. */
export const muteFlagAtom = atom(false);
export const mutedAtom = atom((get) => get(muteFlagAtom));
export const effectiveVolumeAtom = atom((get) => (get(muteFlagAtom) ? 0 : get(volumeAtom)));
export const toggleMuteAtom = atom(null, (get, set) => set(muteFlagAtom, !get(muteFlagAtom)));

export const playbackCurrentTimeAtom = atom(0);
export const playbackDurationAtom = atom(0);
export const playbackIsLiveAtom = atom(false);

export type MediaKind = "native" | "youtube";

export interface PlaybackPosition {
  /** Catalog id, or the "yt:" id of a saved YouTube video. */
  videoId: string;
  mediaKind: MediaKind;
  /** Seconds, 0 or more. */
  currentTime: number;
  /** Milliseconds since the epoch. */
  savedAt: number;
}

export const playbackPositionAtom = atomWithSettings<PlaybackPosition | null>(
  "nolu:playbackPosition",
  null,
  {
    getOnInit: true,
  },
);

/** Where to resume this video, or undefined when the saved position is another's. */
export function readResumePosition(
  store: AtomStore,
  id: string,
  kind: MediaKind,
): number | undefined {
  const saved = store.get(playbackPositionAtom);
  if (!saved || saved.videoId !== id || saved.mediaKind !== kind) return undefined;
  const time = Number(saved.currentTime);
  return Number.isFinite(time) ? Math.max(0, time) : undefined;
}

/** The audio state the wallpaper and overlay pages get. */
export function audioStateMessage(store: AtomStore): AudioStateMessage {
  const volume = store.get(volumeAtom);
  return { volume, muted: store.get(muteFlagAtom) || volume === 0 };
}
