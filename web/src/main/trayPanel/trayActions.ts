// The panel's actions as the main window carries them out. Every payload is
// checked field by field before it may touch a record: the panel is another
// page, and a malformed action must change nothing.
import type {
  BaseConfig,
  Playlist,
  PlaylistPlayback,
  ScheduleConfig,
  ScheduleEntry,
} from "../../engine/records";
import { CIRCADIAN_ROTATION_MAX, PLAYLIST_ROTATION_MAX } from "../../engine/records";
import type { TrayCommand, TrayMenuAction } from "../../shared/trayPanelProtocol";

export const TAG = "[useMenuBar]";
export const INVALID_PLAYLIST_ID = "Invalid playlist ID";
export const SEEK_FAILED = "Failed to seek";
export const SCHEDULE_LABEL_MAX = 30;

const commands: readonly TrayCommand[] = [
  "toggle_playback",
  "toggle_mute",
  "playlist_prev",
  "playlist_next",
  "open_schedule",
  "open_base",
];

type Check = (value: unknown) => boolean;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
const isText: Check = (value) => typeof value === "string";
const isId: Check = (value) => typeof value === "string" && value !== "";
const isTextOrNull: Check = (value) => value === null || typeof value === "string";
const oneOf =
  (...values: unknown[]): Check =>
  (value) =>
    values.includes(value);
const isIntIn =
  (min: number, max: number): Check =>
  (value) =>
    Number.isInteger(value) && (value as number) >= min && (value as number) <= max;
const isClockTime: Check = (value) =>
  typeof value === "string" && /^([01]\d|2[0-3]):[0-5]\d$/.test(value);
const isWeekdays: Check = (value) =>
  Array.isArray(value) &&
  value.every((day) => isIntIn(0, 6)(day)) &&
  new Set(value).size === value.length;

const playMode = oneOf("sequential", "shuffle");

/** The fields a Base patch may set, each with its check. */
const baseFields: Record<keyof BaseConfig, Check> = {
  enabled: oneOf(true),
  mode: oneOf("circadian", "playlist", "single"),
  singleVideoId: isTextOrNull,
  playlistId: isTextOrNull,
  playlistPlayMode: playMode,
  playlistRotationMinutes: isIntIn(1, PLAYLIST_ROTATION_MAX),
  circadianRotationMinutes: isIntIn(1, CIRCADIAN_ROTATION_MAX),
};

/** The fields a schedule patch may set; the id is not among them. */
const scheduleFields: Record<Exclude<keyof ScheduleEntry, "id">, Check> = {
  time: isClockTime,
  durationMinutes: (value) => typeof value === "number" && Number.isFinite(value),
  videoMode: oneOf("single", "playlist", "circadian"),
  singleVideoId: isTextOrNull,
  playlistId: isTextOrNull,
  playlistPlayMode: playMode,
  playlistRotationMinutes: isIntIn(1, PLAYLIST_ROTATION_MAX),
  circadianRotationMinutes: isIntIn(1, CIRCADIAN_ROTATION_MAX),
  displayMode: oneOf("wallpaper", "overlay"),
  weekdays: isWeekdays,
  enabled: (value) => typeof value === "boolean",
  label: (value) => typeof value === "string" && [...value].length <= SCHEDULE_LABEL_MAX,
};

/** Why a patch is refused, or null when every field is known and sound. */
function patchFault(patch: unknown, fields: Record<string, Check>): string | null {
  if (!isObject(patch)) return "patch is not an object";
  for (const [key, value] of Object.entries(patch)) {
    const check = Object.hasOwn(fields, key) ? fields[key] : undefined;
    if (!check) return `unknown field ${key}`;
    if (!check(value)) return `bad value for ${key}`;
  }
  return null;
}

/** Fields of each record action besides its type, with their checks. */
const actionFields: Record<string, Record<string, Check>> = {
  set_volume: {
    value: (v) => typeof v === "number" && Number.isFinite(v) && v >= 0 && v <= 1,
  },
  seek_to: { time: (v) => typeof v === "number" && Number.isFinite(v) && v >= 0 },
  playlist_jump_to: { videoId: isId },
  // A missing or empty id is answered with its own toast, not refused here.
  open_playlist: { playlistId: (v) => v === undefined || v === null || isText(v) },
  base_patch: { patch: (v) => patchFault(v, baseFields) === null },
  schedule_patch: { entryId: isId, patch: (v) => patchFault(v, scheduleFields) === null },
  playlist_remove_video: { playlistId: isId, videoIndex: isIntIn(0, Number.MAX_SAFE_INTEGER) },
  schedule_toggle_weekday: { entryId: isId, day: isIntIn(0, 6) },
  quick_play_video: { videoId: isId },
};

const optionalFields = new Set(["open_playlist.playlistId"]);

export type ParsedAction = { ok: true; action: TrayMenuAction } | { ok: false; reason: string };

