// The arithmetic of the panel's small editors: drag steps, clock times,
// durations and names in selects.

/** Pixels of pointer travel per step of a drag. */
export const PIXELS_PER_STEP = 8;
export const DURATION_MIN = 5;
export const DURATION_MAX = 1439;
export const PLAYLIST_NAME_SHOWN = 24;

/** k steps of size s from v, the first step landing on a multiple of s. */
export function stepSnap(v: number, k: number, s: number): number {
  if (s <= 0) return v + k;
  if (k === 0) return v;
  if (v % s === 0) return v + k * s;
  if (k > 0) return Math.ceil(v / s) * s + (k - 1) * s;
  return Math.floor(v / s) * s + (k + 1) * s;
}

export interface ScrubRange {
  step: number;
  wrap?: number;
  min?: number;
  max?: number;
}

/** The value a drag of dx pixels from start gives. */
export function scrubbed(start: number, dx: number, range: ScrubRange): number {
  const value = stepSnap(start, Math.round(dx / PIXELS_PER_STEP), range.step);
  if (range.wrap !== undefined && range.wrap > 0)
    return ((value % range.wrap) + range.wrap) % range.wrap;
  let out = value;
  if (range.min !== undefined) out = Math.max(range.min, out);
  if (range.max !== undefined) out = Math.min(range.max, out);
  return out;
}

const two = (n: number) => String(n).padStart(2, "0");

/** Minutes of the day as HH:MM, wrapping around midnight. */
export function clockText(minutes: number): string {
  const m = ((Math.round(minutes) % 1440) + 1440) % 1440;
  return `${two(Math.floor(m / 60))}:${two(m % 60)}`;
}

/** What a typed duration becomes: a sound number clamped, anything else the current value. */
export function typedDuration(text: string, current: number): number {
  const n = Number(text);
  if (text.trim() === "" || !Number.isFinite(n) || n <= 0) return current;
  return Math.min(DURATION_MAX, Math.max(DURATION_MIN, Math.round(n)));
}

/** A playlist as a select shows it: its cut name and its number of videos. */
export function playlistOptionLabel(name: string, count: number): string {
  const points = [...name];
  const shown =
    points.length === 0
      ? "Untitled"
      : points.length > PLAYLIST_NAME_SHOWN
        ? `${points.slice(0, PLAYLIST_NAME_SHOWN).join("")}...`
        : name;
  return `${shown} (${count})`;
}
