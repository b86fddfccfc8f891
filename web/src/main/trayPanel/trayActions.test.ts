import { describe, expect, it, vi } from "vitest";
import {
  createPlaylist,
  createScheduleEntry,
  defaultBaseConfig,
  type BaseConfig,
  type Playlist,
  type PlaylistPlayback,
  type ScheduleConfig,
} from "../../engine/records";
import {
  INVALID_PLAYLIST_ID,
  SEEK_FAILED,
  runTrayMenuAction,
  type TrayActionPorts,
} from "./trayActions";

const NOW = new Date("2026-03-04T05:06:07.000Z");

/** The main window's records and operations, in memory, with every call noted. */
function world(options: { wallpaperActive?: boolean; overlayActive?: boolean } = {}) {
  const calls: string[] = [];
  const records = {
    base: { ...defaultBaseConfig } as BaseConfig,
    schedule: {
      entries: [
        createScheduleEntry({ id: "e1", time: "07:00", weekdays: [1, 5] }),
        createScheduleEntry({ id: "e2", time: "21:00" }),
      ],
    } as ScheduleConfig,
    playlists: [
      createPlaylist({ id: "p1", name: "Calm", videoIds: ["a", "b", "a"] }),
      createPlaylist({ id: "p2", name: "Other", videoIds: ["c"] }),
    ] as Playlist[],
    playback: {
      source: "base",
      entryId: null,
      playMode: "sequential",
      videoIds: ["a", "b", "c"],
      currentIndex: 0,
    } as PlaylistPlayback | null,
    volume: 0.5,
    muted: true,
    manualOverride: false,
  };
  const seek = vi.fn(async (_surface: string, _time: number) => {});
  const refused = vi.fn();
  const errors = vi.fn();
  const ports: TrayActionPorts = {
    toggleWallpaper: () => void calls.push("toggleWallpaper"),
    toggleMute: () => void (records.muted = !records.muted),
    requestPlaylistStep: (d) => void calls.push(`step ${d}`),
    requestPlaylistJump: (i) => void calls.push(`jump ${i}`),
    openRoute: (path, state) => void calls.push(`open ${path} ${JSON.stringify(state ?? null)}`),
    setVolume: (v) => void (records.volume = v),
    clearMute: () => void (records.muted = false),
    wallpaperActive: () => options.wallpaperActive ?? false,
    overlayActive: () => options.overlayActive ?? false,
    seek,
    playback: () => records.playback,
    base: () => records.base,
    setBase: (b) => void (records.base = b),
    schedule: () => records.schedule,
    setSchedule: (c) => void (records.schedule = c),
    playlists: () => records.playlists,
    setPlaylists: (p) => void (records.playlists = p),
    takeOver: () => {
      records.manualOverride = true;
      records.playback = null;
    },
    quickPlay: (id) => {
      calls.push(`play ${id}`);
      return id !== "nowhere";
    },
    showError: errors,
    refuse: refused,
    now: () => NOW,
  };
  const snapshot = () => JSON.stringify({ ...records, calls });
  return { ports, records, calls, seek, refused, errors, snapshot };
}

const entry = (w: ReturnType<typeof world>, id: string) =>
  w.records.schedule.entries.find((e) => e.id === id)!;

