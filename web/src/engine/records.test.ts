import { describe, expect, it, vi } from "vitest";
import { RecordStore } from "./recordStore";
import {
  BASE_PLAYLIST_NOTICE,
  circadianRotationPresets,
  createScheduleEntry,
  defaultBaseConfig,
  maxAmountForUnit,
  migrateBaseConfig,
  migratePlaylists,
  migrateScheduleConfig,
  minutesOfDay,
  nextOccurrence,
  normalizePlaylistRotationMinutes,
  playlistRotationPresets,
  rotationLabel,
  splitRotationMinutes,
  StorageKeys,
} from "./records";
import { fixedEnv, inTimeZone, MemoryStorage } from "./testing";

const NOW = "2025-03-07T08:00:00.000Z";

describe("Base migration", () => {
  it.each([
    ["nothing stored", undefined, defaultBaseConfig, null],
    ["an array", [1, 2], defaultBaseConfig, null],
    ["a number", 7, defaultBaseConfig, null],
    [
      "the old collection shape",
      { mode: "collection", collectionId: "p1", rotationMinutes: 45 },
      { ...defaultBaseConfig, mode: "playlist", playlistId: "p1", playlistRotationMinutes: 45 },
      null,
    ],
    [
      "playlist mode without a playlist",
      { mode: "playlist", playlistId: null },
      defaultBaseConfig,
      BASE_PLAYLIST_NOTICE,
    ],
    [
      "values out of range",
      {
        mode: "single",
        singleVideoId: 3,
        circadianRotationMinutes: 0.4,
        playlistRotationMinutes: 600000,
        enabled: false,
      },
      {
        ...defaultBaseConfig,
        mode: "single",
        circadianRotationMinutes: 1,
        playlistRotationMinutes: 525600,
      },
      null,
    ],
    [
      "a circadian rotation too long, an unknown mode, an odd play mode",
      {
        mode: "weird",
        circadianRotationMinutes: 5000,
        collectionPlayMode: "shuffle",
        playlistPlayMode: "random",
      },
      { ...defaultBaseConfig, circadianRotationMinutes: 720 },
      null,
    ],
    [
      "a legacy play mode when the current one is missing",
      {
        mode: "playlist",
        playlistId: "p",
        collectionPlayMode: "shuffle",
        collectionRotationMinutes: 30,
      },
      {
        ...defaultBaseConfig,
        mode: "playlist",
        playlistId: "p",
        playlistPlayMode: "shuffle",
        playlistRotationMinutes: 30,
      },
      null,
    ],
  ])("%s", (_name, stored, config, notice) => {
    const result = migrateBaseConfig(stored);
    expect(result.config).toEqual(config);
    expect(Object.keys(result.config)).toEqual(Object.keys(defaultBaseConfig));
    expect(result.notice).toBe(notice);
  });
});

describe("playlist migration", () => {
  it("keeps text items, names a missing id and drops what is not an object", () => {
    const warn = vi.fn();
    const result = migratePlaylists(
      { collections: [{ name: "A", videoIds: ["lake", 7, "yt:abcdefghijk"] }, 3, [4]] },
      fixedEnv(NOW),
      warn,
    );
    expect(result.playlists).toEqual([
      {
        id: "uuid-1",
        name: "A",
        videoIds: ["lake", "yt:abcdefghijk"],
        createdAt: NOW,
        updatedAt: NOW,
      },
    ]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      "[playlists] migration: entry has no valid id, generating new UUID (schedule references may break)",
      "[playlists] migration: dropping non-object entry",
      "[playlists] migration: dropping non-object entry",
    ]);
  });

  it.each([
    ["an array", [{ id: "x" }]],
    ["a text", "oops"],
  ])("resets %s with a warning", (_name, stored) => {
    const warn = vi.fn();
    expect(migratePlaylists(stored, fixedEnv(), warn).playlists).toEqual([]);
    expect(warn).toHaveBeenCalledWith(
      "[playlists] migration: stored value is not an object, resetting",
      expect.any(String),
    );
  });
});

