import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { overlayActiveAtom } from "../main/sharedState";
import { currentVideoAtom, wallpaperActiveAtom } from "../main/wallpaper/state";
import { startEngine } from "./engineHarness";
import { isEntryDue, scheduleDedupKey, TICK_LAG_MS, untilNextMinute } from "./PlaybackEngine";
import {
  createScheduleEntry,
  defaultBaseConfig,
  StorageKeys,
  type BaseConfig,
  type ScheduleEntry,
} from "./records";
import {
  activeBaseIdAtom,
  activeEntryIdAtom,
  baseConfigAtom,
  manualOverrideAtom,
  playlistPlaybackAtom,
  playlistsAtom,
  requestPlaylistStep,
  scheduleConfigAtom,
} from "./state";
import { catalogVideo, inTimeZone, youtubeItem } from "./testing";

const MIN = 60_000;
// Friday 7 March 2025, local time of the zone in force.
const at = (h: number, m: number, s = 0, ms = 0) => new Date(2025, 2, 7, h, m, s, ms);

let n = 0;
const entry = (partial: Partial<ScheduleEntry>): ScheduleEntry =>
  createScheduleEntry(partial, { uuid: () => `e${++n}`, nowIso: () => "" });

const catalog = [
  catalogVideo("base1", "any"),
  catalogVideo("v1", "morning"),
  catalogVideo("v2", "morning"),
  catalogVideo("v3", "morning"),
];
const baseSingle: BaseConfig = { ...defaultBaseConfig, mode: "single", singleVideoId: "base1" };

let harness: ReturnType<typeof startEngine> | null = null;
function start(options: Parameters<typeof startEngine>[0] = {}) {
  harness = startEngine({ catalog, ...options });
  return harness;
}

/** Lets queued evaluations and settled playback calls run. */
const settle = () => vi.advanceTimersByTimeAsync(0);

inTimeZone("Europe/Berlin");
beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  harness?.stop();
  harness = null;
  vi.useRealTimers();
});

describe("schedule keys and due entries", () => {
  it("keys a firing by local date, minute and entry", () => {
    expect(scheduleDedupKey(at(8, 0), "e1")).toBe("2025-3-7-08:00:e1");
  });

  // Local times, built once the zone is in force.
  it.each([
    ["its minute", { time: "08:00" }, [8, 0, 59], true],
    ["the next minute", { time: "08:00" }, [8, 1, 0], false],
    ["no leading zero never fires", { time: "8:00" }, [8, 0, 0], false],
    ["another weekday", { time: "08:00", weekdays: [1] }, [8, 0, 0], false],
    ["disabled", { time: "08:00", enabled: false }, [8, 0, 0], false],
  ])("%s", (_name, partial, [h, m, s], due) => {
    expect(isEntryDue(entry(partial), at(h, m, s))).toBe(due);
  });

  it("waits to just past the next minute's edge", () => {
    expect(untilNextMinute(at(7, 59, 59, 990).getTime())).toBe(10 + TICK_LAG_MS);
    expect(untilNextMinute(at(8, 0).getTime())).toBe(MIN + TICK_LAG_MS);
  });
});

