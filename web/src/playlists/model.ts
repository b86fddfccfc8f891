// The Playlists page's rules over the stored records: ordering, counts and
// labels, the editor's item changes, the references a deletion clears and
// the video picker's sections. Pure: the time comes from the caller.
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import type {
  BaseConfig,
  PlayMode,
  Playlist,
  PlaylistPlayback,
  ScheduleConfig,
} from "../engine/records";

export type PlaylistThumbnailLayout = "empty" | "single" | "duo" | "trio" | "quad";

const LAYOUTS: readonly PlaylistThumbnailLayout[] = ["empty", "single", "duo", "trio", "quad"];

/** The cover's arrangement by its first four item ids, resolvable or not. */
export function thumbnailLayout(videoIds: readonly string[]): PlaylistThumbnailLayout {
  return LAYOUTS[Math.min(4, videoIds.length)];
}

/** Newest first, by the creation time's text. */
export function sortPlaylists(playlists: readonly Playlist[]): Playlist[] {
  return [...playlists].sort((a, b) =>
    a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0,
  );
}

export const videoCountText = (n: number) => `${n} ${n === 1 ? "video" : "videos"}`;

export const playlistTitle = (playlist: Playlist) => playlist.name || "Untitled playlist";

/** What a screen reader hears for a card. */
export const playlistCardLabel = (playlist: Playlist) =>
  `Open ${playlist.name || "playlist"}, ${videoCountText(playlist.videoIds.length)}`;

export const isBlankPlaylist = (playlist: Playlist) =>
  playlist.name === "" && playlist.videoIds.length === 0;

export const PLAYLIST_NAME_MAX = 50;

/** One playlist changed by `change`, stamped with the time of the change. */
export function updatePlaylist(
  playlists: readonly Playlist[],
  id: string,
  change: Partial<Pick<Playlist, "name" | "videoIds">>,
  nowIso: string,
): Playlist[] {
  return playlists.map((p) => (p.id === id ? { ...p, ...change, updatedAt: nowIso } : p));
}

/** Picking a video in the editor's picker: appended, or every occurrence removed. */
export function toggleItem(ids: readonly string[], id: string): string[] {
  return ids.includes(id) ? ids.filter((other) => other !== id) : [...ids, id];
}

/** The item at `from` put at `to`, the others keeping their order. */
export function moveItem<T>(items: readonly T[], from: number, to: number): T[] {
  const next = [...items];
  if (from < 0 || from >= next.length || to < 0 || to >= next.length) return next;
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

/**
 * Stable keys for a list that may hold the same id twice: the id and its
 * occurrence number, so dragging keeps each row's identity.
 */
export function itemKeys(ids: readonly string[]): string[] {
  const seen = new Map<string, number>();
  return ids.map((id) => {
    const n = seen.get(id) ?? 0;
    seen.set(id, n + 1);
    return `${id}#${n}`;
  });
}

// ---- deleting

export interface PlaylistReferences {
  entries: number;
  base: boolean;
}

export function playlistReferences(
  playlistId: string,
  base: BaseConfig,
  schedule: ScheduleConfig,
): PlaylistReferences {
  return {
    entries: schedule.entries.filter(
      (e) => e.videoMode === "playlist" && e.playlistId === playlistId,
    ).length,
    base: base.mode === "playlist" && base.playlistId === playlistId,
  };
}

export function deletePlaylistMessage(refs: PlaylistReferences): string {
  const names: string[] = [];
  if (refs.entries > 0)
    names.push(`${refs.entries} ${refs.entries === 1 ? "schedule entry" : "schedule entries"}`);
  if (refs.base) names.push("Base");
  if (names.length === 0) return "This can't be undone.";
  return `Used by ${names.join(" and ")}.\nDeleting will clear those references.`;
}

export interface PlaylistRecords {
  playlists: Playlist[];
  base: BaseConfig;
  schedule: ScheduleConfig;
}

/** The records after a deletion: the playlist gone and whatever pointed at it cleared. */
export function deletePlaylist(records: PlaylistRecords, playlistId: string): PlaylistRecords {
  const refs = playlistReferences(playlistId, records.base, records.schedule);
  return {
    playlists: records.playlists.filter((p) => p.id !== playlistId),
    base: refs.base ? { ...records.base, mode: "circadian", playlistId: null } : records.base,
    schedule:
      refs.entries === 0
        ? records.schedule
        : {
            entries: records.schedule.entries.map((e) =>
              e.videoMode === "playlist" && e.playlistId === playlistId
                ? { ...e, videoMode: "single", playlistId: null }
                : e,
            ),
          },
  };
}

// ---- playing

export function playAsBase(
  base: BaseConfig,
  playlistId: string,
  playMode: PlayMode,
  rotationMinutes: number,
): BaseConfig {
  return {
    ...base,
    enabled: true,
    mode: "playlist",
    playlistId,
    playlistPlayMode: playMode,
    playlistRotationMinutes: rotationMinutes,
  };
}

export type PlayFrom =
  { kind: "jump"; index: number } | { kind: "warn"; message: string; details: unknown[] };

/** Where "Play from here" jumps: the id's first place in the record's own order. */
export function playFromIndex(record: PlaylistPlayback | null, videoId: string): PlayFrom {
  if (!record)
    return {
      kind: "warn",
      message: "[PlaylistDetailModal] handlePlayFrom: activePlaylistPlayback is null",
      details: [],
    };
  const index = record.videoIds.indexOf(videoId);
  if (index < 0)
    return {
      kind: "warn",
      message: "[PlaylistDetailModal] handlePlayFrom: videoId not found in playback videoIds",
      details: [videoId],
    };
  return { kind: "jump", index };
}

// ---- the video picker

export interface PickerSection {
  key: "recommended" | "all" | "youtube";
  videos: (CatalogVideo | YouTubeVideoItem)[];
}

/**
 * Catalog videos by popularity, split by the recommended period when one is
 * given, then the saved YouTube items; empty sections left out.
 */
export function pickerSections(
  catalog: readonly CatalogVideo[],
  youtube: readonly YouTubeVideoItem[],
  recommendedPeriod: string | null,
): PickerSection[] {
  const byPopularity = [...catalog].sort((a, b) => b.popularity - a.popularity);
  const suits = (v: CatalogVideo) =>
    recommendedPeriod !== null && (v.timeOfDay === recommendedPeriod || v.timeOfDay === "any");
  const sections: PickerSection[] = [
    { key: "recommended", videos: byPopularity.filter(suits) },
    { key: "all", videos: byPopularity.filter((v) => !suits(v)) },
    { key: "youtube", videos: [...youtube] },
  ];
  return sections.filter((s) => s.videos.length > 0);
}

/** Every video the picker offers is chosen (and there is at least one). */
export function allSelected(selectedCount: number, totalCount: number): boolean {
  return totalCount !== 0 && selectedCount === totalCount;
}

/** "Select all": every catalog id in list order, then every YouTube id; nothing when all are chosen. */
export function selectAllTarget(
  selectedCount: number,
  catalog: readonly CatalogVideo[],
  youtube: readonly YouTubeVideoItem[],
): string[] {
  if (selectedCount === catalog.length + youtube.length) return [];
  return [...catalog.map((v) => v.id), ...youtube.map((v) => v.id)];
}