describe("tray actions carried out", () => {
  it.each([
    [
      "toggle_playback",
      (w: ReturnType<typeof world>) => expect(w.calls).toEqual(["toggleWallpaper"]),
    ],
    ["toggle_mute", (w: ReturnType<typeof world>) => expect(w.records.muted).toBe(false)],
    ["playlist_prev", (w: ReturnType<typeof world>) => expect(w.calls).toEqual(["step -1"])],
    ["playlist_next", (w: ReturnType<typeof world>) => expect(w.calls).toEqual(["step 1"])],
    [
      "open_schedule",
      (w: ReturnType<typeof world>) => expect(w.calls).toEqual(["open /schedule null"]),
    ],
    [
      "open_base",
      (w: ReturnType<typeof world>) => expect(w.calls).toEqual(["open /settings null"]),
    ],
  ])("the command %s", async (action, check) => {
    const w = world();
    await runTrayMenuAction(action, w.ports);
    check(w);
    expect(w.refused).not.toHaveBeenCalled();
  });

  it.each<[string, unknown, (w: ReturnType<typeof world>) => void]>([
    [
      "set_volume clears the mute flag",
      { type: "set_volume", value: 0.25 },
      (w) => expect([w.records.volume, w.records.muted]).toEqual([0.25, false]),
    ],
    [
      "playlist_jump_to takes the first index of the video",
      { type: "playlist_jump_to", videoId: "b" },
      (w) => expect(w.calls).toEqual(["jump 1"]),
    ],
    [
      "open_playlist carries the id as router state",
      { type: "open_playlist", playlistId: "p1" },
      (w) => expect(w.calls).toEqual(['open /playlists {"openPlaylistId":"p1"}']),
    ],
    [
      "base_patch overlays the fields",
      { type: "base_patch", patch: { mode: "playlist", playlistId: "p1", enabled: true } },
      (w) =>
        expect(w.records.base).toEqual({
          ...defaultBaseConfig,
          mode: "playlist",
          playlistId: "p1",
        }),
    ],
    [
      "schedule_patch changes only its entry",
      { type: "schedule_patch", entryId: "e1", patch: { label: "Tea", time: "07:30" } },
      (w) => {
        expect([entry(w, "e1").label, entry(w, "e1").time]).toEqual(["Tea", "07:30"]);
        expect(entry(w, "e2")).toEqual(world().records.schedule.entries[1]);
      },
    ],
    [
      "playlist_remove_video drops one position and stamps the playlist",
      { type: "playlist_remove_video", playlistId: "p1", videoIndex: 2 },
      (w) => {
        expect(w.records.playlists[0].videoIds).toEqual(["a", "b"]);
        expect(w.records.playlists[0].updatedAt).toBe(NOW.toISOString());
        expect(w.records.playlists[1].videoIds).toEqual(["c"]);
      },
    ],
    [
      "schedule_toggle_weekday adds a day in order",
      { type: "schedule_toggle_weekday", entryId: "e1", day: 3 },
      (w) => expect(entry(w, "e1").weekdays).toEqual([1, 3, 5]),
    ],
    [
      "schedule_toggle_weekday removes a present day",
      { type: "schedule_toggle_weekday", entryId: "e1", day: 5 },
      (w) => expect(entry(w, "e1").weekdays).toEqual([1]),
    ],
    [
      "quick_play_video takes over from the engine",
      { type: "quick_play_video", videoId: "yt:abcdefghijk" },
      (w) => {
        expect([w.records.manualOverride, w.records.playback]).toEqual([true, null]);
        expect(w.calls).toEqual(["play yt:abcdefghijk"]);
      },
    ],
    [
      "quick_play_video of an id found nowhere still takes over",
      { type: "quick_play_video", videoId: "nowhere" },
      (w) => expect([w.records.manualOverride, w.records.playback]).toEqual([true, null]),
    ],
  ])("%s", async (_name, action, check) => {
    const w = world();
    await runTrayMenuAction(action, w.ports);
    check(w);
    expect(w.refused).not.toHaveBeenCalled();
  });

  it.each<[string, { wallpaperActive?: boolean; overlayActive?: boolean }, string | null]>([
    ["the wallpaper first", { wallpaperActive: true, overlayActive: true }, "wallpaper"],
    ["else the overlay", { overlayActive: true }, "overlay"],
    ["else nowhere", {}, null],
  ])("seek_to goes to %s", async (_name, active, surface) => {
    const w = world(active);
    await runTrayMenuAction({ type: "seek_to", time: 12.5 }, w.ports);
    expect(w.seek.mock.calls).toEqual(surface ? [[surface, 12.5]] : []);
  });

  it("a failed seek shows its toast", async () => {
    const w = world({ wallpaperActive: true });
    w.seek.mockRejectedValueOnce("gone");
    await runTrayMenuAction({ type: "seek_to", time: 1 }, w.ports);
    expect(w.errors).toHaveBeenCalledWith(SEEK_FAILED, "gone");
  });

  it.each([{}, { playlistId: "" }])("open_playlist without an id toasts %j", async (fields) => {
    const w = world();
    await runTrayMenuAction({ type: "open_playlist", ...fields }, w.ports);
    expect(w.errors).toHaveBeenCalledWith(INVALID_PLAYLIST_ID);
    expect(w.calls).toEqual([]);
  });

  it.each([
    ["without a playback", null],
    ["with a video not in it", "zz"],
  ])("playlist_jump_to %s does nothing", async (_name, videoId) => {
    const w = world();
    if (videoId === null) w.records.playback = null;
    await runTrayMenuAction({ type: "playlist_jump_to", videoId: videoId ?? "a" }, w.ports);
    expect(w.calls).toEqual([]);
  });
});