describe("a schedule entry", () => {
  it("fires at its minute and hands back to the Base after its duration", async () => {
    vi.setSystemTime(at(7, 58, 17, 321));
    const lunch = entry({ time: "08:00", durationMinutes: 30, singleVideoId: "v1" });
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: baseSingle,
        [StorageKeys.scheduleConfig]: { entries: [lunch] },
      },
    });
    // The wallpaper is off: the Base only selects its video.
    expect(h.store.get(currentVideoAtom)?.id).toBe("base1");
    expect(h.calls).toEqual([]);

    await vi.advanceTimersByTimeAsync(at(8, 0).getTime() - Date.now() - 1);
    expect(h.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(TICK_LAG_MS + 1);
    expect(h.calls).toEqual(["wallpaper v1"]);
    expect(h.store.get(activeEntryIdAtom)).toBe(lunch.id);
    expect(localStorage.getItem(StorageKeys.activeScheduleEntryId)).toBe(JSON.stringify(lunch.id));

    await vi.advanceTimersByTimeAsync(30 * MIN);
    expect(h.calls).toEqual(["wallpaper v1", "wallpaper base1"]);
    expect(h.store.get(activeEntryIdAtom)).toBeNull();
    expect(h.store.get(activeBaseIdAtom)).toBe("base1");
    expect(localStorage.getItem(StorageKeys.activeScheduleEntryId)).toBe("null");
    // A whole day of ticks later it has fired once.
    await vi.advanceTimersByTimeAsync(23 * 60 * MIN);
    expect(h.calls.filter((c) => c === "wallpaper v1")).toHaveLength(1);
  });

  it("evaluates on the minute's edge whatever the start time", async () => {
    vi.setSystemTime(at(7, 13, 41, 777));
    const h = start();
    const ticks: number[] = [];
    const tick = h.engine.engineTick.bind(h.engine);
    h.engine.engineTick = () => {
      ticks.push(Date.now());
      tick();
    };
    await vi.advanceTimersByTimeAsync(3 * 60 * MIN);
    expect(ticks).toHaveLength(180);
    expect(new Set(ticks.map((t) => t % MIN))).toEqual(new Set([TICK_LAG_MS]));
  });

  it("does not fire after the machine slept through its minute, and fires when woken inside it", async () => {
    vi.setSystemTime(at(7, 59, 30));
    const wake = entry({ time: "08:00", singleVideoId: "v1" });
    const h = start({ settings: { [StorageKeys.scheduleConfig]: { entries: [wake] } } });
    // Asleep: the wall clock moves, the timers do not.
    vi.setSystemTime(at(8, 3));
    await vi.advanceTimersByTimeAsync(MIN);
    expect(h.calls).toEqual([]);

    vi.setSystemTime(at(9, 59, 30));
    h.store.set(scheduleConfigAtom, { entries: [{ ...wake, time: "10:00" }] });
    await settle();
    vi.setSystemTime(at(10, 0, 20));
    h.wake();
    expect(h.calls).toEqual(["wallpaper v1"]);
  });

  it("fires once however often its minute is evaluated", async () => {
    vi.setSystemTime(at(8, 0, 10));
    const e = entry({ time: "08:00", singleVideoId: "v1", durationMinutes: 0 });
    const h = start({ settings: { [StorageKeys.scheduleConfig]: { entries: [e] } } });
    expect(h.calls).toEqual(["wallpaper v1"]);
    // The user takes the entry's state away; a settings change evaluates again in the same minute.
    vi.setSystemTime(at(8, 0, 40));
    h.store.set(scheduleConfigAtom, { entries: [{ ...e, label: "renamed" }] });
    h.engine.engineTick();
    await settle();
    expect(h.calls).toEqual(["wallpaper v1"]);
  });

  it("of two at one minute, the first in stored order fires; an unresolvable one lets the next try", async () => {
    vi.setSystemTime(at(7, 59, 59));
    const broken = entry({
      time: "08:00",
      videoMode: "playlist",
      playlistId: "deleted",
      label: "Morning",
    });
    const first = entry({ time: "08:00", singleVideoId: "v1" });
    const second = entry({ time: "08:00", singleVideoId: "v2" });
    const h = start({
      settings: { [StorageKeys.scheduleConfig]: { entries: [broken, first, second] } },
    });
    await vi.advanceTimersByTimeAsync(1000 + TICK_LAG_MS);
    expect(h.calls).toEqual(["wallpaper v1"]);
    expect(h.notifyWarning).toHaveBeenCalledWith(
      'Schedule "Morning" のプレイリストが見つかりません',
    );
    expect(console.warn).toHaveBeenCalledWith(
      "[playback-engine] schedule fire skipped — no video resolvable",
      broken.id,
      "playlist",
    );
  });

  it("warns about an unresolvable entry once a day, however often it is due", async () => {
    vi.setSystemTime(at(7, 59, 59));
    const gone = entry({ time: "08:00", singleVideoId: "gone" });
    const h = start({ settings: { [StorageKeys.scheduleConfig]: { entries: [gone] } } });
    await vi.advanceTimersByTimeAsync(1000 + TICK_LAG_MS);
    h.engine.engineTick();
    expect(h.notifyWarning.mock.calls).toEqual([[`Schedule "08:00" の動画が見つかりません`]]);
    await vi.advanceTimersByTimeAsync(24 * 60 * MIN);
    expect(h.notifyWarning).toHaveBeenCalledTimes(2);
  });

  it("is dropped at start when it was running before a restart, leaving what plays", () => {
    vi.setSystemTime(at(9, 0));
    const record = {
      source: "schedule",
      entryId: "old",
      playMode: "sequential",
      videoIds: ["v1"],
      currentIndex: 0,
    };
    const h = start({
      settings: {
        [StorageKeys.activeScheduleEntryId]: "old",
        [StorageKeys.activeScheduleEntryStartedAt]: 1,
        [StorageKeys.playlistPlayback]: record,
      },
    });
    expect(localStorage.getItem(StorageKeys.activeScheduleEntryId)).toBe("null");
    expect(h.store.get(playlistPlaybackAtom)).toMatchObject({ source: "base" });
    expect(h.calls).toEqual([]);
  });

  it("whose start fails is not left running", async () => {
    vi.setSystemTime(at(7, 59, 59));
    const show = entry({ time: "08:00", singleVideoId: "v1", displayMode: "overlay" });
    const h = start({ settings: { [StorageKeys.scheduleConfig]: { entries: [show] } } });
    const failure = new Error("no overlay window");
    h.overlay.startOverlay.mockRejectedValueOnce(failure);
    await vi.advanceTimersByTimeAsync(1000 + TICK_LAG_MS);
    expect(h.store.get(activeEntryIdAtom)).toBeNull();
    expect(h.notifyError).toHaveBeenCalledWith(
      "スケジュールのオーバーレイ起動に失敗しました",
      failure,
    );
    // Its stop timer went with it.
    await vi.advanceTimersByTimeAsync(60 * MIN);
    expect(h.overlay.stopOverlay).not.toHaveBeenCalled();
  });
});

