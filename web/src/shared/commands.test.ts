import { describe, expect, it } from "vitest";
import { commandNames, invokeCommand, nativeCommands } from "./commands";
import { fail, installFakeBridge } from "./ipc/fakeBridge";

const { locationApi, nativePlayer, powerApi, videoCache, windowApi, youtubeApi } = nativeCommands;

// call, command sent, arguments sent
const wrappers: Array<[string, () => Promise<unknown>, string, Record<string, unknown>]> = [
  ["getLocation", () => locationApi.getLocation(), "get_location", {}],
  ["setup", () => nativePlayer.setup(), "native_player_setup", {}],
  [
    "teardown overlay",
    () => nativePlayer.teardown("overlay"),
    "native_player_teardown",
    { windowLabel: "overlay" },
  ],
  ["load", () => nativePlayer.load("/v/a.mp4"), "native_player_load", { path: "/v/a.mp4" }],
  [
    "load overlay",
    () => nativePlayer.load("/v/a.mp4", "overlay"),
    "native_player_load",
    { path: "/v/a.mp4", windowLabel: "overlay" },
  ],
  [
    "loadUrl",
    () => nativePlayer.loadUrl("https://m/x.mp4", "overlay"),
    "native_player_load_url",
    { url: "https://m/x.mp4", windowLabel: "overlay" },
  ],
  ["play with an empty label", () => nativePlayer.play(""), "native_player_play", {}],
  [
    "pause",
    () => nativePlayer.pause("wallpaper"),
    "native_player_pause",
    { windowLabel: "wallpaper" },
  ],
  ["seek", () => nativePlayer.seek(5), "native_player_seek", { time: 5 }],
  [
    "setVolume",
    () => nativePlayer.setVolume(0.25, "overlay"),
    "native_player_set_volume",
    { volume: 0.25, windowLabel: "overlay" },
  ],
  ["setMuted", () => nativePlayer.setMuted(false), "native_player_set_muted", { muted: false }],
  ["showLayers", () => nativePlayer.showLayers(), "native_player_show_layers", {}],
  ["hideLayers", () => nativePlayer.hideLayers(), "native_player_hide_layers", {}],
  [
    "getStatus",
    () => nativePlayer.getStatus("overlay"),
    "native_player_get_status",
    { windowLabel: "overlay" },
  ],
  ["getDebugState", () => nativePlayer.getDebugState(), "native_player_get_debug_state", {}],
  ["getPowerSource", () => powerApi.getPowerSource(), "get_power_source", {}],
  [
    "getVideoCachePath",
    () => videoCache.getVideoCachePath("abc__macos__hevc"),
    "get_video_cache_path",
    { videoId: "abc__macos__hevc" },
  ],
  [
    "downloadVideo",
    () => videoCache.downloadVideo("abc", "https://m/abc.mp4"),
    "download_video",
    { videoId: "abc", url: "https://m/abc.mp4" },
  ],
  [
    "deleteVideoCache",
    () => videoCache.deleteVideoCache("abc"),
    "delete_video_cache",
    { videoId: "abc" },
  ],
  [
    "cacheAudioFile",
    () => videoCache.cacheAudioFile("rain", "https://m/rain.m4a"),
    "cache_audio_file",
    { videoId: "rain", url: "https://m/rain.m4a" },
  ],
  [
    "makeWallpaperTransparent",
    () => windowApi.makeWallpaperTransparent(),
    "make_wallpaper_transparent",
    {},
  ],
  ["raiseWallpaperLevel", () => windowApi.raiseWallpaperLevel(), "raise_wallpaper_level", {}],
  ["setWallpaperAlpha", () => windowApi.setWallpaperAlpha(0), "set_wallpaper_alpha", { alpha: 0 }],
  [
    "setWallpaperPageBlank",
    () => windowApi.setWallpaperPageBlank(true),
    "set_wallpaper_page_blank",
    { blank: true },
  ],
  [
    "setJoinAllSpaces without focus label",
    () => windowApi.setJoinAllSpaces(true),
    "set_join_all_spaces",
    { join: true, restoreFocusToLabel: null },
  ],
  [
    "setJoinAllSpaces with focus label",
    () => windowApi.setJoinAllSpaces(false, "main"),
    "set_join_all_spaces",
    { join: false, restoreFocusToLabel: "main" },
  ],
  [
    "enterOverlayPresentation",
    () => windowApi.enterOverlayPresentation(),
    "enter_overlay_presentation",
    {},
  ],
  [
    "exitOverlayPresentation",
    () => windowApi.exitOverlayPresentation(),
    "exit_overlay_presentation",
    {},
  ],
  [
    "activateOverlayKeyWindow",
    () => windowApi.activateOverlayKeyWindow(),
    "activate_overlay_key_window",
    {},
  ],
  ["setOverlayAlpha", () => windowApi.setOverlayAlpha(0.5), "set_overlay_alpha", { alpha: 0.5 }],
  [
    "setOverlayIgnoreCursorEvents",
    () => windowApi.setOverlayIgnoreCursorEvents(true),
    "set_overlay_ignore_cursor_events",
    { ignore: true },
  ],
  [
    "raiseBypassHintWindow",
    () => windowApi.raiseBypassHintWindow(),
    "raise_bypass_hint_window",
    {},
  ],
  ["hideTrayPanel", () => windowApi.hideTrayPanel(), "hide_tray_panel", {}],
  [
    "getYoutubeProxyOrigin",
    () => youtubeApi.getYoutubeProxyOrigin(),
    "get_youtube_proxy_origin",
    {},
  ],
];

describe("command wrappers", () => {
  it.each(wrappers)(
    "%s sends its command with the table's keys",
    async (_name, call, cmd, args) => {
      const ipc = installFakeBridge().answer(cmd, null);
      await call();
      expect(ipc.calls).toEqual([{ cmd, args }]);
    },
  );

  it("cover every command but the four that pages send directly or never", () => {
    const wrapped = new Set(wrappers.map(([, , cmd]) => cmd));
    const unwrapped = commandNames.filter((c) => !wrapped.has(c));
    expect(unwrapped.sort()).toEqual([
      "check_accessibility_permission",
      "frame_active_space_windows",
      "get_video_file_size",
      "request_accessibility_permission",
    ]);
  });

  it("hand back the shell's answer and its error text unchanged", async () => {
    const ipc = installFakeBridge().answer("native_player_get_status", {
      current_time: 1.5,
      duration: 30,
      paused: false,
      has_item: true,
    });
    await expect(nativePlayer.getStatus()).resolves.toEqual({
      current_time: 1.5,
      duration: 30,
      paused: false,
      has_item: true,
    });
    ipc.answer("download_video", fail("Download already in progress: abc"));
    await expect(videoCache.downloadVideo("abc", "u")).rejects.toBe(
      "Download already in progress: abc",
    );
  });

  it("send the unwrapped commands through the same typed call", async () => {
    const ipc = installFakeBridge().answer("frame_active_space_windows", {
      reshaped: 2,
      skipped: 1,
    });
    await expect(
      invokeCommand("frame_active_space_windows", { paddingHPct: 4, paddingVPct: 6 }),
    ).resolves.toEqual({ reshaped: 2, skipped: 1 });
    expect(ipc.argsOf("frame_active_space_windows")).toEqual([{ paddingHPct: 4, paddingVPct: 6 }]);
  });
});
