// The chimes a scheduled overlay opens with (and the settings page previews).
// One sound, started and left to finish; a chime that cannot play is silent.
import { chimeSounds, type ChimeSound } from "../assets/media";

export interface ChimeOption {
  id: ChimeSound;
  label: string;
  sound: string;
}

export const chimeOptions: readonly ChimeOption[] = [
  { id: "notify", label: "Bell", sound: chimeSounds.notify },
  { id: "ping", label: "Ping", sound: chimeSounds.ping },
  { id: "strum", label: "Guitar", sound: chimeSounds.strum },
  { id: "pop", label: "Pop", sound: chimeSounds.pop },
];

export const CHIME_OFF = "off";
export const defaultChimeId: ChimeSound = "notify";

/** The part of an audio element a chime needs. */
export interface ChimeAudio {
  volume: number;
  play(): Promise<void> | void;
}

export type MakeAudio = (src: string) => ChimeAudio;

const htmlAudio: MakeAudio = (src) => new Audio(src);

export function playChime(chimeId: string, volume = 1, makeAudio: MakeAudio = htmlAudio): void {
  if (chimeId === CHIME_OFF) return;
  const level = Math.min(1, Math.max(0, Number.isFinite(volume) ? volume : 0));
  if (level === 0) return;
  const option = chimeOptions.find((row) => row.id === chimeId);
  if (!option) return;
  try {
    const audio = makeAudio(option.sound);
    audio.volume = level;
    const started = audio.play();
    if (started && typeof started.catch === "function") {
      started.catch((error) => console.warn("[notificationSound] play failed:", error));
    }
  } catch (error) {
    console.warn("[notificationSound] playChime failed:", error);
  }
}
