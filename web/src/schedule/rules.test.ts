// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createScheduleEntry, defaultBaseConfig, type BaseConfig } from "../engine/records";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { catalogVideo } from "../test/catalogVideo";
import {
  baseDetailLine,
  canSaveEntry,
  durationLabel,
  entriesByTime,
  isNewEntry,
  parseClock,
  scheduleSourceLine,
  scrubDuration,
  scrubTime,
  shortRotationLabel,
  toggleWeekday,
  withSavedEntry,
  type Sources,
} from "./rules";

let ids = 0;
const entry = (over: Parameters<typeof createScheduleEntry>[0] = {}) =>
  createScheduleEntry(over, { uuid: () => `e${++ids}`, nowIso: () => "" });

const yt: YouTubeVideoItem = {
  id: "yt:abcdefghijk",
  videoId: "abcdefghijk",
  url: "",
  thumbnailUrl: "",
  addedAt: "2026-01-01T00:00:00.000Z",
  title: "Rain on tin",
  channelName: "",
  channelUrl: "",
};
const playlist = (id: string, name: string, videoIds: string[]) => ({
  id,
  name,
  videoIds,
  createdAt: "",
  updatedAt: "",
});
const sources: Sources = {
  playlists: [
    playlist("p1", "Evenings", ["lake"]),
    playlist("p2", "", []),
    playlist("p3", "", ["x"]),
  ],
  catalog: [catalogVideo("lake", { title: "Lake at Dawn" })],
  youtube: [yt],
};

describe("labels", () => {
  it.each([
    [10, "10 min"],
    [59, "59 min"],
    [60, "1h"],
    [120, "2h"],
    [90, "1h 30m"],
    [1439, "23h 59m"],
  ])("durationLabel(%i) is %s", (minutes, text) => expect(durationLabel(minutes)).toBe(text));

  it.each([
    [180, "Every 3 hours"],
    [60, "Every hour"],
    [90, "90m"],
    [2880, "2d"],
    [20160, "2w"],
    [120, "2h"],
    [45, "45m"],
  ])("shortRotationLabel(%i) is %s", (minutes, text) =>
    expect(shortRotationLabel(minutes)).toBe(text),
  );
});

describe("scrubbing and typed clock values", () => {
  it.each([
    ["07:03 one step forward", 423, 4, "07:05"],
    ["07:03 one step back", 423, -4, "07:00"],
    ["07:00 two steps forward", 420, 8, "07:10"],
    ["a travel under half a step", 420, 1, "07:00"],
    ["23:58 two steps forward wraps", 1438, 8, "00:05"],
    ["23:55 one step forward wraps", 1435, 4, "00:00"],
    ["00:00 one step back wraps", 0, -4, "23:55"],
  ])("time from %s", (_, start, dx, time) => expect(scrubTime(start, dx)).toBe(time));

  it.each([
    ["up from 30", 30, 12, 45],
    ["down below 5 stops at 5", 12, -40, 5],
    ["up past 1439 stops at 1439", 1430, 40, 1439],
    ["off the grid, one step down", 7, -4, 5],
  ])("duration %s", (_, start, dx, minutes) => expect(scrubDuration(start, dx)).toBe(minutes));

  it.each([
    ["07:05", { hours: 7, minutes: 5 }],
    ["7:05", { hours: 7, minutes: 5 }],
    ["23:59", { hours: 23, minutes: 59 }],
    ["24:00", null],
    ["07:60", null],
    ["0705", null],
    ["", null],
  ])("parseClock(%j)", (text, parsed) => expect(parseClock(text)).toEqual(parsed));
});

