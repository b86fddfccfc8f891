// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createScheduleEntry, defaultBaseConfig, type Playlist } from "../engine/records";
import { catalogVideo } from "../library/testing/videos";
import {
  baseRotationLabel,
  basePlaylistLine,
  baseSummary,
  heroSlides,
  nextSlideIndex,
  upcomingSchedules,
  visibleSlideIndex,
} from "./model";

const video = (id: string, trendingScore: number, timeOfDay = "day") =>
  catalogVideo({ id, trendingScore, timeOfDay });

describe("hero slides", () => {
  const catalog = [
    video("a", 1, "night"),
    video("b", 5, "day"),
    video("c", 3, "any"),
    video("d", 4, "night"),
    video("e", 2, "morning"),
    video("f", 6, "evening"),
  ];
  it.each([
    { current: null, period: "day", ids: ["b", "c", "f", "d", "e"] },
    { current: "b", period: "night", ids: ["b", "d", "c", "a", "f"] },
    { current: "a", period: "night", ids: ["a", "d", "c", "f", "b"] },
  ])("current $current in the $period", ({ current, period, ids }) => {
    const now = current ? catalog.find((v) => v.id === current)! : null;
    expect(heroSlides(now, catalog, period).map((v) => v.id)).toEqual(ids);
  });

  it("a small catalog gives as many slides as videos", () => {
    expect(heroSlides(null, catalog.slice(0, 3), "day")).toHaveLength(3);
    expect(heroSlides(null, [], "day")).toEqual([]);
  });

  it.each([
    [0, 3, 1],
    [2, 3, 0],
    [0, 1, 0],
  ])("after slide %i of %i comes %i", (index, count, next) => {
    expect(nextSlideIndex(index, count)).toBe(next);
  });

  it.each([
    [4, 3, 0],
    [2, 3, 2],
  ])("slide %i of %i shows as %i", (index, count, shown) => {
    expect(visibleSlideIndex(index, count)).toBe(shown);
  });
});

describe("the Base card", () => {
  it.each([
    [30, "Every 30 minutes"],
    [1440, "Every day"],
    [4320, "Every 3 days"],
    [2880, "2d"],
    [20160, "2w"],
    [120, "2h"],
    [90, "90m"],
    [10080, "1w"],
  ])("a rotation of %i minutes reads %s", (minutes, label) => {
    expect(baseRotationLabel(minutes)).toBe(label);
  });

  const playlists: Playlist[] = [
    { id: "p1", name: "Calm", videoIds: [], createdAt: "", updatedAt: "" },
    { id: "p2", name: "", videoIds: [], createdAt: "", updatedAt: "" },
  ];
  it.each([
    { base: { mode: "circadian", playlistId: "p1" }, line: "" },
    {
      base: { mode: "playlist", playlistId: "p1", playlistRotationMinutes: 120 },
      line: "Calm · Sequential · 2h",
    },
    {
      base: { mode: "playlist", playlistId: "p2", playlistPlayMode: "shuffle" },
      line: "Untitled · Shuffle · Every 3 hours",
    },
    {
      base: { mode: "playlist", playlistId: "gone" },
      line: "Untitled · Sequential · Every 3 hours",
    },
    { base: { mode: "playlist", playlistId: null }, line: "Sequential · Every 3 hours" },
  ] as const)("$base.mode with $base.playlistId", ({ base, line }) => {
    const summary = baseSummary({ ...defaultBaseConfig, ...base }, playlists);
    expect(summary.mode).toBe(base.mode);
    expect(basePlaylistLine(summary)).toBe(line);
  });
});

describe("upcoming schedules", () => {
  const at = (h: number, m: number) => new Date(2026, 5, 10, h, m, 0, 0);
  const entry = (over: Parameters<typeof createScheduleEntry>[0]) => createScheduleEntry(over);

  it.each([
    { now: at(7, 59), listed: true },
    { now: at(8, 1), listed: true },
    { now: at(8, 0), listed: true },
  ])("an 08:00 entry on every day seen at $now", ({ now, listed }) => {
    const rows = upcomingSchedules([entry({ time: "08:00" })], [], [], [], now);
    expect(rows.length === 1).toBe(listed);
  });

  it("drops disabled and far entries, orders by start and names what plays", () => {
    const now = at(12, 0);
    const tomorrow = (now.getDay() + 1) % 7;
    const rows = upcomingSchedules(
      [
        entry({ time: "09:00", label: "Tomorrow", videoMode: "single", singleVideoId: "lake" }),
        entry({
          time: "13:00",
          label: "",
          videoMode: "playlist",
          playlistId: "p1",
          displayMode: "overlay",
        }),
        entry({ time: "14:00", enabled: false }),
        entry({ time: "11:00", weekdays: [(now.getDay() + 2) % 7] }),
        entry({ time: "12:30", videoMode: "single", singleVideoId: "gone" }),
        entry({ time: "12:45", videoMode: "single", singleVideoId: "yt:abcdefghijk" }),
        entry({ time: "10:00", weekdays: [tomorrow], videoMode: "playlist", playlistId: "p2" }),
      ],
      [
        { id: "p1", name: "Calm", videoIds: [], createdAt: "", updatedAt: "" },
        { id: "p2", name: "", videoIds: [], createdAt: "", updatedAt: "" },
      ],
      [catalogVideo({ id: "lake", title: "Lake" })],
      [
        {
          id: "yt:abcdefghijk",
          videoId: "abcdefghijk",
          url: "",
          thumbnailUrl: "",
          addedAt: "2026-01-01T00:00:00.000Z",
          title: "Clip",
          channelName: "",
          channelUrl: "",
        },
      ],
      now,
    );
    expect(rows.map((r) => [r.time, r.playlistName, r.singleVideoName, r.displayMode])).toEqual([
      ["12:30", null, null, "wallpaper"],
      ["12:45", null, "Clip", "wallpaper"],
      ["13:00", "Calm", null, "overlay"],
      ["09:00", null, "Lake", "wallpaper"],
      ["10:00", null, null, "wallpaper"],
    ]);
  });
});
