// Pure rules of the schedule page and the Base editor: labels, the source
// line of a row, the editor's limits and scrubbing, and list updates.
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import {
  ALL_WEEKDAYS,
  baseModeLabels,
  minutesOfDay,
  playlistRotationPresets,
  type BaseConfig,
  type DisplayMode,
  type Playlist,
  type ScheduleEntry,
  type VideoMode,
} from "../engine/records";
import { isYouTubeId, resolveVideoById } from "../engine/rotation";

export const DURATION_MIN = 5;
export const DURATION_MAX = 1439;
export const LABEL_MAX = 30;
export const DURATION_PRESETS: readonly number[] = [10, 30, 60, 120];
export const WEEKDAY_LABELS: readonly string[] = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"];
/** Pointer travel per scrub step, and the minutes of one step. */
export const SCRUB_PX_PER_STEP = 4;
export const SCRUB_STEP_MINUTES = 5;
const DAY_MINUTES = 1440;

export type TemplateIcon = "sunrise" | "coffee" | "moon-star";

export interface ScheduleTemplate {
  icon: TemplateIcon;
  title: string;
  description: string;
  preset: Pick<ScheduleEntry, "time" | "durationMinutes" | "displayMode" | "weekdays">;
}

export const scheduleTemplates: readonly ScheduleTemplate[] = [
  {
    icon: "sunrise",
    title: "Morning start",
    description: "30 min after waking",
    preset: {
      time: "07:00",
      durationMinutes: 30,
      displayMode: "wallpaper",
      weekdays: [...ALL_WEEKDAYS],
    },
  },
  {
    icon: "coffee",
    title: "Lunch break",
    description: "30 min to refresh",
    preset: {
      time: "13:00",
      durationMinutes: 30,
      displayMode: "overlay",
      weekdays: [1, 2, 3, 4, 5],
    },
  },
  {
    icon: "moon-star",
    title: "Before bed",
    description: "20 min to wind down",
    preset: {
      time: "22:00",
      durationMinutes: 20,
      displayMode: "overlay",
      weekdays: [...ALL_WEEKDAYS],
    },
  },
];

/** The partial entry a template makes: its preset, labelled with its title. */
export function templateEntry(template: ScheduleTemplate): Partial<ScheduleEntry> {
  return { ...template.preset, weekdays: [...template.preset.weekdays], label: template.title };
}

export type ModeIcon = "sunrise" | "playlist" | "image";

export interface ModeOption<M extends string> {
  mode: M;
  label: string;
  description: string;
  icon: ModeIcon;
}

export const scheduleModeOptions: readonly ModeOption<VideoMode>[] = [
  {
    mode: "circadian",
    label: "Circadian",
    description: "Auto-pick by time of day",
    icon: "sunrise",
  },
  {
    mode: "playlist",
    label: "Playlist",
    description: "Rotate through selected videos",
    icon: "playlist",
  },
  { mode: "single", label: "Single", description: "Play one pinned video", icon: "image" },
];

export const baseModeOptions: readonly ModeOption<BaseConfig["mode"]>[] = [
  {
    mode: "circadian",
    label: "Circadian",
    description: "Auto-select videos that fit the time of day",
    icon: "sunrise",
  },
  {
    mode: "playlist",
    label: "Playlist",
    description: "Rotate through a playlist you pick",
    icon: "playlist",
  },
  { mode: "single", label: "Single", description: "Play a single pinned video", icon: "image" },
];

export const displayModeOrder: readonly DisplayMode[] = ["wallpaper", "overlay"];

// ---- labels

export function durationLabel(minutes: number): string {
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

/** A rotation in a few characters: a playlist preset's label, else its largest whole unit. */
export function shortRotationLabel(minutes: number): string {
  const preset = playlistRotationPresets.find((p) => p.minutes === minutes);
  if (preset) return preset.label;
  if (minutes > 0 && minutes % 10080 === 0) return `${minutes / 10080}w`;
  if (minutes > 0 && minutes % 1440 === 0) return `${minutes / 1440}d`;
  if (minutes > 0 && minutes % 60 === 0) return `${minutes / 60}h`;
  return `${minutes}m`;
}

export const videoCountLabel = (n: number) => `${n} ${n === 1 ? "video" : "videos"}`;

// ---- clock text

const two = (n: number) => String(n).padStart(2, "0");

export function clockText(minutes: number): string {
  return `${two(Math.floor(minutes / 60))}:${two(minutes % 60)}`;
}

/** Hours and minutes of a typed clock text ("7:05", "07:05"), or null when it is not one. */
export function parseClock(text: string, maxHours = 23): { hours: number; minutes: number } | null {
  const match = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!match) return null;
  const hours = Number(match[1]);
  const minutes = Number(match[2]);
  if (hours > maxHours || minutes > 59) return null;
  return { hours, minutes };
}

export const clampDuration = (minutes: number) =>
  Math.min(DURATION_MAX, Math.max(DURATION_MIN, Math.round(minutes)));

/** The duration field's text: hours shown at most 23. */
export function durationFieldText(duration: number): string {
  const minutes = Math.max(0, duration);
  return `${two(Math.min(23, Math.floor(minutes / 60)))}:${two(minutes % 60)}`;
}