describe("rotation of a running entry", () => {
  const playlist = {
    id: "p1",
    name: "",
    videoIds: ["v1", "gone", "v2"],
    createdAt: "",
    updatedAt: "",
  };

  it("steps through the playlist every rotation interval, counted from the firing", async () => {
    vi.setSystemTime(at(7, 59, 59));
    const e = entry({
      time: "08:00",
      videoMode: "playlist",
      playlistId: "p1",
      playlistRotationMinutes: 20,
      durationMinutes: 50,
    });
    const h = start({
      settings: {
        [StorageKeys.playlists]: { playlists: [playlist] },
        [StorageKeys.scheduleConfig]: { entries: [e] },
      },
    });
    await vi.advanceTimersByTimeAsync(51 * MIN);
    // Then the (circadian) Base takes over with a record of its own.
    expect(h.calls.slice(0, 3)).toEqual(["wallpaper v1", "wallpaper v2", "wallpaper v1"]);
    expect(h.calls).toHaveLength(4);
    expect(h.store.get(playlistPlaybackAtom)?.source).toBe("base");
  });

  it("of an overlay brings back the wallpaper the first start covered", async () => {
    vi.setSystemTime(at(7, 0));
    const e = entry({
      time: "08:00",
      videoMode: "playlist",
      playlistId: "p1",
      playlistRotationMinutes: 10,
      durationMinutes: 15,
      displayMode: "overlay",
    });
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: baseSingle,
        [StorageKeys.playlists]: { playlists: [playlist] },
        [StorageKeys.scheduleConfig]: { entries: [e] },
      },
    });
    h.store.set(wallpaperActiveAtom, true);
    await vi.advanceTimersByTimeAsync(61 * MIN);
    expect(h.calls).toEqual(["overlay v1 schedule"]);
    await vi.advanceTimersByTimeAsync(10 * MIN);
    expect(h.calls).toEqual(["overlay v1 schedule", "overlay v2 schedule"]);
    await vi.advanceTimersByTimeAsync(5 * MIN);
    // Then the Base the entry covered takes the wallpaper back from the entry's video.
    expect(h.calls.slice(2)).toEqual(["wallpaper v2", "stop overlay", "wallpaper base1"]);
    expect(h.wallpaper.setWallpaperVideo).toHaveBeenCalledWith(
      expect.objectContaining({ id: "v2" }),
      {
        preserveOverlay: true,
      },
    );
    expect(h.store.get(wallpaperActiveAtom)).toBe(true);
  });

  it("of an overlay ends with a held Escape, and the Base is reconciled half a second later", async () => {
    vi.setSystemTime(at(7, 59, 59));
    const e = entry({
      time: "08:00",
      singleVideoId: "v1",
      displayMode: "overlay",
      durationMinutes: 0,
    });
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: baseSingle,
        [StorageKeys.scheduleConfig]: { entries: [e] },
      },
    });
    await vi.advanceTimersByTimeAsync(1000 + TICK_LAG_MS);
    expect(h.store.get(overlayActiveAtom)).toBe(true);
    // The Base changes while the entry runs: it waits for the entry to end.
    h.store.set(baseConfigAtom, { ...baseSingle, singleVideoId: "v3" });
    await settle();
    h.overlayWillClose();
    expect(h.store.get(activeEntryIdAtom)).toBeNull();
    await vi.advanceTimersByTimeAsync(499);
    const beforeReconcile = h.store.get(currentVideoAtom)?.id;
    await vi.advanceTimersByTimeAsync(1);
    expect(beforeReconcile).toBe("v1");
    expect(h.store.get(currentVideoAtom)?.id).toBe("v3");
    // The user's own close is not taken for a manual override.
    expect(h.store.get(manualOverrideAtom)).toBe(false);
  });
  // A Base playlist of two turning every three hours: its slot edge (07:00
  // here) passes as the entry fires, so after the entry it is the second video's turn.
  const basePlaylist = { ...playlist, id: "pb", videoIds: ["base1", "v3"] };
  const baseRotating: BaseConfig = {
    ...defaultBaseConfig,
    mode: "playlist",
    playlistId: "pb",
    playlistPlayMode: "sequential",
    playlistRotationMinutes: 180,
  };
  it.each([
    ["the Base", "its stop timer", false, "08:00", baseSingle, "base1"],
    ["the Base", "a held Escape", true, "08:00", baseSingle, "base1"],
    ["a Base turning as it fires", "its stop timer", false, "07:00", baseRotating, "v3"],
    ["a Base turning as it fires", "a held Escape", true, "07:00", baseRotating, "v3"],
  ])(
    "of an overlay over %s, ended by %s, gives the wallpaper back to the Base once the slow close is over",
    async (_base, _how, byEscape, time, base, baseAfter) => {
      const [hour] = time.split(":").map(Number);
      vi.setSystemTime(at(hour - 1, 59, 59));
      const e = entry({
        time,
        singleVideoId: "v1",
        displayMode: "overlay",
        durationMinutes: 1,
      });
      const h = start({
        settings: {
          [StorageKeys.baseConfig]: base,
          [StorageKeys.playlists]: { playlists: [basePlaylist] },
          [StorageKeys.scheduleConfig]: { entries: [e] },
        },
      });
      await settle();
      await h.wallpaper.setWallpaperVideo(h.store.get(currentVideoAtom)!);
      await settle();
      await vi.advanceTimersByTimeAsync(1000 + TICK_LAG_MS);
      expect(h.store.get(overlayActiveAtom)).toBe(true);
      // As the real close goes: the wallpaper comes back at once with the
      // selected video (the entry's), the overlay is gone seconds later.
      h.overlay.stopOverlay.mockImplementation(async () => {
        h.calls.push("stop overlay");
        h.store.set(wallpaperActiveAtom, true);
        await new Promise((resolve) => setTimeout(resolve, 6000));
        h.store.set(overlayActiveAtom, false);
      });
      if (byEscape) h.overlayWillClose();
      else await vi.advanceTimersByTimeAsync(MIN);
      expect(h.store.get(activeEntryIdAtom)).toBeNull();
      // The close, then the half second before the Base is reconciled: the
      // wallpaper brought back under the closing overlay is not taken for a
      // chance to play the Base over it (which would cut the overlay off).
      await vi.advanceTimersByTimeAsync(6000);
      expect(h.calls.at(-1)).toBe("stop overlay");
      await vi.advanceTimersByTimeAsync(500);
      // Not taken for the user's doing: the schedule goes on.
      expect(h.store.get(manualOverrideAtom)).toBe(false);
      expect(h.store.get(currentVideoAtom)?.id).toBe(baseAfter);
      expect(h.store.get(activeBaseIdAtom)).toBe(baseAfter);
      expect(h.calls.slice(-2)).toEqual(["stop overlay", `wallpaper ${baseAfter}`]);
    },
  );
});

