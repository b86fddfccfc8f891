import { describe, expect, it } from "vitest";
import {
  createPlaylist,
  createScheduleEntry,
  defaultBaseConfig,
  type PlaylistPlayback,
} from "../../engine/records";
import { catalogVideo, inTimeZone, youtubeItem } from "../../engine/testing";
import { defaultShortcutMap } from "../shortcuts/table";
import { buildTrayPanelState, shortRotationLabel, type TrayStateInputs } from "./trayState";

inTimeZone("UTC");

// Wednesday 2026-03-04, 12:00 local.
const NOON = new Date("2026-03-04T12:00:00Z");

const river = {
  ...catalogVideo("river"),
  title: "River",
  hasAudio: true,
  place: "Forest",
  moods: ["calm", "x"],
};
const dune = { ...catalogVideo("dune"), title: "Dune", thumbnailPath: "https://t/dune.jpg" };
const lake = { ...catalogVideo("lake"), title: "Lake" };
const stream = { ...youtubeItem("abcdefghijk"), title: "Stream", channelName: "Chan" };

function inputs(over: Partial<TrayStateInputs> = {}): TrayStateInputs {
  return {
    style: "dashboard",
    wallpaperActive: true,
    muted: false,
    currentVideo: null,
    activeYouTube: null,
    currentTime: 0,
    duration: 0,
    isLive: false,
    volume: 0.7,
    playback: null,
    base: { ...defaultBaseConfig },
    schedule: { entries: [] },
    playlists: [createPlaylist({ id: "p1", name: "Calm", videoIds: ["river", "dune"] })],
    catalog: [river, dune, lake],
    youtube: [stream],
    shortcuts: defaultShortcutMap(),
    ...over,
  };
}

const playback = (videoIds: string[], currentIndex = 0, over: Partial<PlaylistPlayback> = {}) =>
  ({
    source: "base",
    entryId: null,
    playMode: "sequential",
    videoIds,
    currentIndex,
    ...over,
  }) as PlaylistPlayback;

