import { describe, expect, it } from "vitest";
import { baseTargetKey, resolveBase, type BaseInputs } from "./base";
import { defaultBaseConfig, type BaseConfig, type PlaylistPlayback } from "./records";
import { rotationSlotAt } from "./rotation";
import { catalogVideo, inTimeZone, youtubeItem } from "./testing";

// Polar night: the fixed boundaries 5/9/17/20 apply, so 07:00 is morning.
const POLAR = { latitude: 80, longitude: 0 };
const HOUR = 3_600_000;

describe("Base resolution", () => {
  inTimeZone("UTC");

  const catalog = [
    catalogVideo("m1", "morning"),
    catalogVideo("m2", "morning"),
    catalogVideo("any", "any"),
    catalogVideo("n1", "night"),
  ];
  const yt = youtubeItem("abcdefghijk");
  const playlists = [
    {
      id: "p1",
      name: "",
      videoIds: ["gone", "yt:abcdefghijk", "n1"],
      createdAt: "",
      updatedAt: "",
    },
    { id: "dead", name: "", videoIds: ["gone", "yt:zzzzzzzzzzz"], createdAt: "", updatedAt: "" },
  ];

  const inputs = (base: Partial<BaseConfig>, extra: Partial<BaseInputs> = {}): BaseInputs => {
    const now = new Date(Date.UTC(2025, 11, 15, 7, 0));
    return {
      base: { ...defaultBaseConfig, ...base },
      playlists,
      catalog,
      youtube: [yt],
      location: POLAR,
      now,
      clock: now.getTime(),
      stored: null,
      markers: {
        currentPlaybackVideoId: null,
        enginePlaybackTargetOrigin: false,
        random: () => 0.999,
      },
      ...extra,
    };
  };

  it.each([
    [
      "single: a saved YouTube item",
      { mode: "single", singleVideoId: "yt:abcdefghijk" },
      "yt:abcdefghijk",
      null,
    ],
    ["single: a video that is gone", { mode: "single", singleVideoId: "gone" }, null, null],
    ["single: nothing pinned", { mode: "single" }, null, null],
    ["playlist: missing", { mode: "playlist", playlistId: "nope" }, null, null],
    ["playlist: nothing resolves", { mode: "playlist", playlistId: "dead" }, null, null],
    [
      "playlist: only what resolves",
      { mode: "playlist", playlistId: "p1" },
      "yt:abcdefghijk",
      ["yt:abcdefghijk", "n1"],
    ],
    ["circadian: the morning's candidates", { mode: "circadian" }, "m1", ["m1", "m2", "any"]],
  ] as const)("%s", (_name, base, desired, ids) => {
    const result = resolveBase(inputs(base), true, true);
    expect(result.desired?.id ?? null).toBe(desired);
    expect(result.playlist?.videoIds ?? null).toEqual(ids);
    if (result.playlist) expect(result.playlist).toMatchObject({ source: "base", entryId: null });
  });

  it("has no circadian video while the catalog is empty", () => {
    expect(resolveBase(inputs({}, { catalog: [] }), true, true)).toEqual({
      desired: null,
      playlist: null,
    });
  });

  describe("a stored record", () => {
    const clock = Date.UTC(2025, 11, 15, 7, 0);
    const stored: PlaylistPlayback = {
      source: "base",
      entryId: null,
      playMode: "shuffle",
      videoIds: ["m1", "m2", "any"],
      currentIndex: 0,
      rotationSlot: rotationSlotAt(60, clock) - 2,
    };

    it.each([
      ["catches up the slots the Base clock passed", true, true, stored, "any", 2],
      ["after a change of rate only re-stamps the slot", false, true, stored, "m1", 0],
      ["is not continued after a change of target", true, false, stored, "m1", 0],
      [
        "of a schedule entry is never continued",
        true,
        true,
        { ...stored, source: "schedule" as const, entryId: "e" },
        "m1",
        0,
      ],
    ])("%s", (_name, catchUp, continueStored, record, desired, index) => {
      const result = resolveBase(inputs({}, { stored: record, clock }), catchUp, continueStored);
      expect(result.desired?.id).toBe(desired);
      expect(result.playlist).toMatchObject({
        currentIndex: index,
        rotationSlot: rotationSlotAt(60, clock),
      });
    });

    it("stands still while the Base clock does", () => {
      // Real time moves on an hour (still morning); the Base clock does not.
      const now = new Date(clock + HOUR);
      const result = resolveBase(
        inputs({}, { stored: { ...stored, rotationSlot: rotationSlotAt(60, clock) }, now, clock }),
        true,
        true,
      );
      expect(result.desired?.id).toBe("m1");
    });
  });

  it.each([
    [{ mode: "single", singleVideoId: "v" }, "single:v"],
    [{ mode: "single" }, "single:"],
    [{ mode: "playlist", playlistId: "p1" }, "playlist:p1"],
    [{ mode: "circadian", playlistId: "p1" }, "circadian"],
  ] as const)("target key of %o is %s", (base, key) => {
    expect(baseTargetKey({ ...defaultBaseConfig, ...base })).toBe(key);
  });
});
