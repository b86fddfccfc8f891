// The snapshot the menu-bar panel draws, built from the main window's records.
// Pure: the records and the moment come from the caller.
import type { BaseConfig, Playlist, PlaylistPlayback, ScheduleConfig } from "../../engine/records";
import { minutesOfDay } from "../../engine/records";
import { currentPlaybackIndex, mod, playlistOfPlayback } from "../../engine/rotation";
import type { CatalogVideo } from "../../library/catalog/types";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import type {
  TrayPanelState,
  TrayPlaylistItem,
  TrayScheduleLine,
} from "../../shared/trayPanelProtocol";
import type { ShortcutMap } from "../shortcuts/table";

export interface TrayStateInputs {
  style: string;
  wallpaperActive: boolean;
  muted: boolean;
  currentVideo: CatalogVideo | null;
  activeYouTube: YouTubeVideoItem | null;
  currentTime: number;
  duration: number;
  isLive: boolean;
  volume: number;
  playback: PlaylistPlayback | null;
  base: BaseConfig;
  schedule: ScheduleConfig;
  playlists: readonly Playlist[];
  catalog: readonly CatalogVideo[];
  youtube: readonly YouTubeVideoItem[];
  shortcuts: ShortcutMap;
}

const baseModeSummary: Record<string, string> = {
  circadian: "Circadian",
  single: "Single",
};

/** Place and first mood, the empty ones left out; null when both are empty. */
export function catalogSubtitle(video: CatalogVideo): string | null {
  const text = [video.place, video.moods[0]].filter((part) => part).join(" · ");
  return text === "" ? null : text;
}

/** 45 -> "45m", 90 -> "1h 30m", 2880 -> "2d", 20160 -> "2w". */
export function shortRotationLabel(minutes: number): string | null {
  if (!(minutes > 0)) return null;
  if (minutes < 60) return `${minutes}m`;
  if (minutes % 10080 === 0) return `${minutes / 10080}w`;
  if (minutes % 1440 === 0) return `${minutes / 1440}d`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

interface TodaySchedule {
  next: string | null;
  lines: TrayScheduleLine[] | null;
  total: number;
}

/** Today's enabled entries from now on, wrapping to the earlier ones. */
export function todaySchedule(schedule: ScheduleConfig, now: Date): TodaySchedule {
  const today = schedule.entries
    .filter((entry) => entry.enabled && entry.weekdays.includes(now.getDay()))
    .map((entry) => ({ entry, at: minutesOfDay(entry.time) }))
    .sort((a, b) => a.at - b.at);
  if (today.length === 0) return { next: null, lines: null, total: 0 };
  const nowMinute = now.getHours() * 60 + now.getMinutes();
  const later = today.findIndex((item) => item.at > nowMinute);
  const from = later < 0 ? 0 : later;
  const ordered = [...today.slice(from), ...today.slice(0, from)];
  const first = ordered[0].entry;
  return {
    next: first.label ? `${first.time} · ${first.label}` : first.time,
    lines: ordered.map(({ entry }) => ({ time: entry.time, label: entry.label ?? "" })),
    total: today.length,
  };
}

export function buildTrayPanelState(inputs: TrayStateInputs, now: Date): TrayPanelState {
  const { base, playback, currentVideo, activeYouTube, catalog, youtube } = inputs;
  const findVideo = (id: string): CatalogVideo | YouTubeVideoItem | undefined =>
    id.startsWith("yt:")
      ? youtube.find((item) => item.videoId === id.slice(3))
      : catalog.find((video) => video.id === id);
  const titleOf = (id: string) => findVideo(id)?.title ?? null;
  const thumbnailOf = (id: string) => {
    const video = findVideo(id);
    if (!video) return null;
    return ("videoId" in video ? video.thumbnailUrl : video.thumbnailPath) || null;
  };
  const playlistName = (id: string | null) =>
    id === null ? null : (inputs.playlists.find((p) => p.id === id)?.name ?? null);

  const playlistId = playlistOfPlayback(playback, base, inputs.schedule);
  const count = playback?.videoIds.length ?? 0;
  const index = currentPlaybackIndex(playback, currentVideo?.id ?? activeYouTube?.id ?? null);
  const stepping = count >= 2;
  const neighbourTitle = (delta: number) =>
    playback && stepping && index !== null
      ? titleOf(playback.videoIds[mod(index + delta, count)])
      : null;
  const items: TrayPlaylistItem[] | null = playback
    ? playback.videoIds.map((id) => ({
        id,
        title: titleOf(id) ?? id,
        thumbnailUrl: thumbnailOf(id),
      }))
    : null;

  const today = todaySchedule(inputs.schedule, now);
  const inPlaylistMode = base.mode === "playlist";
  let baseSummary: string | null = null;
  if (base.enabled) {
    baseSummary = inPlaylistMode
      ? playlistName(base.playlistId) || "Playlist"
      : (baseModeSummary[base.mode] ?? null);
  }

  return {
    style: inputs.style,
    wallpaperActive: inputs.wallpaperActive,
    isPlaying: inputs.wallpaperActive,
    isMuted: inputs.muted,
    volumeEnabled: activeYouTube !== null || currentVideo?.hasAudio === true,
    title: currentVideo?.title ?? activeYouTube?.title ?? null,
    subtitle: currentVideo ? catalogSubtitle(currentVideo) : (activeYouTube?.channelName ?? null),
    thumbnailUrl: currentVideo
      ? currentVideo.thumbnailPath || null
      : (activeYouTube?.thumbnailUrl ?? null),
    isYouTube: activeYouTube !== null,
    playbackCurrentTime: inputs.currentTime,
    playbackDuration: inputs.duration,
    playbackIsLive: inputs.isLive,
    volume: inputs.volume,
    playlistId,
    playlistName: playlistName(playlistId),
    playlistHasPrev: stepping,
    playlistHasNext: stepping,
    playlistPosition: index === null ? null : `${index + 1} / ${count}`,
    playlistPrevTitle: neighbourTitle(-1),
    playlistNextTitle: neighbourTitle(1),
    playlistItems: items,
    playlistCurrentIndex: index,
    nextScheduleLabel: today.next,
    schedules: today.lines,
    scheduleTotalCount: today.total,
    baseSummary,
    baseMode: base.mode,
    baseFixedVideoId: base.singleVideoId,
    basePlaylistId: base.playlistId,
    basePlaylistName:
      base.enabled && inPlaylistMode && base.playlistId ? playlistName(base.playlistId) : null,
    basePlayMode: inPlaylistMode ? base.playlistPlayMode : null,
    baseRotationMinutes: base.playlistRotationMinutes,
    baseRotationLabel: shortRotationLabel(base.playlistRotationMinutes),
    playlists: inputs.playlists.map(({ id, name, videoIds }) => ({ id, name, videoIds })),
    videoOptions: [
      ...catalog.map((video) => ({
        id: video.id,
        title: video.title,
        subtitle: catalogSubtitle(video),
        thumbnailUrl: video.thumbnailPath || null,
      })),
      ...youtube.map((item) => ({
        id: item.id,
        title: item.title,
        subtitle: item.channelName,
        thumbnailUrl: item.thumbnailUrl,
      })),
    ],
    scheduleEntries: inputs.schedule.entries,
    shortcuts: inputs.shortcuts,
  };
}