describe("entries", () => {
  it.each([
    ["single without a video", { videoMode: "single" as const }, true, false],
    ["single with a video", { singleVideoId: "gone" }, false, true],
    ["playlist without one", { videoMode: "playlist" as const }, true, false],
    [
      "playlist with a deleted one",
      { videoMode: "playlist" as const, playlistId: "x" },
      false,
      true,
    ],
    ["circadian", { videoMode: "circadian" as const }, false, true],
    ["labelled, no video", { label: "Lunch" }, false, false],
    ["no weekday", { videoMode: "circadian" as const, weekdays: [] }, false, false],
  ])("%s: new %s, savable %s", (_, over, isNew, savable) => {
    const e = entry(over);
    expect(isNewEntry(e)).toBe(isNew);
    expect(canSaveEntry(e)).toBe(savable);
  });

  it.each([
    ["removes a present day", [0, 1, 2], 1, [0, 2]],
    ["adds and sorts", [5, 1], 3, [1, 3, 5]],
    ["removes the last", [4], 4, []],
  ])("toggleWeekday %s", (_, days, day, result) =>
    expect(toggleWeekday(days, day)).toEqual(result),
  );

  it("sorts by time and keeps the stored order of equal times", () => {
    const list = [
      entry({ time: "08:00", label: "a" }),
      entry({ time: "07:30", label: "b" }),
      entry({ time: "08:00", label: "c" }),
      entry({ time: "23:00", label: "d" }),
      entry({ time: "8:00", label: "e" }),
    ];
    expect(entriesByTime(list).map((e) => e.label)).toEqual(["b", "a", "c", "e", "d"]);
  });

  it("saving replaces the entry with the same id in place, else appends", () => {
    const [a, b] = [entry({ label: "a" }), entry({ label: "b" })];
    expect(withSavedEntry([a, b], { ...a, label: "A" }).map((e) => e.label)).toEqual(["A", "b"]);
    const c = entry({ label: "c" });
    expect(withSavedEntry([a, b], c).map((e) => e.label)).toEqual(["a", "b", "c"]);
  });

  it.each([
    ["circadian", { videoMode: "circadian" as const }, "Circadian", false],
    [
      "a playlist that is gone",
      { videoMode: "playlist" as const, playlistId: "gone" },
      "No playlist",
      true,
    ],
    ["no playlist", { videoMode: "playlist" as const }, "No playlist", true],
    ["a named playlist", { videoMode: "playlist" as const, playlistId: "p1" }, "Evenings", false],
    [
      "an empty unnamed playlist",
      { videoMode: "playlist" as const, playlistId: "p2" },
      "Playlist (empty)",
      true,
    ],
    [
      "an unnamed playlist",
      { videoMode: "playlist" as const, playlistId: "p3" },
      "Playlist",
      false,
    ],
    ["a catalog video", { singleVideoId: "lake" }, "Lake at Dawn", false],
    ["a catalog video that is gone", { singleVideoId: "gone" }, "Video missing", true],
    ["a YouTube item", { singleVideoId: yt.id }, "Rain on tin", false],
    ["a YouTube item that is gone", { singleVideoId: "yt:zzzzzzzzzzz" }, "Video missing", true],
    ["no video", {}, "No video", true],
  ])("source line of %s", (_, over, text, broken) =>
    expect(scheduleSourceLine(entry(over), sources)).toEqual({ text, broken }),
  );
});

describe("the Base card's detail line", () => {
  const base = (over: Partial<BaseConfig>): BaseConfig => ({ ...defaultBaseConfig, ...over });
  it.each([
    ["circadian, 90 minutes", base({ circadianRotationMinutes: 90 }), "90m"],
    ["circadian, a preset", base({}), "Every hour"],
    [
      "a playlist",
      base({ mode: "playlist", playlistId: "p1", playlistPlayMode: "shuffle" }),
      "Evenings · Shuffle · Every 3 hours",
    ],
    [
      "a deleted playlist",
      base({ mode: "playlist", playlistId: "gone", playlistRotationMinutes: 2880 }),
      "Untitled · Sequential · 2d",
    ],
    ["playlist mode without a playlist", base({ mode: "playlist" }), ""],
    ["a pinned catalog video", base({ mode: "single", singleVideoId: "lake" }), "Lake at Dawn"],
    ["a pinned YouTube item", base({ mode: "single", singleVideoId: yt.id }), "Rain on tin"],
    ["a pinned video that is gone", base({ mode: "single", singleVideoId: "gone" }), ""],
  ])("%s", (_, config, line) => expect(baseDetailLine(config, sources)).toBe(line));
});
