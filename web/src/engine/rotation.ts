// The position inside a playing playlist or circadian rotation: pure record
// operations, rotation slots counted on a clock, and the Base clock that
// stands still while the wallpaper is off.
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import type {
  AmbientPauseOffset,
  BaseConfig,
  PlayMode,
  PlaylistPlayback,
  ScheduleConfig,
} from "./records";

export type PlayableVideo = CatalogVideo | YouTubeVideoItem;

/** Never negative: -1 mod 4 is 3. */
export function mod(n: number, m: number): number {
  return ((n % m) + m) % m;
}

export function isYouTubeId(id: string): boolean {
  return id.startsWith("yt:");
}

export function isYouTubeItem(video: PlayableVideo): video is YouTubeVideoItem {
  return isYouTubeId(video.id) && "videoId" in video;
}

export function resolveVideoById(
  id: string,
  catalog: readonly CatalogVideo[],
  youtube: readonly YouTubeVideoItem[],
): PlayableVideo | null {
  if (isYouTubeId(id)) return youtube.find((item) => item.id === id) ?? null;
  return catalog.find((video) => video.id === id) ?? null;
}

export function resolvePlaylistItems(
  ids: readonly string[],
  catalog: readonly CatalogVideo[],
  youtube: readonly YouTubeVideoItem[],
): PlayableVideo[] {
  const out: PlayableVideo[] = [];
  for (const id of ids) {
    const video = resolveVideoById(id, catalog, youtube);
    if (video) out.push(video);
  }
  return out;
}

/** Fisher–Yates over a copy; `random` draws from [0, 1). */
export function shuffled<T>(items: readonly T[], random: () => number): T[] {
  const copy = [...items];
  for (let i = copy.length - 1; i >= 1; i--) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j], copy[i]];
  }
  return copy;
}

function withSlot(record: PlaylistPlayback, rotationSlot: number | undefined): PlaylistPlayback {
  return rotationSlot === undefined ? record : { ...record, rotationSlot };
}

export function createPlaylistPlayback(
  source: PlaylistPlayback["source"],
  entryId: string | null,
  playMode: PlayMode,
  videoIds: readonly string[],
  rotationSlot?: number,
  random: () => number = Math.random,
): PlaylistPlayback {
  const record: PlaylistPlayback = {
    source,
    entryId,
    playMode,
    videoIds: playMode === "shuffle" ? shuffled(videoIds, random) : [...videoIds],
    currentIndex: 0,
  };
  return withSlot(record, rotationSlot);
}

export function stepPlaylistPlayback(
  record: PlaylistPlayback,
  steps: number,
  rotationSlot?: number,
): PlaylistPlayback {
  const whole = Math.trunc(steps);
  const length = record.videoIds.length;
  if (whole === 0 || length === 0 || length < 2) return withSlot({ ...record }, rotationSlot);
  return withSlot(
    { ...record, currentIndex: mod(record.currentIndex + whole, length) },
    rotationSlot,
  );
}

export function jumpPlaylistPlayback(
  record: PlaylistPlayback,
  index: number,
  rotationSlot?: number,
): PlaylistPlayback {
  const last = record.videoIds.length - 1;
  const currentIndex = last < 0 ? 0 : Math.min(last, Math.max(0, Math.trunc(index)));
  return withSlot({ ...record, currentIndex }, rotationSlot);
}

export function currentPlaybackIndex(
  record: PlaylistPlayback | null,
  currentVideoId?: string | null,
): number | null {
  if (!record || record.videoIds.length === 0) return null;
  if (currentVideoId != null) {
    const at = record.videoIds.indexOf(currentVideoId);
    if (at >= 0) return at;
  }
  return mod(record.currentIndex, record.videoIds.length);
}

export function canStepPlaylist(record: PlaylistPlayback | null): boolean {
  return record !== null && record.videoIds.length > 1;
}

export function neighbourIndex(
  record: PlaylistPlayback | null,
  delta: number,
  currentVideoId: string | null,
): number | null {
  if (!record || !canStepPlaylist(record)) return null;
  return mod((currentPlaybackIndex(record, currentVideoId) ?? 0) + delta, record.videoIds.length);
}

export function videoAtPlayback(
  record: PlaylistPlayback,
  catalog: readonly CatalogVideo[],
  youtube: readonly YouTubeVideoItem[],
): PlayableVideo | null {
  if (record.videoIds.length === 0) return null;
  return resolveVideoById(
    record.videoIds[mod(record.currentIndex, record.videoIds.length)],
    catalog,
    youtube,
  );
}

export function playbackCurrentItemId(record: PlaylistPlayback | null): string | null {
  if (!record) return null;
  return record.videoIds[record.currentIndex] ?? null;
}

