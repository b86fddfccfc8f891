// The Home page's rules: the hero's slides, the Base card's summary and
// rotation label, and the schedules of the next 24 hours. Pure: the time
// and the period of the day come from the caller.
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import {
  nextOccurrence,
  playlistRotationPresets,
  type BaseConfig,
  type BaseMode,
  type DisplayMode,
  type PlayMode,
  type Playlist,
  type ScheduleEntry,
  type VideoMode,
} from "../engine/records";

export const MAX_SLIDES = 5;
export const AUTO_ADVANCE_MS = 13_000;
const DAY_MS = 1440 * 60 * 1000;

const byTrend = (videos: readonly CatalogVideo[]) =>
  [...videos].sort((a, b) => b.trendingScore - a.trendingScore);

/** The current video, then the period's videos by trend, then all by trend; each once. */
export function heroSlides(
  current: CatalogVideo | null,
  catalog: readonly CatalogVideo[],
  period: string,
): CatalogVideo[] {
  const candidates = [
    ...(current ? [current] : []),
    ...byTrend(catalog.filter((v) => v.timeOfDay === period || v.timeOfDay === "any")),
    ...byTrend(catalog),
  ];
  const slides: CatalogVideo[] = [];
  const seen = new Set<string>();
  for (const video of candidates) {
    if (slides.length === MAX_SLIDES) break;
    if (seen.has(video.id)) continue;
    seen.add(video.id);
    slides.push(video);
  }
  return slides;
}

/** The index a tick of the auto-advance moves to; an index past the end falls back to 0. */
export function nextSlideIndex(index: number, count: number): number {
  if (count === 0) return 0;
  return (index + 1) % count;
}

export const visibleSlideIndex = (index: number, count: number) => (index < count ? index : 0);

export interface BaseSummary {
  mode: BaseMode;
  playlistName?: string;
  playMode?: PlayMode;
  rotationMinutes?: number;
}

export function baseSummary(base: BaseConfig, playlists: readonly Playlist[]): BaseSummary {
  if (base.mode !== "playlist") return { mode: base.mode };
  const summary: BaseSummary = {
    mode: base.mode,
    playMode: base.playlistPlayMode,
    rotationMinutes: base.playlistRotationMinutes,
  };
  if (base.playlistId !== null) {
    const playlist = playlists.find((p) => p.id === base.playlistId);
    summary.playlistName = playlist?.name || "Untitled";
  }
  return summary;
}

/** A preset's label, else the shortest whole unit: "2w", "2d", "2h", "90m". */
export function baseRotationLabel(minutes: number): string {
  const preset = playlistRotationPresets.find((p) => p.minutes === minutes);
  if (preset) return preset.label;
  const whole = (per: number) => minutes >= per && minutes % per === 0;
  if (whole(10080)) return `${minutes / 10080}w`;
  if (whole(1440)) return `${minutes / 1440}d`;
  if (whole(60)) return `${minutes / 60}h`;
  return `${minutes}m`;
}

const playModeWords: Readonly<Record<PlayMode, string>> = {
  shuffle: "Shuffle",
  sequential: "Sequential",
};

/** The Base card's second line in playlist mode: name · order · rotation, each when present. */
export function basePlaylistLine(summary: BaseSummary): string {
  const parts: string[] = [];
  if (summary.playlistName !== undefined) parts.push(summary.playlistName);
  if (summary.playMode !== undefined) parts.push(playModeWords[summary.playMode]);
  if (summary.rotationMinutes !== undefined) parts.push(baseRotationLabel(summary.rotationMinutes));
  return parts.join(" · ");
}

export interface UpcomingSchedule {
  time: string;
  label: string;
  videoMode: VideoMode;
  displayMode: DisplayMode;
  durationMinutes: number;
  playlistName: string | null;
  singleVideoName: string | null;
}

/** Enabled entries starting within 24 hours of now, soonest first. */
export function upcomingSchedules(
  entries: readonly ScheduleEntry[],
  playlists: readonly Playlist[],
  catalog: readonly CatalogVideo[],
  youtube: readonly YouTubeVideoItem[],
  now: Date,
): UpcomingSchedule[] {
  const starts: { at: number; entry: ScheduleEntry }[] = [];
  for (const entry of entries) {
    if (!entry.enabled) continue;
    const next = nextOccurrence(entry, now);
    if (next === null || next.getTime() - now.getTime() > DAY_MS) continue;
    starts.push({ at: next.getTime(), entry });
  }
  starts.sort((a, b) => a.at - b.at);
  return starts.map(({ entry }) => ({
    time: entry.time,
    label: entry.label,
    videoMode: entry.videoMode,
    displayMode: entry.displayMode,
    durationMinutes: entry.durationMinutes,
    playlistName:
      entry.videoMode === "playlist" && entry.playlistId !== null
        ? playlists.find((p) => p.id === entry.playlistId)?.name || null
        : null,
    singleVideoName:
      entry.videoMode === "single" && entry.singleVideoId !== null
        ? titleOf(entry.singleVideoId, catalog, youtube)
        : null,
  }));
}

function titleOf(
  id: string,
  catalog: readonly CatalogVideo[],
  youtube: readonly YouTubeVideoItem[],
): string | null {
  const found = id.startsWith("yt:")
    ? youtube.find((v) => v.id === id)
    : catalog.find((v) => v.id === id);
  return found?.title || null;
}
