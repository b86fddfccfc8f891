// The schedule chimes: four short sounds of our own, and the stored choice.
import { type ChimeSound, chimeSounds } from "../assets/media";
import { atomWithSettings } from "../shared/settings/storage";

export interface ChimeOption {
  id: ChimeSound;
  label: string;
}

export const chimeOptions: readonly ChimeOption[] = [
  { id: "notify", label: "Bell" },
  { id: "ping", label: "Ping" },
  { id: "strum", label: "Guitar" },
  { id: "pop", label: "Pop" },
];

/** A chime id, or "off". */
export const scheduleChimeIdAtom = atomWithSettings<string>("nolu:scheduleChimeId", "notify", {
  getOnInit: true,
});

// The web view's media player cannot load from the app's own scheme, where
// the bundled sounds live: a chime plays from an in-memory copy, fetched once.
const playableCopies = new Map<string, Promise<string>>();

/** A URL the media player can load for a bundled sound; a failed fetch is tried again next time. */
export function playableUrl(url: string): Promise<string> {
  let copy = playableCopies.get(url);
  if (!copy) {
    copy = fetch(url)
      .then((response) => {
        if (!response.ok) throw new Error(`${url}: ${response.status}`);
        return response.blob();
      })
      .then((blob) => URL.createObjectURL(blob));
    copy.catch(() => playableCopies.delete(url));
    playableCopies.set(url, copy);
  }
  return copy;
}

/** Starts one chime and returns at once; "off", volume 0 and unknown ids are silent. */
export function playChime(
  id: string,
  volume = 1,
  makeAudio = (src: string) => new Audio(src),
  playable: (url: string) => Promise<string> = playableUrl,
): void {
  const option = chimeOptions.find((row) => row.id === id);
  const level = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 0));
  if (!option || level === 0) return;
  playable(chimeSounds[option.id]).then(
    (src) => {
      try {
        const audio = makeAudio(src);
        audio.volume = level;
        audio
          .play()
          .catch((error: unknown) => console.warn("[notificationSound] play failed:", error));
      } catch (error) {
        console.warn("[notificationSound] playChime failed:", error);
      }
    },
    (error: unknown) => console.warn("[notificationSound] playChime failed:", error),
  );
}
