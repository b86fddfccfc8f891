// What the main window and the menu-bar panel exchange: the panel draws the
// main window's snapshot and answers with actions on "tray-menu-action".
import type { ScheduleEntry } from "../engine/records";
import { defaultShortcutMap, type ShortcutMap } from "../main/shortcuts/table";

export interface TrayPlaylistItem {
  id: string;
  title: string;
  thumbnailUrl: string | null;
}

export interface TrayScheduleLine {
  time: string;
  label: string;
}

export interface TrayPlaylistSummary {
  id: string;
  name: string;
  videoIds: string[];
}

export interface TrayVideoOption {
  id: string;
  title: string;
  subtitle: string | null;
  thumbnailUrl: string | null;
}

export interface TrayPanelState {
  style: string;
  wallpaperActive: boolean;
  isPlaying: boolean;
  isMuted: boolean;
  volumeEnabled: boolean;
  title: string | null;
  subtitle: string | null;
  thumbnailUrl: string | null;
  isYouTube: boolean;
  playbackCurrentTime: number;
  playbackDuration: number;
  playbackIsLive: boolean;
  volume: number;
  playlistId: string | null;
  playlistName: string | null;
  playlistHasPrev: boolean;
  playlistHasNext: boolean;
  playlistPosition: string | null;
  playlistPrevTitle: string | null;
  playlistNextTitle: string | null;
  playlistItems: TrayPlaylistItem[] | null;
  playlistCurrentIndex: number | null;
  nextScheduleLabel: string | null;
  schedules: TrayScheduleLine[] | null;
  scheduleTotalCount: number;
  baseSummary: string | null;
  baseMode: string | null;
  baseFixedVideoId: string | null;
  basePlaylistId: string | null;
  basePlaylistName: string | null;
  basePlayMode: string | null;
  baseRotationMinutes: number | null;
  baseRotationLabel: string | null;
  playlists: TrayPlaylistSummary[];
  videoOptions: TrayVideoOption[];
  scheduleEntries: ScheduleEntry[];
  shortcuts: ShortcutMap;
}

export type TrayCommand =
  | "toggle_playback"
  | "toggle_mute"
  | "playlist_prev"
  | "playlist_next"
  | "open_schedule"
  | "open_base";

export type TrayMenuAction =
  | TrayCommand
  | { type: "set_volume"; value: number }
  | { type: "seek_to"; time: number }
  | { type: "playlist_jump_to"; videoId: string }
  | { type: "open_playlist"; playlistId?: string }
  | { type: "base_patch"; patch: Record<string, unknown> }
  | { type: "schedule_patch"; entryId: string; patch: Record<string, unknown> }
  | { type: "playlist_remove_video"; playlistId: string; videoIndex: number }
  | { type: "schedule_toggle_weekday"; entryId: string; day: number }
  | { type: "quick_play_video"; videoId: string };

/** What the panel draws before the main window's first snapshot. */
export function initialTrayPanelState(): TrayPanelState {
  return {
    style: "dashboard",
    wallpaperActive: false,
    isPlaying: false,
    isMuted: false,
    volumeEnabled: false,
    title: null,
    subtitle: null,
    thumbnailUrl: null,
    isYouTube: false,
    playbackCurrentTime: 0,
    playbackDuration: 0,
    playbackIsLive: false,
    volume: 0.7,
    playlistId: null,
    playlistName: null,
    playlistHasPrev: false,
    playlistHasNext: false,
    playlistPosition: null,
    playlistPrevTitle: null,
    playlistNextTitle: null,
    playlistItems: null,
    playlistCurrentIndex: null,
    nextScheduleLabel: null,
    schedules: null,
    scheduleTotalCount: 0,
    baseSummary: null,
    baseMode: null,
    baseFixedVideoId: null,
    basePlaylistId: null,
    basePlaylistName: null,
    basePlayMode: null,
    baseRotationMinutes: null,
    baseRotationLabel: null,
    playlists: [],
    videoOptions: [],
    scheduleEntries: [],
    shortcuts: defaultShortcutMap(),
  };
}
