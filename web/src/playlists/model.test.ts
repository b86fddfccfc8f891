// @vitest-environment node
import { describe, expect, it } from "vitest";
import { catalogVideo } from "../library/testing/videos";
import type { YouTubeVideoItem } from "../library/youtube/types";
import type { Playlist, PlaylistPlayback } from "../engine/records";
import {
  deletePlaylistMessage,
  itemKeys,
  moveItem,
  pickerSections,
  playFromIndex,
  playlistCardLabel,
  selectAllTarget,
  sortPlaylists,
  thumbnailLayout,
  toggleItem,
} from "./model";
import {
  cleanAmountText,
  customRowFor,
  minutesFor,
  scrubAmount,
  stepAmount,
  typedAmount,
} from "./rotationControl";

const playlist = (over: Partial<Playlist>): Playlist => ({
  id: "p",
  name: "",
  videoIds: [],
  createdAt: "",
  updatedAt: "",
  ...over,
});

const yt = (id: string): YouTubeVideoItem => ({
  id: `yt:${id}`,
  videoId: id,
  url: "",
  thumbnailUrl: "",
  addedAt: "2026-01-01T00:00:00.000Z",
  title: id,
  channelName: "",
  channelUrl: "",
});

describe("playlist display rules", () => {
  it.each([
    [[], "empty"],
    [["a"], "single"],
    [["a", "missing"], "duo"],
    [["a", "a", "b"], "trio"],
    [["a", "b", "c", "d", "e"], "quad"],
  ])("a cover of %j is %s", (ids, layout) => {
    expect(thumbnailLayout(ids)).toBe(layout);
  });

  it.each([
    [playlist({ name: "Calm", videoIds: ["a"] }), "Open Calm, 1 video"],
    [playlist({ name: "", videoIds: [] }), "Open playlist, 0 videos"],
    [playlist({ name: "Mix", videoIds: ["a", "a"] }), "Open Mix, 2 videos"],
  ])("card label of %o", (p, label) => {
    expect(playlistCardLabel(p)).toBe(label);
  });

  it("lists newest first by the creation text", () => {
    const list = ["2026-01-02", "2026-03-01", "2025-12-31"].map((createdAt) =>
      playlist({ id: createdAt, createdAt }),
    );
    expect(sortPlaylists(list).map((p) => p.id)).toEqual([
      "2026-03-01",
      "2026-01-02",
      "2025-12-31",
    ]);
  });

  it.each([
    [{ entries: 0, base: false }, "This can't be undone."],
    [
      { entries: 1, base: false },
      "Used by 1 schedule entry.\nDeleting will clear those references.",
    ],
    [
      { entries: 2, base: true },
      "Used by 2 schedule entries and Base.\nDeleting will clear those references.",
    ],
    [{ entries: 0, base: true }, "Used by Base.\nDeleting will clear those references."],
  ])("deleting with references %o says %j", (refs, message) => {
    expect(deletePlaylistMessage(refs)).toBe(message);
  });
});

describe("editing items", () => {
  it.each([
    { ids: ["a", "b"], id: "c", result: ["a", "b", "c"] },
    { ids: ["a", "b", "a"], id: "a", result: ["b"] },
  ])("toggling $id in $ids", ({ ids, id, result }) => {
    expect(toggleItem(ids, id)).toEqual(result);
  });

  it.each([
    { from: 0, to: 2, result: ["b", "c", "a", "d"] },
    { from: 3, to: 0, result: ["d", "a", "b", "c"] },
    { from: 1, to: 1, result: ["a", "b", "c", "d"] },
    { from: 1, to: 9, result: ["a", "b", "c", "d"] },
  ])("moving $from to $to", ({ from, to, result }) => {
    expect(moveItem(["a", "b", "c", "d"], from, to)).toEqual(result);
  });

  it("keys duplicates apart", () => {
    expect(itemKeys(["a", "b", "a"])).toEqual(["a#0", "b#0", "a#1"]);
  });
});

describe("play from here", () => {
  const record: PlaylistPlayback = {
    source: "base",
    entryId: null,
    playMode: "shuffle",
    videoIds: ["c", "a", "b", "a"],
    currentIndex: 0,
  };
  it.each([
    { record, id: "b", result: { kind: "jump", index: 2 } },
    { record, id: "a", result: { kind: "jump", index: 1 } },
    { record, id: "z", warning: "videoId not found in playback videoIds" },
    { record: null, id: "a", warning: "activePlaylistPlayback is null" },
  ])("$id in $record.videoIds", ({ record: r, id, result, warning }) => {
    const got = playFromIndex(r, id);
    if (result) expect(got).toEqual(result);
    else expect(got.kind === "warn" && got.message).toContain(warning);
  });
});