describe("schedule migration", () => {
  it("turns inline items into a playlist the entry points at", () => {
    const result = migrateScheduleConfig(
      {
        entries: [
          { id: "e1", label: "Lunch", collectionVideoIds: ["a", 5, "b"], rotationMinutes: 45 },
        ],
      },
      fixedEnv(NOW),
      vi.fn(),
    );
    expect(result.generatedPlaylists).toEqual([
      {
        id: "uuid-1",
        name: "Lunch playlist",
        videoIds: ["a", "b"],
        createdAt: NOW,
        updatedAt: NOW,
      },
    ]);
    expect(result.config.entries[0]).toMatchObject({
      id: "e1",
      playlistId: "uuid-1",
      playlistRotationMinutes: 45,
    });
  });

  it.each([
    ["legacy circadian flag", { id: "e", circadian: true }, null],
    ["weekdays out of range", { id: "e", weekdays: [1, 9, "2", 1.5] }, { weekdays: [1] }],
    [
      "no enabled flag",
      { id: "e" },
      { enabled: true, weekdays: [0, 1, 2, 3, 4, 5, 6], displayMode: "wallpaper" },
    ],
    [
      "a legacy single video",
      { id: "e", videoId: "v9", videoMode: "other" },
      { videoMode: "single", singleVideoId: "v9" },
    ],
    [
      "collection mode",
      { id: "e", videoMode: "collection", collectionId: "c" },
      { videoMode: "playlist", playlistId: "c" },
    ],
    [
      "defaults for wrong types",
      { id: 4, time: 800, durationMinutes: "30", displayMode: "overlay", enabled: false, label: 3 },
      {
        id: "uuid-1",
        time: "08:00",
        durationMinutes: 30,
        displayMode: "overlay",
        enabled: false,
        label: "",
      },
    ],
    ["a zero legacy rotation", { id: "e", rotationMinutes: 0 }, { playlistRotationMinutes: 180 }],
  ])("%s", (_name, entry, expected) => {
    const { entries } = migrateScheduleConfig({ entries: [entry] }, fixedEnv(), vi.fn()).config;
    if (expected === null) expect(entries).toEqual([]);
    else expect(entries[0]).toMatchObject(expected);
  });

  it.each([
    ["an array", [{ id: "e" }]],
    ["a number", 3],
  ])("resets %s with a warning", (_name, stored) => {
    const warn = vi.fn();
    expect(migrateScheduleConfig(stored, fixedEnv(), warn)).toEqual({
      config: { entries: [] },
      generatedPlaylists: [],
    });
    expect(warn).toHaveBeenCalledWith(
      "[schedule] migration: stored value is not an object, resetting",
      expect.any(String),
    );
  });
});

describe("rotation labels and units", () => {
  it.each([
    [150, playlistRotationPresets, "Every 150 minutes"],
    [2880, playlistRotationPresets, "Every 2 days"],
    [1, playlistRotationPresets, "Every 1 minutes"],
    [120, circadianRotationPresets, "Every 2 hours"],
    [120, playlistRotationPresets, "Every 2 hours"],
    [20160, playlistRotationPresets, "Every 2 weeks"],
    [1440, playlistRotationPresets, "Every day"],
  ])("%i minutes", (minutes, presets, label) => {
    expect(rotationLabel(minutes, presets)).toBe(label);
  });

  it.each([
    [0, 0, "minutes"],
    [-5, -5, "minutes"],
    [90, 90, "minutes"],
    [10080, 1, "weeks"],
  ])("splits %i into %i %s", (minutes, amount, unit) => {
    expect(splitRotationMinutes(minutes)).toMatchObject({ amount, unit: { value: unit } });
  });

  it.each([
    [179.5, 180],
    [0, 1],
    [1e9, 525600],
    [NaN, 180],
    ["60", 180],
  ])("normalizes a playlist rotation of %s to %i", (value, expected) => {
    expect(normalizePlaylistRotationMinutes(value)).toBe(expected);
  });

  it("fits whole units into a maximum", () => {
    expect(maxAmountForUnit("weeks", 720)).toBe(1);
    expect(maxAmountForUnit("hours", 720)).toBe(12);
    expect(maxAmountForUnit("fortnights", 720)).toBe(1);
    expect(minutesOfDay("07:30")).toBe(450);
  });
});

describe("next occurrence", () => {
  inTimeZone("Europe/Berlin");
  const mondays = createScheduleEntry({ time: "08:00", weekdays: [1] }, fixedEnv());

  // Local times, built inside the test once the zone is in force.
  const local = (parts: number[] | null) =>
    parts ? new Date(2025, parts[0], parts[1], parts[2], parts[3]) : null;
  it.each([
    ["on the Monday at 08:00:00 itself", [2, 10, 8, 0], null],
    ["on the Sunday before", [2, 9, 9, 0], [2, 10, 8, 0]],
    ["on the Monday at 07:59", [2, 10, 7, 59], [2, 10, 8, 0]],
    // The clocks go forward in the night to Sunday 30 March.
    ["across the change to summer time", [2, 29, 12, 0], [2, 31, 8, 0]],
  ])("%s", (_name, from, expected) => {
    const next = nextOccurrence(mondays, local(from) as Date);
    expect(next).toEqual(local(expected));
    if (next) expect([next.getHours(), next.getMinutes()]).toEqual([8, 0]);
  });

  it("is null for a disabled entry or one without days", () => {
    const from = new Date(2025, 2, 9);
    expect(nextOccurrence({ ...mondays, enabled: false }, from)).toBeNull();
    expect(nextOccurrence({ ...mondays, weekdays: [] }, from)).toBeNull();
  });
});

