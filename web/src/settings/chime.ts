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

/** Starts one chime and returns at once; "off", volume 0 and unknown ids are silent. */
export function playChime(
  id: string,
  volume = 1,
  makeAudio = (src: string) => new Audio(src),
): void {
  const option = chimeOptions.find((row) => row.id === id);
  const level = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 0));
  if (!option || level === 0) return;
  try {
    const audio = makeAudio(chimeSounds[option.id]);
    audio.volume = level;
    audio.play().catch((error: unknown) => console.warn("[notificationSound] play failed:", error));
  } catch (error) {
    console.warn("[notificationSound] playChime failed:", error);
  }
}