/** Reads a payload of "tray-menu-action": a known command, or a record whose fields all check. */
export function parseTrayMenuAction(payload: unknown): ParsedAction {
  if (typeof payload === "string") {
    return (commands as readonly string[]).includes(payload)
      ? { ok: true, action: payload as TrayCommand }
      : { ok: false, reason: `unknown action ${payload}` };
  }
  if (!isObject(payload) || typeof payload.type !== "string")
    return { ok: false, reason: "not an action" };
  const { type } = payload;
  const fields = Object.hasOwn(actionFields, type) ? actionFields[type] : undefined;
  if (!fields) return { ok: false, reason: `unknown action ${type}` };
  for (const key of Object.keys(payload)) {
    if (key !== "type" && !Object.hasOwn(fields, key))
      return { ok: false, reason: `unknown field ${key} of ${type}` };
  }
  for (const [key, check] of Object.entries(fields)) {
    if (!(key in payload) && optionalFields.has(`${type}.${key}`)) continue;
    if (!check(payload[key])) {
      const detail =
        key === "patch"
          ? patchFault(payload.patch, type === "base_patch" ? baseFields : scheduleFields)
          : null;
      return { ok: false, reason: `bad ${key} of ${type}${detail ? `: ${detail}` : ""}` };
    }
  }
  return { ok: true, action: payload as TrayMenuAction };
}

export interface TrayActionPorts {
  toggleWallpaper(): Promise<unknown> | void;
  toggleMute(): void;
  requestPlaylistStep(direction: 1 | -1): void;
  requestPlaylistJump(index: number): void;
  openRoute(path: string, state?: { openPlaylistId: string }): Promise<unknown> | void;
  setVolume(value: number): void;
  clearMute(): void;
  wallpaperActive(): boolean;
  overlayActive(): boolean;
  seek(surface: "wallpaper" | "overlay", time: number): Promise<unknown>;
  playback(): PlaylistPlayback | null;
  base(): BaseConfig;
  setBase(base: BaseConfig): void;
  schedule(): ScheduleConfig;
  setSchedule(config: ScheduleConfig): void;
  playlists(): Playlist[];
  setPlaylists(playlists: Playlist[]): void;
  /** Turns the engine's manual override on and drops the playlist playback. */
  takeOver(): void;
  /** Plays the video of that id; false when it is found nowhere. */
  quickPlay(videoId: string): boolean;
  showError(message: string, error?: unknown): void;
  refuse(reason: string, payload: unknown): void;
  now(): Date;
}

/** Carries out one payload of "tray-menu-action"; a refused one changes nothing. */
export async function runTrayMenuAction(payload: unknown, ports: TrayActionPorts): Promise<void> {
  const parsed = parseTrayMenuAction(payload);
  if (!parsed.ok) {
    ports.refuse(parsed.reason, payload);
    return;
  }
  const action = parsed.action;
  if (typeof action === "string") {
    switch (action) {
      case "toggle_playback":
        await ports.toggleWallpaper();
        return;
      case "toggle_mute":
        return ports.toggleMute();
      case "playlist_prev":
        return ports.requestPlaylistStep(-1);
      case "playlist_next":
        return ports.requestPlaylistStep(1);
      case "open_schedule":
        await ports.openRoute("/schedule");
        return;
      case "open_base":
        await ports.openRoute("/settings");
        return;
    }
  }
  switch (action.type) {
    case "set_volume":
      ports.clearMute();
      ports.setVolume(action.value);
      return;
    case "seek_to": {
      const surface = ports.wallpaperActive()
        ? "wallpaper"
        : ports.overlayActive()
          ? "overlay"
          : null;
      if (!surface) return;
      try {
        await ports.seek(surface, action.time);
      } catch (error) {
        ports.showError(SEEK_FAILED, error);
      }
      return;
    }
    case "playlist_jump_to": {
      const index = ports.playback()?.videoIds.indexOf(action.videoId) ?? -1;
      if (index >= 0) ports.requestPlaylistJump(index);
      return;
    }
    case "open_playlist":
      if (!action.playlistId) {
        ports.showError(INVALID_PLAYLIST_ID);
        return;
      }
      await ports.openRoute("/playlists", { openPlaylistId: action.playlistId });
      return;
    case "base_patch":
      ports.setBase({ ...ports.base(), ...action.patch });
      return;
    case "schedule_patch":
    case "schedule_toggle_weekday": {
      const config = ports.schedule();
      if (!config.entries.some((entry) => entry.id === action.entryId)) {
        ports.refuse(`no schedule entry ${action.entryId}`, payload);
        return;
      }
      ports.setSchedule({
        ...config,
        entries: config.entries.map((entry) => {
          if (entry.id !== action.entryId) return entry;
          if (action.type === "schedule_patch") return { ...entry, ...action.patch };
          const weekdays = entry.weekdays.includes(action.day)
            ? entry.weekdays.filter((day) => day !== action.day)
            : [...entry.weekdays, action.day].sort((a, b) => a - b);
          return { ...entry, weekdays };
        }),
      });
      return;
    }
    case "playlist_remove_video": {
      const playlists = ports.playlists();
      const playlist = playlists.find((p) => p.id === action.playlistId);
      if (!playlist || action.videoIndex >= playlist.videoIds.length) {
        ports.refuse(
          playlist
            ? `video index ${action.videoIndex} out of range`
            : `no playlist ${action.playlistId}`,
          payload,
        );
        return;
      }
      const updatedAt = ports.now().toISOString();
      ports.setPlaylists(
        playlists.map((p) =>
          p.id === action.playlistId
            ? { ...p, videoIds: p.videoIds.filter((_, i) => i !== action.videoIndex), updatedAt }
            : p,
        ),
      );
      return;
    }
    case "quick_play_video":
      ports.takeOver();
      ports.quickPlay(action.videoId);
      return;
  }
}
