import { describe, expect, it } from "vitest";
import { defaultBaseConfig, type PlaylistPlayback } from "./records";
import {
  advanceToSlot,
  baseClock,
  createPlaylistPlayback,
  currentPlaybackIndex,
  jumpPlaylistPlayback,
  neighbourIndex,
  nextPauseOffset,
  playlistOfPlayback,
  reconcilePlaylistPlayback,
  rotationSlotAt,
  stepPlaylistPlayback,
  videoAtPlayback,
} from "./rotation";
import { catalogVideo, inTimeZone, youtubeItem } from "./testing";

const record = (
  videoIds: string[],
  currentIndex = 0,
  extra: Partial<PlaylistPlayback> = {},
): PlaylistPlayback => ({
  source: "base",
  entryId: null,
  playMode: "sequential",
  videoIds,
  currentIndex,
  ...extra,
});

const abcd = ["a", "b", "c", "d"];

describe("stepping and jumping", () => {
  it.each([
    ["back one from the first of four", record(abcd, 0), -1, 3],
    ["five on from the third of four", record(abcd, 2), 5, 3],
    ["a fraction is cut toward zero", record(abcd, 2), -1.7, 1],
    ["one video never moves", record(["a"], 0), 3, 0],
    ["no videos never move", record([], 0), 1, 0],
  ])("%s", (_name, from, steps, index) => {
    expect(stepPlaylistPlayback(from, steps).currentIndex).toBe(index);
  });

  it("re-stamps only the slot for zero steps and leaves the input alone", () => {
    const from = record(abcd, 1, { rotationSlot: 4 });
    expect(stepPlaylistPlayback(from, 0, 9)).toEqual({ ...from, rotationSlot: 9 });
    expect(from.rotationSlot).toBe(4);
  });

  it.each([
    [10, 3],
    [-2, 0],
    [2, 2],
  ])("jumps to %i as %i", (index, expected) => {
    expect(jumpPlaylistPlayback(record(abcd), index).currentIndex).toBe(expected);
  });

  it("finds the playing position and its neighbours", () => {
    const twice = record(["a", "b", "a", "c"], 5);
    expect(currentPlaybackIndex(twice, "x")).toBe(1);
    expect(currentPlaybackIndex(twice, "a")).toBe(0);
    expect(currentPlaybackIndex(null)).toBeNull();
    expect(neighbourIndex(twice, -1, "a")).toBe(3);
    expect(neighbourIndex(record(["a"]), 1, "a")).toBeNull();
  });

  it("resolves the video at the position among catalog and saved items", () => {
    const catalog = [catalogVideo("a")];
    const youtube = [youtubeItem("abcdefghijk")];
    expect(videoAtPlayback(record(["a", "yt:abcdefghijk"], 1), catalog, youtube)?.id).toBe(
      "yt:abcdefghijk",
    );
    expect(videoAtPlayback(record(["a", "gone"], 5), catalog, youtube)).toBeNull();
    expect(videoAtPlayback(record([]), catalog, youtube)).toBeNull();
  });
});

describe("shuffle", () => {
  it("draws one permutation from the random source and keeps it", () => {
    const draws = [0.9, 0.1, 0.5];
    const made = createPlaylistPlayback("base", null, "shuffle", abcd, 7, () => draws.shift() ?? 0);
    // i=3: j=3 (a b c d); i=2: j=0 (c b a d); i=1: j=1.
    expect(made).toEqual({
      ...record(["c", "b", "a", "d"], 0, { playMode: "shuffle" }),
      rotationSlot: 7,
    });
    expect(stepPlaylistPlayback(stepPlaylistPlayback(made, 3), 1).videoIds).toEqual(made.videoIds);
  });
});

describe("rotation slots", () => {
  it.each([
    [60, 0, 0],
    [60, 3_599_999, 0],
    [60, 3_600_000, 1],
    [0, 125_000, 2],
    [-5, 125_000, 2],
  ])("%i minutes at %i ms is slot %i", (minutes, ms, slot) => {
    expect(rotationSlotAt(minutes, new Date(ms))).toBe(slot);
  });

  describe("across a day with a change to summer time", () => {
    inTimeZone("America/New_York");
    it("count real hours, not local ones", () => {
      // 9 March 2025: 02:00 local does not exist; the local day has 23 hours.
      const start = new Date(2025, 2, 9, 0, 0).getTime();
      const end = new Date(2025, 2, 10, 0, 0).getTime();
      expect(rotationSlotAt(60, end) - rotationSlotAt(60, start)).toBe(23);
      // A day rotation changes at midnight UTC, which is 20:00 local after the change.
      const edge = new Date(Date.UTC(2025, 2, 10));
      expect(rotationSlotAt(1440, edge.getTime() - 1) + 1).toBe(rotationSlotAt(1440, edge));
      expect(edge.getHours()).toBe(20);
    });
  });

  describe("in a zone half an hour off UTC", () => {
    inTimeZone("Asia/Kolkata");
    it("change on the half hour of local time", () => {
      const slot = (h: number, m: number) => rotationSlotAt(60, new Date(2025, 2, 7, h, m));
      expect(slot(10, 29)).toBe(slot(9, 30));
      expect(slot(10, 30)).toBe(slot(10, 29) + 1);
    });
  });

  it.each([
    ["catches up three slots", 10, 13, true, 3, 13],
    ["a clock gone back only re-stamps", 10, 9, true, 0, 9],
    ["no catch-up only re-stamps", 10, 13, false, 0, 13],
    ["a record without a slot takes it without moving", undefined, 13, true, 0, 13],
  ])("%s", (_name, have, slot, catchUp, index, stamped) => {
    const from = record(abcd, 0, have === undefined ? {} : { rotationSlot: have });
    expect(advanceToSlot(from, slot, catchUp)).toMatchObject({
      currentIndex: index,
      rotationSlot: stamped,
    });
  });
});