describe("video picker", () => {
  const catalog = [
    catalogVideo({ id: "night", popularity: 1, timeOfDay: "night" }),
    catalogVideo({ id: "any", popularity: 2, timeOfDay: "any" }),
    catalogVideo({ id: "day", popularity: 3, timeOfDay: "day" }),
  ];
  const sections = (period: string | null, youtube: YouTubeVideoItem[] = []) =>
    pickerSections(catalog, youtube, period).map((s) => [s.key, s.videos.map((v) => v.id)]);

  it.each([
    { period: null, youtube: [], result: [["all", ["day", "any", "night"]]] },
    {
      period: "night",
      youtube: [yt("abcdefghijk")],
      result: [
        ["recommended", ["any", "night"]],
        ["all", ["day"]],
        ["youtube", ["yt:abcdefghijk"]],
      ],
    },
  ])("sections for period $period", ({ period, youtube, result }) => {
    expect(sections(period, youtube)).toEqual(result);
  });

  it.each([
    { selected: 0, result: ["night", "any", "day", "yt:abcdefghijk"] },
    { selected: 3, result: ["night", "any", "day", "yt:abcdefghijk"] },
    { selected: 4, result: [] },
  ])("Select all with $selected chosen", ({ selected, result }) => {
    expect(selectAllTarget(selected, catalog, [yt("abcdefghijk")])).toEqual(result);
  });
});

describe("rotation interval control", () => {
  it.each([
    {
      minutes: 120,
      units: ["minutes", "hours", "days", "weeks"],
      row: { amount: 2, unit: "hours" },
    },
    { minutes: 7, units: ["minutes", "hours"], row: { amount: 7, unit: "minutes" } },
    {
      minutes: 20160,
      units: ["minutes", "hours", "days", "weeks"],
      row: { amount: 2, unit: "weeks" },
    },
    { minutes: 1440, units: ["minutes", "hours"], row: { amount: 1, unit: "hours" } },
  ] as const)("$minutes minutes show as $row.amount $row.unit", ({ minutes, units, row }) => {
    expect(customRowFor(minutes, units)).toEqual(row);
  });

  it.each([
    { start: 7, steps: 1, unit: "minutes", max: 9999, result: 10 },
    { start: 7, steps: -1, unit: "minutes", max: 9999, result: 5 },
    { start: 7, steps: 2, unit: "minutes", max: 9999, result: 15 },
    { start: 10, steps: 2, unit: "minutes", max: 9999, result: 20 },
    { start: 5, steps: -3, unit: "minutes", max: 9999, result: 1 },
    { start: 11, steps: 4, unit: "hours", max: 12, result: 12 },
    { start: 3, steps: 0, unit: "hours", max: 12, result: 3 },
  ] as const)("scrubbing $steps steps from $start $unit", ({ start, steps, unit, max, result }) => {
    expect(scrubAmount(start, steps, unit, max)).toBe(result);
  });

  it.each([
    { text: "12a3", cleaned: "123", amount: 123 },
    { text: "99999", cleaned: "9999", amount: 9999 },
    { text: "0", cleaned: "0", amount: null },
    { text: "", cleaned: "", amount: null },
  ])("typing $text", ({ text, cleaned, amount }) => {
    expect(cleanAmountText(text)).toBe(cleaned);
    expect(typedAmount(cleanAmountText(text))).toBe(amount);
  });

  it.each([
    { text: "", delta: 1, unit: "hours", max: 720, result: 2 },
    { text: "12", delta: 1, unit: "hours", max: 720, result: 12 },
    { text: "1", delta: -1, unit: "minutes", max: 720, result: 1 },
  ] as const)("arrow $delta on '$text' $unit", ({ text, delta, unit, max, result }) => {
    expect(stepAmount(text, delta, unit, max)).toBe(result);
  });

  it.each([
    { amount: 2, unit: "hours", max: 525600, result: 120 },
    { amount: 9999, unit: "weeks", max: 525600, result: 525600 },
    { amount: 13, unit: "hours", max: 720, result: 720 },
  ] as const)("$amount $unit within $max", ({ amount, unit, max, result }) => {
    expect(minutesFor(amount, unit, max)).toBe(result);
  });
});
