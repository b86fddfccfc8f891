// What the Base wants on the wallpaper: its video and its rotation record,
// derived from its configuration, the catalog, the time of day and the Base clock.
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import type { BaseConfig, Playlist, PlaylistPlayback } from "./records";
import {
  advanceToSlot,
  reconcilePlaylistPlayback,
  resolvePlaylistItems,
  resolveVideoById,
  rotationSlotAt,
  videoAtPlayback,
  type PlayableVideo,
  type PlaybackMarkers,
} from "./rotation";
import { circadianCandidates, currentPeriod, type GeoPoint } from "./timeOfDay";

export interface BaseResolution {
  desired: PlayableVideo | null;
  playlist: PlaylistPlayback | null;
}

export interface BaseInputs {
  base: BaseConfig;
  playlists: readonly Playlist[];
  catalog: readonly CatalogVideo[];
  youtube: readonly YouTubeVideoItem[];
  location: GeoPoint;
  /** Real time: picks the period of the day. */
  now: Date;
  /** The Base clock: counts the rotation slots. */
  clock: number;
  /** The stored record, continued when asked and when it is the Base's. */
  stored: PlaylistPlayback | null;
  markers: PlaybackMarkers;
}

export function baseTargetKey(base: BaseConfig): string {
  if (base.mode === "single") return `single:${base.singleVideoId ?? ""}`;
  if (base.mode === "playlist") return `playlist:${base.playlistId ?? ""}`;
  return "circadian";
}

const none: BaseResolution = { desired: null, playlist: null };

export function resolveBase(
  inputs: BaseInputs,
  catchUp: boolean,
  continueStored: boolean,
): BaseResolution {
  const { base, catalog, youtube } = inputs;
  const existing = continueStored && inputs.stored?.source === "base" ? inputs.stored : null;

  const rotate = (
    ids: string[],
    playMode: BaseConfig["playlistPlayMode"],
    minutes: number,
    onlyCatalog: boolean,
  ) => {
    const slot = rotationSlotAt(minutes, inputs.clock);
    const target = {
      source: "base" as const,
      entryId: null,
      playMode,
      videoIds: ids,
      rotationSlot: slot,
    };
    const record = advanceToSlot(
      reconcilePlaylistPlayback(existing, target, inputs.markers),
      slot,
      catchUp,
    );
    return {
      desired: videoAtPlayback(record, catalog, onlyCatalog ? [] : youtube),
      playlist: record,
    };
  };

  if (base.mode === "single") {
    return {
      desired: base.singleVideoId ? resolveVideoById(base.singleVideoId, catalog, youtube) : null,
      playlist: null,
    };
  }
  if (base.mode === "playlist") {
    const playlist = inputs.playlists.find((p) => p.id === base.playlistId);
    if (!playlist) return none;
    const items = resolvePlaylistItems(playlist.videoIds, catalog, youtube);
    if (items.length === 0) return none;
    return rotate(
      items.map((v) => v.id),
      base.playlistPlayMode,
      base.playlistRotationMinutes,
      false,
    );
  }
  const candidates = circadianCandidates(catalog, currentPeriod(inputs.location, inputs.now));
  if (candidates.length === 0) return none;
  return rotate(
    candidates.map((v) => v.id),
    "shuffle",
    base.circadianRotationMinutes,
    true,
  );
}