describe("tray actions refused", () => {
  it.each<[string, unknown]>([
    ["an unknown command", "format_disk"],
    ["a number", 42],
    ["null", null],
    ["a record without a type", { value: 1 }],
    ["an unknown type", { type: "format_disk" }],
    ["a command name as a type", { type: "toggle_playback", extra: 1 }],
    ["set_volume above 1", { type: "set_volume", value: 1.5 }],
    ["set_volume below 0", { type: "set_volume", value: -0.1 }],
    ["set_volume not a number", { type: "set_volume", value: "0.5" }],
    ["set_volume with an extra field", { type: "set_volume", value: 0.5, muted: false }],
    ["seek_to without a time", { type: "seek_to" }],
    ["seek_to at a negative time", { type: "seek_to", time: -3 }],
    ["playlist_jump_to without an id", { type: "playlist_jump_to", videoId: "" }],
    ["open_playlist with a number id", { type: "open_playlist", playlistId: 7 }],
    ["base_patch of no object", { type: "base_patch", patch: "playlist" }],
    ["base_patch of an unknown field", { type: "base_patch", patch: { colour: "red" } }],
    ["base_patch of a bad mode", { type: "base_patch", patch: { mode: "random" } }],
    ["base_patch turning the Base off", { type: "base_patch", patch: { enabled: false } }],
    [
      "base_patch of a rotation beyond a year",
      { type: "base_patch", patch: { playlistRotationMinutes: 525601 } },
    ],
    [
      "base_patch of a fractional rotation",
      { type: "base_patch", patch: { playlistRotationMinutes: 2.5 } },
    ],
    [
      "base_patch through the prototype",
      { type: "base_patch", patch: JSON.parse('{"__proto__":{"x":1}}') },
    ],
    [
      "schedule_patch overwriting the id",
      { type: "schedule_patch", entryId: "e1", patch: { id: "e2" } },
    ],
    [
      "schedule_patch of an unknown entry",
      { type: "schedule_patch", entryId: "nope", patch: { label: "x" } },
    ],
    ["schedule_patch without an entry id", { type: "schedule_patch", patch: { label: "x" } }],
    [
      "schedule_patch of a bad time",
      { type: "schedule_patch", entryId: "e1", patch: { time: "25:00" } },
    ],
    [
      "schedule_patch of bad weekdays",
      { type: "schedule_patch", entryId: "e1", patch: { weekdays: [0, 7] } },
    ],
    [
      "schedule_patch of repeated weekdays",
      { type: "schedule_patch", entryId: "e1", patch: { weekdays: [1, 1] } },
    ],
    [
      "schedule_patch of a long label",
      { type: "schedule_patch", entryId: "e1", patch: { label: "x".repeat(31) } },
    ],
    [
      "schedule_patch of a text switch",
      { type: "schedule_patch", entryId: "e1", patch: { enabled: "yes" } },
    ],
    [
      "playlist_remove_video past the end",
      { type: "playlist_remove_video", playlistId: "p1", videoIndex: 3 },
    ],
    [
      "playlist_remove_video below 0",
      { type: "playlist_remove_video", playlistId: "p1", videoIndex: -1 },
    ],
    [
      "playlist_remove_video of a fraction",
      { type: "playlist_remove_video", playlistId: "p1", videoIndex: 0.5 },
    ],
    [
      "playlist_remove_video of an unknown playlist",
      { type: "playlist_remove_video", playlistId: "p9", videoIndex: 0 },
    ],
    [
      "schedule_toggle_weekday of day 7",
      { type: "schedule_toggle_weekday", entryId: "e1", day: 7 },
    ],
    [
      "schedule_toggle_weekday of an unknown entry",
      { type: "schedule_toggle_weekday", entryId: "x", day: 1 },
    ],
    ["quick_play_video without an id", { type: "quick_play_video" }],
  ])("%s changes nothing", async (_name, action) => {
    const w = world({ wallpaperActive: true });
    const before = w.snapshot();
    await runTrayMenuAction(action, w.ports);
    expect(w.snapshot()).toBe(before);
    expect(w.seek).not.toHaveBeenCalled();
    expect(w.refused).toHaveBeenCalledTimes(1);
  });
});
