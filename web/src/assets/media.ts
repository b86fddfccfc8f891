// Our bundled media; the bundler turns each import into a hashed file URL.
import notify from "./notify.mp3";
import ping from "./ping.mp3";
import pop from "./pop.mp3";
import strum from "./strum.mp3";
import placeholderSunrise from "./placeholder-sunrise.jpg";

export type ChimeSound = "notify" | "ping" | "pop" | "strum";

export const chimeSounds: Readonly<Record<ChimeSound, string>> = { notify, ping, pop, strum };

export const placeholderSunriseUrl: string = placeholderSunrise;
