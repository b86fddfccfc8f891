// The program's own commands: one typed table of names, argument shapes and
// results, one invoke over it, and the wrappers the pages call. Wrappers
// return the shell's promise as it is; callers handle failures.
import { invoke } from "./ipc/core";
import { programCommandNames, type ProgramCommands } from "./ipc/contract.gen";

export type { ProgramCommands };

export interface GeoLocation {
  latitude: number;
  longitude: number;
}

export interface NativePlayerStatus {
  current_time: number;
  duration: number;
  paused: boolean;
  has_item: boolean;
}

export interface SlotStatus {
  slot: number;
  has_item: boolean;
  source: string | null;
  current_time: number;
  duration: number;
  rate: number;
  ready: boolean;
}

export interface NativePlayerDebugState {
  window_label: string;
  active_slot: number;
  pending_slot: number | null;
  current_source: string | null;
  crossfading: boolean;
  transition_id: number;
  target_volume: number;
  muted: boolean;
  slots: SlotStatus[];
}

export interface FramingResult {
  reshaped: number;
  skipped: number;
}

export type PowerSource = "ac" | "battery" | "unknown";

type NoArgs = undefined;

/** Every program command: its arguments (camelCase keys) and its result. */
export type CommandName = keyof ProgramCommands;
export type CommandArgs<K extends CommandName> = ProgramCommands[K]["args"];
export type CommandResult<K extends CommandName> = ProgramCommands[K]["result"];

export const commandNames: readonly CommandName[] = programCommandNames;

/** Sends a program command with arguments of its declared shape. */
export function invokeCommand<K extends CommandName>(
  cmd: K,
  ...args: CommandArgs<K> extends NoArgs ? [] : [CommandArgs<K>]
): Promise<CommandResult<K>> {
  return invoke<CommandResult<K>>(cmd, { ...(args[0] as object | undefined) });
}

// The native side means "wallpaper" when no label is sent.
function label(windowLabel?: string): { windowLabel?: string } {
  return windowLabel ? { windowLabel } : {};
}

export const locationApi = {
  getLocation: () => invokeCommand("get_location"),
};

export const nativePlayer = {
  setup: (windowLabel?: string) => invokeCommand("native_player_setup", label(windowLabel)),
  teardown: (windowLabel?: string) => invokeCommand("native_player_teardown", label(windowLabel)),
  load: (path: string, windowLabel?: string) =>
    invokeCommand("native_player_load", { path, ...label(windowLabel) }),
  loadUrl: (url: string, windowLabel?: string) =>
    invokeCommand("native_player_load_url", { url, ...label(windowLabel) }),
  play: (windowLabel?: string) => invokeCommand("native_player_play", label(windowLabel)),
  pause: (windowLabel?: string) => invokeCommand("native_player_pause", label(windowLabel)),
  seek: (time: number, windowLabel?: string) =>
    invokeCommand("native_player_seek", { time, ...label(windowLabel) }),
  setVolume: (volume: number, windowLabel?: string) =>
    invokeCommand("native_player_set_volume", { volume, ...label(windowLabel) }),
  setMuted: (muted: boolean, windowLabel?: string) =>
    invokeCommand("native_player_set_muted", { muted, ...label(windowLabel) }),
  showLayers: (windowLabel?: string) =>
    invokeCommand("native_player_show_layers", label(windowLabel)),
  hideLayers: (windowLabel?: string) =>
    invokeCommand("native_player_hide_layers", label(windowLabel)),
  getStatus: (windowLabel?: string) =>
    invokeCommand("native_player_get_status", label(windowLabel)),
  getDebugState: (windowLabel?: string) =>
    invokeCommand("native_player_get_debug_state", label(windowLabel)),
};

export const powerApi = {
  getPowerSource: () => invokeCommand("get_power_source"),
};

export const videoCache = {
  getVideoCachePath: (videoId: string) => invokeCommand("get_video_cache_path", { videoId }),
  downloadVideo: (videoId: string, url: string) =>
    invokeCommand("download_video", { videoId, url }),
  deleteVideoCache: (videoId: string) => invokeCommand("delete_video_cache", { videoId }),
  cacheAudioFile: (videoId: string, url: string) =>
    invokeCommand("cache_audio_file", { videoId, url }),
};

export const windowApi = {
  makeWallpaperTransparent: () => invokeCommand("make_wallpaper_transparent"),
  raiseWallpaperLevel: () => invokeCommand("raise_wallpaper_level"),
  setWallpaperAlpha: (alpha: number) => invokeCommand("set_wallpaper_alpha", { alpha }),
  setWallpaperPageBlank: (blank: boolean) => invokeCommand("set_wallpaper_page_blank", { blank }),
  setJoinAllSpaces: (join: boolean, restoreFocusToLabel?: string | null) =>
    invokeCommand("set_join_all_spaces", {
      join,
      restoreFocusToLabel: restoreFocusToLabel ?? null,
    }),
  enterOverlayPresentation: () => invokeCommand("enter_overlay_presentation"),
  exitOverlayPresentation: () => invokeCommand("exit_overlay_presentation"),
  activateOverlayKeyWindow: () => invokeCommand("activate_overlay_key_window"),
  setOverlayAlpha: (alpha: number) => invokeCommand("set_overlay_alpha", { alpha }),
  setOverlayIgnoreCursorEvents: (ignore: boolean) =>
    invokeCommand("set_overlay_ignore_cursor_events", { ignore }),
  raiseBypassHintWindow: () => invokeCommand("raise_bypass_hint_window"),
  hideTrayPanel: () => invokeCommand("hide_tray_panel"),
};

export const youtubeApi = {
  getYoutubeProxyOrigin: () => invokeCommand("get_youtube_proxy_origin"),
};

export const nativeCommands = {
  locationApi,
  nativePlayer,
  powerApi,
  videoCache,
  windowApi,
  youtubeApi,
};