export function playlistOfPlayback(
  record: PlaylistPlayback | null,
  base: BaseConfig,
  schedule: ScheduleConfig,
): string | null {
  if (!record) return null;
  if (record.source === "base") return base.mode === "playlist" ? base.playlistId : null;
  return schedule.entries.find((entry) => entry.id === record.entryId)?.playlistId ?? null;
}

/** Intervals of the rotation since the epoch: edges fall on whole multiples in UTC. */
export function rotationSlotAt(rotationMinutes: number, clock: Date | number): number {
  const ms = typeof clock === "number" ? clock : clock.getTime();
  return Math.floor(ms / (Math.max(1, rotationMinutes) * 60_000));
}

/** Steps the record up to `slot`; a clock gone backwards or no catch-up only re-stamps. */
export function advanceToSlot(
  record: PlaylistPlayback,
  slot: number,
  catchUp: boolean,
): PlaylistPlayback {
  const have = record.rotationSlot ?? slot;
  if (catchUp && slot > have) return stepPlaylistPlayback(record, slot - have, slot);
  if (record.rotationSlot !== slot) return { ...record, rotationSlot: slot };
  return record;
}

export interface PlaybackTarget {
  source: PlaylistPlayback["source"];
  entryId: string | null;
  playMode: PlayMode;
  videoIds: readonly string[];
  rotationSlot?: number;
}

/** What the engine knows about what plays now. */
export interface PlaybackMarkers {
  currentPlaybackVideoId: string | null;
  /** Set while the video playing is one the engine itself just put up. */
  enginePlaybackTargetOrigin: boolean;
  random?: () => number;
}

function sameMembers(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  const counts = new Map<string, number>();
  for (const id of a) counts.set(id, (counts.get(id) ?? 0) + 1);
  for (const id of b) {
    const left = counts.get(id);
    if (!left) return false;
    counts.set(id, left - 1);
  }
  return true;
}

const sameOrder = (a: readonly string[], b: readonly string[]) =>
  a.length === b.length && a.every((id, i) => id === b[i]);

/**
 * Whether the rotation that plays can go on for a target derived again: the
 * same list keeps order and position (moved onto the playing video), another
 * list starts anew, keeping the playing video when it is still in it.
 */
export function reconcilePlaylistPlayback(
  existing: PlaylistPlayback | null,
  target: PlaybackTarget,
  markers: PlaybackMarkers,
): PlaylistPlayback {
  const { source, entryId, playMode, videoIds, rotationSlot } = target;
  const fresh = () =>
    createPlaylistPlayback(source, entryId, playMode, videoIds, rotationSlot, markers.random);
  if (
    !existing ||
    existing.source !== source ||
    existing.entryId !== entryId ||
    existing.playMode !== playMode
  ) {
    return fresh();
  }
  const playing = markers.currentPlaybackVideoId;
  const anchor =
    !markers.enginePlaybackTargetOrigin && playing !== null && existing.videoIds.includes(playing)
      ? playing
      : (existing.videoIds[existing.currentIndex] ?? null);
  const same =
    playMode === "shuffle"
      ? sameMembers(existing.videoIds, videoIds)
      : sameOrder(existing.videoIds, videoIds);
  if (same) {
    const at = anchor === null ? -1 : existing.videoIds.indexOf(anchor);
    return at >= 0 && at !== existing.currentIndex
      ? { ...existing, currentIndex: at }
      : { ...existing };
  }
  const made = fresh();
  if (anchor === null || !made.videoIds.includes(anchor)) return made;
  if (playMode === "shuffle") {
    return {
      ...made,
      videoIds: [anchor, ...made.videoIds.filter((id) => id !== anchor)],
      currentIndex: 0,
    };
  }
  return { ...made, currentIndex: made.videoIds.indexOf(anchor) };
}

/** The clock of the Base's slots: real time minus every pause, standing still in an open one. */
export function baseClock(offset: AmbientPauseOffset | null, now: number): number {
  if (!offset) return now;
  const open = offset.pauseStartedAtMs === null ? 0 : now - offset.pauseStartedAtMs;
  return now - offset.accumulatedPausedMs - open;
}

/** The pause record after the wallpaper is seen on or off at `now`; null when nothing changes. */
export function nextPauseOffset(
  offset: AmbientPauseOffset | null,
  wallpaperActive: boolean,
  now: number,
): AmbientPauseOffset | null {
  const open = offset !== null && offset.pauseStartedAtMs !== null;
  if (wallpaperActive && open) {
    return {
      accumulatedPausedMs:
        offset.accumulatedPausedMs + Math.max(0, now - (offset.pauseStartedAtMs as number)),
      pauseStartedAtMs: null,
    };
  }
  if (!wallpaperActive && !open) {
    return { accumulatedPausedMs: offset?.accumulatedPausedMs ?? 0, pauseStartedAtMs: now };
  }
  return null;
}