describe("reconciling a rotation with a changed list", () => {
  const playing = (id: string | null, engineOrigin = false) => ({
    currentPlaybackVideoId: id,
    enginePlaybackTargetOrigin: engineOrigin,
    random: () => 0,
  });
  const target = (videoIds: string[], playMode: PlaylistPlayback["playMode"] = "sequential") => ({
    source: "base" as const,
    entryId: null,
    playMode,
    videoIds,
    rotationSlot: 5,
  });

  it.each([
    [
      "reordered: follows the playing video",
      record(["a", "b", "c"], 1),
      target(["a", "c", "b"]),
      playing("b"),
      ["a", "c", "b"],
      2,
    ],
    [
      "its video removed: starts at the first",
      record(["a", "b", "c"], 1),
      target(["a", "c"]),
      playing("b"),
      ["a", "c"],
      0,
    ],
    [
      "the same list: moves onto the playing video",
      record(["a", "b", "c"], 0),
      target(["a", "b", "c"]),
      playing("c"),
      ["a", "b", "c"],
      2,
    ],
    [
      "the engine's own video does not anchor",
      record(["a", "b", "c"], 0),
      target(["c", "a", "b"]),
      playing("b", true),
      ["c", "a", "b"],
      1,
    ],
    [
      "shuffle with the same members keeps its order",
      record(["c", "a", "b"], 2, { playMode: "shuffle" }),
      target(["a", "b", "c"], "shuffle"),
      playing(null),
      ["c", "a", "b"],
      2,
    ],
    [
      "shuffle with a new member puts the playing video first",
      record(["c", "a", "b"], 2, { playMode: "shuffle" }),
      target(["a", "b", "c", "d"], "shuffle"),
      playing("a"),
      ["a", "b", "c", "d"],
      0,
    ],
  ])("%s", (_name, existing, next, markers, videoIds, currentIndex) => {
    expect(reconcilePlaylistPlayback(existing, next, markers)).toMatchObject({
      videoIds,
      currentIndex,
    });
  });

  it("starts a new record for another source, entry or play mode", () => {
    const existing = record(["a", "b"], 1);
    const made = reconcilePlaylistPlayback(
      existing,
      { ...target(["a", "b"]), source: "schedule", entryId: "e1" },
      playing("b"),
    );
    expect(made).toEqual({
      source: "schedule",
      entryId: "e1",
      playMode: "sequential",
      videoIds: ["a", "b"],
      currentIndex: 0,
      rotationSlot: 5,
    });
  });
});

describe("the Base clock", () => {
  const ten = Date.UTC(2025, 2, 7, 10);
  const minutes = (n: number) => n * 60_000;

  it("stands still while the wallpaper is off and lags by the pause afterwards", () => {
    const opened = nextPauseOffset({ accumulatedPausedMs: 0, pauseStartedAtMs: null }, false, ten);
    expect(opened).toEqual({ accumulatedPausedMs: 0, pauseStartedAtMs: ten });
    expect(baseClock(opened, ten + minutes(20))).toBe(ten);
    const closed = nextPauseOffset(opened, true, ten + minutes(30));
    expect(closed).toEqual({ accumulatedPausedMs: 1_800_000, pauseStartedAtMs: null });
    expect(baseClock(closed, ten + minutes(90))).toBe(ten + minutes(60));
  });

  it.each([
    ["no record and off", null, false, { accumulatedPausedMs: 0, pauseStartedAtMs: ten }],
    ["no record and on", null, true, null],
    ["on and no pause open", { accumulatedPausedMs: 5, pauseStartedAtMs: null }, true, null],
    ["off with a pause open", { accumulatedPausedMs: 5, pauseStartedAtMs: ten - 1 }, false, null],
    [
      "a pause opened in the future counts as none",
      { accumulatedPausedMs: 5, pauseStartedAtMs: ten + 9 },
      true,
      { accumulatedPausedMs: 5, pauseStartedAtMs: null },
    ],
  ])("%s", (_name, offset, active, expected) => {
    expect(nextPauseOffset(offset, active, ten)).toEqual(expected);
  });

  it("is real time without a record", () => {
    expect(baseClock(null, ten)).toBe(ten);
  });
});

describe("the playlist a record plays", () => {
  it("is the Base's playlist only in playlist mode, and the entry's for a schedule record", () => {
    const schedule = { entries: [{ id: "e1", playlistId: "p2" }] } as Parameters<
      typeof playlistOfPlayback
    >[2];
    const base = record(["a"]);
    expect(
      playlistOfPlayback(base, { ...defaultBaseConfig, playlistId: "p1" }, schedule),
    ).toBeNull();
    expect(
      playlistOfPlayback(
        base,
        { ...defaultBaseConfig, mode: "playlist", playlistId: "p1" },
        schedule,
      ),
    ).toBe("p1");
    expect(
      playlistOfPlayback(
        record(["a"], 0, { source: "schedule", entryId: "e1" }),
        defaultBaseConfig,
        schedule,
      ),
    ).toBe("p2");
  });
});