describe("manual control", () => {
  it("a stop of the Base's wallpaper by the user turns the override on, and no entry fires", async () => {
    vi.setSystemTime(at(7, 58, 30));
    const e = entry({ time: "08:00", singleVideoId: "v1" });
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: baseSingle,
        [StorageKeys.scheduleConfig]: { entries: [e] },
      },
    });
    // The user turns the wallpaper on with the Base's selection.
    await h.wallpaper.setWallpaperVideo(h.store.get(currentVideoAtom)!);
    await settle();
    expect(h.store.get(activeBaseIdAtom)).toBe("base1");
    h.store.set(wallpaperActiveAtom, false);
    expect(h.store.get(manualOverrideAtom)).toBe(true);
    await vi.advanceTimersByTimeAsync(5 * MIN);
    expect(h.calls).toEqual(["wallpaper base1"]);
    // Clearing the override lets the next evaluation act again.
    h.engine.resetManualOverride();
    h.store.set(wallpaperActiveAtom, true);
    await settle();
    expect(h.store.get(activeBaseIdAtom)).toBe("base1");
  });

  it("the engine's own call marks only the change it causes, not the user's next one", async () => {
    vi.setSystemTime(at(9, 0, 30));
    const h = start({ settings: { [StorageKeys.baseConfig]: baseSingle } });
    await h.wallpaper.setWallpaperVideo(catalog[1]);
    // The Base now names the video already on screen: nothing changes, nothing is marked.
    h.store.set(baseConfigAtom, { ...baseSingle, singleVideoId: "v1" });
    await settle();
    expect(h.store.get(activeBaseIdAtom)).toBe("v1");
    expect(h.calls).toEqual(["wallpaper v1"]);
    h.store.set(wallpaperActiveAtom, false);
    expect(h.store.get(manualOverrideAtom)).toBe(true);
  });

  it("a video from outside the rotation hands everything to the user", async () => {
    vi.setSystemTime(at(7, 30));
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: { ...defaultBaseConfig, circadianRotationMinutes: 60 },
      },
    });
    h.store.set(wallpaperActiveAtom, true);
    await settle();
    expect(h.store.get(playlistPlaybackAtom)?.source).toBe("base");
    await h.wallpaper.setWallpaperVideo(catalogVideo("elsewhere"));
    expect(h.store.get(manualOverrideAtom)).toBe(true);
    expect(h.store.get(activeBaseIdAtom)).toBeNull();
    expect(h.store.get(playlistPlaybackAtom)).toBeNull();
  });

  it("the tray's next button moves a circadian Base one video, which stays until the next slot edge", async () => {
    vi.setSystemTime(at(7, 10));
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: { ...defaultBaseConfig, circadianRotationMinutes: 60 },
      },
    });
    h.store.set(wallpaperActiveAtom, true);
    await settle();
    const record = h.store.get(playlistPlaybackAtom)!;
    const first = record.videoIds[record.currentIndex];
    expect(h.store.get(activeBaseIdAtom)).toBe(first);
    requestPlaylistStep(h.store, 1);
    await settle();
    const stepped = h.store.get(playlistPlaybackAtom)!;
    const next = stepped.videoIds[(record.currentIndex + 1) % record.videoIds.length];
    expect(h.calls.at(-1)).toBe(`wallpaper ${next}`);
    await vi.advanceTimersByTimeAsync(49 * MIN);
    expect(h.calls.at(-1)).toBe(`wallpaper ${next}`);
    await vi.advanceTimersByTimeAsync(MIN + TICK_LAG_MS);
    expect(h.calls.at(-1)).not.toBe(`wallpaper ${next}`);
  });
});