describe("the panel's snapshot", () => {
  it.each([
    [45, "45m"],
    [90, "1h 30m"],
    [1500, "25h"],
    [2880, "2d"],
    [20160, "2w"],
    [60, "1h"],
    [0, null],
  ])("rotation %i minutes reads %s", (minutes, label) => {
    expect(shortRotationLabel(minutes)).toBe(label);
  });

  it.each([
    [
      "a catalog video",
      { currentVideo: river },
      { title: "River", subtitle: "Forest · calm", isYouTube: false, volumeEnabled: true },
    ],
    [
      "a silent catalog video without place or mood",
      { currentVideo: { ...lake, hasAudio: false } },
      { title: "Lake", subtitle: null, volumeEnabled: false },
    ],
    [
      "a YouTube item",
      { activeYouTube: stream },
      { title: "Stream", subtitle: "Chan", isYouTube: true, volumeEnabled: true },
    ],
    ["nothing", {}, { title: null, subtitle: null, thumbnailUrl: null, volumeEnabled: false }],
  ])("names what plays: %s", (_name, over, expected) => {
    expect(buildTrayPanelState(inputs(over), NOON)).toMatchObject(expected);
  });

  it.each([
    [
      "the position of the video on the wallpaper",
      inputs({ currentVideo: dune, playback: playback(["river", "dune", "lake"], 0) }),
      {
        playlistPosition: "2 / 3",
        playlistCurrentIndex: 1,
        playlistPrevTitle: "River",
        playlistNextTitle: "Lake",
      },
    ],
    [
      "the stored index when the wallpaper is not among the videos",
      inputs({ currentVideo: river, playback: playback(["dune", "lake"], 3) }),
      {
        playlistPosition: "2 / 2",
        playlistCurrentIndex: 1,
        playlistHasPrev: true,
        playlistHasNext: true,
      },
    ],
    [
      "one video: no neighbours",
      inputs({ playback: playback(["river"]) }),
      {
        playlistPosition: "1 / 1",
        playlistHasPrev: false,
        playlistHasNext: false,
        playlistPrevTitle: null,
        playlistNextTitle: null,
      },
    ],
    [
      "a missing video titled by its id",
      inputs({ playback: playback(["gone", "yt:abcdefghijk"]) }),
      {
        playlistItems: [
          { id: "gone", title: "gone", thumbnailUrl: null },
          { id: "yt:abcdefghijk", title: "Stream", thumbnailUrl: null },
        ],
        playlistNextTitle: "Stream",
        playlistPrevTitle: "Stream",
      },
    ],
    [
      "a Base playback while the Base is circadian",
      inputs({
        base: { ...defaultBaseConfig, mode: "circadian", playlistId: "p1" },
        playback: playback(["dune"]),
      }),
      {
        playlistId: null,
        playlistName: null,
        playlistItems: [{ id: "dune", title: "Dune", thumbnailUrl: "https://t/dune.jpg" }],
      },
    ],
    [
      "a schedule playback names its entry's playlist",
      inputs({
        schedule: { entries: [createScheduleEntry({ id: "e", playlistId: "p1" })] },
        playback: playback(["river"], 0, { source: "schedule", entryId: "e" }),
      }),
      { playlistId: "p1", playlistName: "Calm" },
    ],
    [
      "no playback",
      inputs(),
      { playlistId: null, playlistItems: null, playlistPosition: null, playlistCurrentIndex: null },
    ],
  ])("playlist: %s", (_name, given, expected) => {
    expect(buildTrayPanelState(given, NOON)).toMatchObject(expected);
  });

  const at = (time: string, label = "", over = {}) =>
    createScheduleEntry({ id: `${time}${label}`, time, label, ...over });

  it.each([
    [
      "from the next entry on, wrapping",
      [at("18:00", "Eve"), at("08:00", "Tea"), at("12:30"), at("09:00", "", { weekdays: [1] })],
      {
        nextScheduleLabel: "12:30",
        schedules: ["12:30", "18:00 Eve", "08:00 Tea"],
        scheduleTotalCount: 3,
      },
    ],
    [
      "after the last entry of the day: the first of the day",
      [at("11:00", "Late"), at("06:00", "Early")],
      {
        nextScheduleLabel: "06:00 · Early",
        schedules: ["06:00 Early", "11:00 Late"],
        scheduleTotalCount: 2,
      },
    ],
    [
      "an entry at the current minute is not later",
      [at("12:00", "Now"), at("13:00", "Next")],
      {
        nextScheduleLabel: "13:00 · Next",
        schedules: ["13:00 Next", "12:00 Now"],
        scheduleTotalCount: 2,
      },
    ],
    [
      "every entry disabled",
      [at("14:00", "Off", { enabled: false })],
      { nextScheduleLabel: null, schedules: null, scheduleTotalCount: 0 },
    ],
  ])("schedule: %s", (_name, entries, expected) => {
    const state = buildTrayPanelState(inputs({ schedule: { entries } }), NOON);
    expect({
      nextScheduleLabel: state.nextScheduleLabel,
      schedules: state.schedules?.map((s) => `${s.time}${s.label ? ` ${s.label}` : ""}`) ?? null,
      scheduleTotalCount: state.scheduleTotalCount,
    }).toEqual(expected);
  });

  it.each([
    [
      "circadian",
      { mode: "circadian" },
      { baseSummary: "Circadian", basePlayMode: null, basePlaylistName: null },
    ],
    [
      "single",
      { mode: "single", singleVideoId: "dune" },
      { baseSummary: "Single", baseFixedVideoId: "dune" },
    ],
    [
      "playlist",
      {
        mode: "playlist",
        playlistId: "p1",
        playlistPlayMode: "shuffle",
        playlistRotationMinutes: 90,
      },
      {
        baseSummary: "Calm",
        basePlaylistName: "Calm",
        basePlayMode: "shuffle",
        baseRotationLabel: "1h 30m",
      },
    ],
    [
      "a lost playlist",
      { mode: "playlist", playlistId: "gone" },
      { baseSummary: "Playlist", basePlaylistName: null },
    ],
    ["not enabled", { enabled: false }, { baseSummary: null }],
  ])("Base: %s", (_name, base, expected) => {
    const state = buildTrayPanelState(
      inputs({ base: { ...defaultBaseConfig, ...base } as never }),
      NOON,
    );
    expect(state).toMatchObject(expected);
  });

  it("offers the catalog videos before the saved YouTube items", () => {
    const state = buildTrayPanelState(inputs({ catalog: [river] }), NOON);
    expect(state.videoOptions).toEqual([
      { id: "river", title: "River", subtitle: "Forest · calm", thumbnailUrl: null },
      { id: "yt:abcdefghijk", title: "Stream", subtitle: "Chan", thumbnailUrl: "" },
    ]);
    expect(state.playlists).toEqual([{ id: "p1", name: "Calm", videoIds: ["river", "dune"] }]);
  });
});