// ---- scrubbing

/**
 * The value after a drag of `steps` 5-minute steps from `start`: a value off
 * the grid first snaps to it in the drag's direction, which takes one step.
 */
export function scrubbedMinutes(start: number, steps: number): number {
  if (steps === 0) return start;
  const offGrid = start % SCRUB_STEP_MINUTES !== 0;
  if (!offGrid) return start + steps * SCRUB_STEP_MINUTES;
  const snapped =
    steps > 0
      ? Math.ceil(start / SCRUB_STEP_MINUTES) * SCRUB_STEP_MINUTES
      : Math.floor(start / SCRUB_STEP_MINUTES) * SCRUB_STEP_MINUTES;
  return snapped + (steps - Math.sign(steps)) * SCRUB_STEP_MINUTES;
}

export const scrubSteps = (dx: number) => Math.round(dx / SCRUB_PX_PER_STEP);

/** The time after a drag from `startMinutes` (minutes of the day); wraps around midnight. */
export function scrubTime(startMinutes: number, dx: number): string {
  const minutes = scrubbedMinutes(startMinutes, scrubSteps(dx));
  return clockText(((minutes % DAY_MINUTES) + DAY_MINUTES) % DAY_MINUTES);
}

export function scrubDuration(start: number, dx: number): number {
  return clampDuration(scrubbedMinutes(start, scrubSteps(dx)));
}

// ---- entries

export function isScheduleSourceComplete(entry: ScheduleEntry): boolean {
  if (entry.videoMode === "circadian") return true;
  if (entry.videoMode === "single") return entry.singleVideoId !== null;
  return entry.playlistId !== null;
}

/** An entry that is not yet anybody's: no label and nothing to play. */
export const isNewEntry = (entry: ScheduleEntry) =>
  entry.label === "" && !isScheduleSourceComplete(entry);

export const canSaveEntry = (entry: ScheduleEntry) =>
  entry.weekdays.length > 0 && isScheduleSourceComplete(entry);

/** Removed when present, else added, ascending. */
export function toggleWeekday(weekdays: readonly number[], day: number): number[] {
  if (weekdays.includes(day)) return weekdays.filter((d) => d !== day);
  return [...weekdays, day].sort((a, b) => a - b);
}

/** By start time; entries at the same time keep their stored order. */
export function entriesByTime(entries: readonly ScheduleEntry[]): ScheduleEntry[] {
  return [...entries].sort((a, b) => minutesOfDay(a.time) - minutesOfDay(b.time));
}

export function withSavedEntry(entries: readonly ScheduleEntry[], saved: ScheduleEntry) {
  const at = entries.findIndex((e) => e.id === saved.id);
  if (at < 0) return [...entries, saved];
  return entries.map((e, i) => (i === at ? saved : e));
}

// ---- what a row says it plays

export interface SourceLine {
  text: string;
  broken: boolean;
}

export interface Sources {
  playlists: readonly Playlist[];
  catalog: readonly CatalogVideo[];
  youtube: readonly YouTubeVideoItem[];
}

export function scheduleSourceLine(entry: ScheduleEntry, sources: Sources): SourceLine {
  if (entry.videoMode === "circadian") return { text: "Circadian", broken: false };
  if (entry.videoMode === "playlist") {
    const playlist = sources.playlists.find((p) => p.id === entry.playlistId);
    if (!playlist) return { text: "No playlist", broken: true };
    const name = playlist.name || "Playlist";
    return playlist.videoIds.length === 0
      ? { text: `${name} (empty)`, broken: true }
      : { text: name, broken: false };
  }
  if (entry.singleVideoId === null) return { text: "No video", broken: true };
  const video = resolveVideoById(entry.singleVideoId, sources.catalog, sources.youtube);
  return video ? { text: video.title, broken: false } : { text: "Video missing", broken: true };
}

export function thumbnailOf(video: CatalogVideo | YouTubeVideoItem): string {
  return isYouTubeId(video.id) && "thumbnailUrl" in video
    ? video.thumbnailUrl
    : (video as CatalogVideo).thumbnailPath;
}

// ---- the Base card

export function baseDetailLine(base: BaseConfig, sources: Sources): string {
  const parts: string[] = [];
  if (base.mode === "playlist") {
    if (base.playlistId !== null) {
      const playlist = sources.playlists.find((p) => p.id === base.playlistId);
      parts.push(playlist?.name || "Untitled");
      parts.push(base.playlistPlayMode === "shuffle" ? "Shuffle" : "Sequential");
      parts.push(shortRotationLabel(base.playlistRotationMinutes));
    }
  } else if (base.mode === "circadian") {
    parts.push(shortRotationLabel(base.circadianRotationMinutes));
  } else if (base.singleVideoId !== null) {
    const video = resolveVideoById(base.singleVideoId, sources.catalog, sources.youtube);
    if (video) parts.push(video.title);
  }
  return parts.join(" · ");
}

export const baseModeLabel = (base: BaseConfig) => baseModeLabels[base.mode];