describe("RecordStore", () => {
  const quiet = () => ({ log: vi.fn(), warn: vi.fn() });

  it("writes a migrated Base back once, in the seven-field form", () => {
    const storage = new MemoryStorage({
      [StorageKeys.baseConfig]: { mode: "collection", collectionId: "p1", rotationMinutes: 45 },
    });
    const setItem = vi.spyOn(storage, "setItem");
    const records = new RecordStore({ storage, env: fixedEnv(), log: quiet() });
    const first = records.readBaseConfig();
    records.readBaseConfig();
    expect(setItem).toHaveBeenCalledTimes(1);
    expect(storage.getItem(StorageKeys.baseConfig)).toBe(JSON.stringify(first));
    expect(first).toMatchObject({
      mode: "playlist",
      playlistId: "p1",
      playlistRotationMinutes: 45,
    });
  });

  it("queues the playlist-mode notice once however often the Base is read", () => {
    const storage = new MemoryStorage({ [StorageKeys.baseConfig]: { mode: "playlist" } });
    // Not loaded yet: no write-back, so every read sees the old shape again.
    let loaded = false;
    const records = new RecordStore({
      storage,
      env: fixedEnv(),
      log: quiet(),
      isLoaded: () => loaded,
    });
    records.readBaseConfig();
    records.readBaseConfig();
    loaded = true;
    records.readBaseConfig();
    expect(records.takeBaseMigrationNotices()).toEqual([BASE_PLAYLIST_NOTICE]);
    expect(records.takeBaseMigrationNotices()).toEqual([]);
    // The write-back makes the next page silent.
    const next = new RecordStore({ storage, env: fixedEnv(), log: quiet() });
    next.readBaseConfig();
    expect(next.takeBaseMigrationNotices()).toEqual([]);
  });

  it("keeps an unreadable value aside instead of overwriting it with defaults", () => {
    const storage = new MemoryStorage({
      [StorageKeys.baseConfig]: "{not json",
      [StorageKeys.playlists]: "[[",
    });
    const log = quiet();
    const records = new RecordStore({ storage, env: fixedEnv(), log });
    expect(records.readBaseConfig()).toEqual(defaultBaseConfig);
    expect(records.readPlaylists()).toEqual([]);
    expect(storage.getItem(StorageKeys.baseConfig)).toBe("{not json");
    expect(storage.getItem(`${StorageKeys.baseConfig}:unreadable`)).toBe("{not json");
    expect(storage.getItem(`${StorageKeys.playlists}:unreadable`)).toBe("[[");
    // A later write by the user leaves the kept copy alone.
    records.writeBaseConfig({ ...defaultBaseConfig, mode: "single" });
    records.readBaseConfig();
    expect(storage.getItem(`${StorageKeys.baseConfig}:unreadable`)).toBe("{not json");
    expect(log.warn).toHaveBeenCalledTimes(2);
  });

  it("uses the legacy playlists when the current key is empty, and stores them under the new key", () => {
    const legacy = {
      collections: [{ id: "c1", name: "Old", videoIds: ["a"], createdAt: NOW, updatedAt: NOW }],
    };
    const storage = new MemoryStorage({
      [StorageKeys.playlists]: { playlists: [] },
      [StorageKeys.legacyPlaylists]: legacy,
    });
    const log = quiet();
    const records = new RecordStore({ storage, env: fixedEnv(), log });
    expect(records.readPlaylists().map((p) => p.id)).toEqual(["c1"]);
    expect(storage.json(StorageKeys.playlists)).toEqual({ playlists: legacy.collections });
    expect(storage.json(StorageKeys.legacyPlaylists)).toEqual(legacy);
    expect(log.log).toHaveBeenCalledWith(
      "[playlists] migrating from old storage key 'nolu:collections'",
    );
  });

  it("runs the schedule migration once and puts the new playlists first", () => {
    const existing = { id: "p0", name: "Mine", videoIds: [], createdAt: NOW, updatedAt: NOW };
    const storage = new MemoryStorage({
      [StorageKeys.scheduleConfig]: {
        entries: [{ id: "e1", label: "Lunch", collectionVideoIds: ["a", "b"] }],
      },
      [StorageKeys.playlists]: { playlists: [existing] },
    });
    const records = new RecordStore({ storage, env: fixedEnv(NOW), log: quiet() });
    const made = records.runScheduleMigrationOnce();
    expect(made.map((p) => p.name)).toEqual(["Lunch playlist"]);
    expect(records.runScheduleMigrationOnce()).toEqual([]);
    expect(records.readPlaylists().map((p) => p.id)).toEqual([made[0].id, "p0"]);
    expect(records.readScheduleConfig().entries[0]).toMatchObject({
      videoMode: "single",
      playlistId: made[0].id,
    });
    // A second page start finds nothing left to turn into a playlist.
    const again = new RecordStore({ storage, env: fixedEnv(NOW), log: quiet() });
    expect(again.runScheduleMigrationOnce()).toEqual([]);
    expect(again.readPlaylists()).toHaveLength(2);
  });

  it("takes the rotation record from its legacy key once", () => {
    const record = {
      source: "base",
      entryId: null,
      playMode: "sequential",
      videoIds: ["a", "b"],
      currentIndex: 1,
    };
    const storage = new MemoryStorage({ [StorageKeys.legacyPlaylistPlayback]: record });
    const records = new RecordStore({ storage, env: fixedEnv(), log: quiet() });
    expect(records.readPlaylistPlayback()).toEqual(record);
    expect(storage.json(StorageKeys.playlistPlayback)).toEqual(record);
    records.writePlaylistPlayback(null);
    expect(records.readPlaylistPlayback()).toBeNull();
  });
});