describe("the Base", () => {
  it("plays at start when the wallpaper was showing when the program last ended", () => {
    vi.setSystemTime(at(9, 0));
    const h = start({
      settings: { [StorageKeys.baseConfig]: baseSingle },
      deps: { resumeBaseAtStart: true },
    });
    expect(h.calls).toEqual(["wallpaper base1"]);
    expect(h.store.get(manualOverrideAtom)).toBe(false);
  });

  it("waits for the catalog, then plays at start", async () => {
    vi.setSystemTime(at(9, 0));
    const h = start({
      catalog: [],
      settings: { [StorageKeys.baseConfig]: baseSingle },
      deps: { resumeBaseAtStart: true },
    });
    expect(h.calls).toEqual([]);
    const { catalogVideosAtom } = await import("../library/catalog/state");
    h.store.set(catalogVideosAtom, catalog);
    await settle();
    expect(h.calls).toEqual(["wallpaper base1"]);
  });

  it("a circadian Base changes video at the first evaluation after each full hour of the Base clock", async () => {
    vi.setSystemTime(at(7, 10));
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: { ...defaultBaseConfig, circadianRotationMinutes: 60 },
      },
    });
    h.store.set(wallpaperActiveAtom, true);
    await settle();
    const playing = () => h.store.get(activeBaseIdAtom);
    const first = playing();
    await vi.advanceTimersByTimeAsync(49 * MIN);
    expect(playing()).toBe(first);
    await vi.advanceTimersByTimeAsync(MIN + TICK_LAG_MS);
    const second = playing();
    expect(second).not.toBe(first);
    // Off for two hours: the Base clock stands still, the same video comes back.
    h.store.set(wallpaperActiveAtom, false);
    await vi.advanceTimersByTimeAsync(120 * MIN);
    h.engine.resetManualOverride();
    h.store.set(wallpaperActiveAtom, true);
    await settle();
    expect(playing()).toBe(second);
  });

  it("writes the Base's playlist record again only when it changes", async () => {
    vi.setSystemTime(at(7, 10));
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: { ...defaultBaseConfig, circadianRotationMinutes: 60 },
      },
    });
    await settle();
    const first = h.store.get(playlistPlaybackAtom);
    expect(first).not.toBeNull();
    const writes = vi.spyOn(Storage.prototype, "setItem");
    const recordWrites = () =>
      writes.mock.calls.filter(([key]) => key === StorageKeys.playlistPlayback).length;
    // Minute ticks inside one rotation slot, with nothing playing: nothing to write.
    await vi.advanceTimersByTimeAsync(30 * MIN);
    expect(recordWrites()).toBe(0);
    // Playing, the Base clock runs: the next slot moves the record on, and that is written.
    h.store.set(wallpaperActiveAtom, true);
    await vi.advanceTimersByTimeAsync(60 * MIN + TICK_LAG_MS);
    expect(h.store.get(playlistPlaybackAtom)).not.toEqual(first);
    expect(recordWrites()).toBeGreaterThan(0);
  });

  it("a changed rotation rate does not skip videos", async () => {
    vi.setSystemTime(at(7, 10));
    const h = start({
      settings: {
        [StorageKeys.baseConfig]: { ...defaultBaseConfig, circadianRotationMinutes: 180 },
      },
    });
    h.store.set(wallpaperActiveAtom, true);
    await settle();
    const before = h.store.get(playlistPlaybackAtom)!;
    h.store.set(baseConfigAtom, { ...h.store.get(baseConfigAtom), circadianRotationMinutes: 30 });
    await settle();
    expect(h.store.get(playlistPlaybackAtom)).toMatchObject({ currentIndex: before.currentIndex });
  });

  it("warns once about a playlist that cannot play and takes its video down", async () => {
    vi.setSystemTime(at(9, 0));
    const h = start({ settings: { [StorageKeys.baseConfig]: baseSingle } });
    h.store.set(wallpaperActiveAtom, true);
    await settle();
    h.store.set(playlistsAtom, [
      { id: "p9", name: "", videoIds: ["gone"], createdAt: "", updatedAt: "" },
    ]);
    h.store.set(baseConfigAtom, { ...baseSingle, mode: "playlist", playlistId: "p9" });
    await settle();
    await vi.advanceTimersByTimeAsync(3 * MIN);
    expect(h.notifyWarning.mock.calls).toEqual([["Base プレイリストに再生できる動画がありません"]]);
    expect(h.calls).toEqual(["stop wallpaper"]);
    h.store.set(baseConfigAtom, { ...baseSingle, mode: "playlist", playlistId: "nowhere" });
    await settle();
    expect(h.notifyWarning).toHaveBeenLastCalledWith("Base のプレイリスト参照が失われました");
  });

  it("with the wallpaper off selects a YouTube item without playing it", async () => {
    vi.setSystemTime(at(9, 0));
    const item = youtubeItem("abcdefghijk");
    const h = start({
      youtube: [item],
      settings: { [StorageKeys.baseConfig]: { ...baseSingle, singleVideoId: item.id } },
    });
    const { activeYouTubeVideoAtom } = await import("../main/wallpaper/state");
    expect(h.store.get(activeYouTubeVideoAtom)?.id).toBe(item.id);
    expect(h.store.get(currentVideoAtom)).toBeNull();
    expect(h.calls).toEqual([]);
  });

  it.each([
    ["an ordinary failure shows its toast", new Error("boom"), 1],
    [
      "an embedding refusal was already reported",
      Object.assign(new Error("x"), { name: "YouTubeRestrictedError" }),
      0,
    ],
  ])(
    "a failed Base start lets go and tries again at the next evaluation: %s",
    async (_name, failure, toasts) => {
      vi.setSystemTime(at(9, 0, 30));
      const h = start({
        catalog: [],
        settings: { [StorageKeys.baseConfig]: baseSingle },
        deps: { resumeBaseAtStart: true },
      });
      h.wallpaper.setWallpaperVideo.mockRejectedValueOnce(failure);
      const { catalogVideosAtom } = await import("../library/catalog/state");
      h.store.set(catalogVideosAtom, catalog);
      await settle();
      expect(h.wallpaper.setWallpaperVideo).toHaveBeenCalledTimes(1);
      expect(h.store.get(activeBaseIdAtom)).toBeNull();
      expect(h.notifyError).toHaveBeenCalledTimes(toasts);
      if (toasts)
        expect(h.notifyError).toHaveBeenCalledWith("Failed to apply Base wallpaper", failure);
      // The wallpaper stayed off, so the next evaluation selects the video again.
      await vi.advanceTimersByTimeAsync(MIN);
      expect(h.store.get(activeBaseIdAtom)).toBe("base1");
      expect(h.store.get(currentVideoAtom)?.id).toBe("base1");
      expect(h.notifyError).toHaveBeenCalledTimes(toasts);
    },
  );
});
