import { createStore } from "jotai";
import { describe, expect, it } from "vitest";
import { wallpaperActiveAtom } from "../main/wallpaper/state";
import { StorageKeys } from "./records";
import { baseClock } from "./rotation";
import { pauseOffsetAtom } from "./state";
import { trackAmbientPause } from "./pauseTracking";

const MIN = 60_000;

describe("pause tracking", () => {
  it.each([
    // What the program was not running counts as paused when a pause was open ...
    [
      "an open pause stays open",
      { accumulatedPausedMs: 10, pauseStartedAtMs: 1_000 },
      { accumulatedPausedMs: 10, pauseStartedAtMs: 1_000 },
    ],
    // ... and as played when none was.
    [
      "a closed record opens one at start",
      { accumulatedPausedMs: 10, pauseStartedAtMs: null },
      { accumulatedPausedMs: 10, pauseStartedAtMs: 5 * MIN },
    ],
    [
      "no record starts from zero",
      undefined,
      { accumulatedPausedMs: 0, pauseStartedAtMs: 5 * MIN },
    ],
  ])("at start-up with the wallpaper off: %s", (_name, stored, expected) => {
    if (stored) localStorage.setItem(StorageKeys.pauseOffset, JSON.stringify(stored));
    const store = createStore();
    const stop = trackAmbientPause(store, { now: () => 5 * MIN });
    expect(store.get(pauseOffsetAtom)).toEqual(expected);
    expect(JSON.parse(localStorage.getItem(StorageKeys.pauseOffset) ?? "null")).toEqual(expected);
    stop();
  });

  it("adds each pause and lets the Base clock lag by it", () => {
    let now = 10 * 60 * MIN;
    const store = createStore();
    const stop = trackAmbientPause(store, { now: () => now });
    now += 5 * MIN;
    store.set(wallpaperActiveAtom, true);
    now += 60 * MIN;
    store.set(wallpaperActiveAtom, false);
    now += 30 * MIN;
    store.set(wallpaperActiveAtom, true);
    expect(store.get(pauseOffsetAtom)).toEqual({
      accumulatedPausedMs: 35 * MIN,
      pauseStartedAtMs: null,
    });
    now += 10 * MIN;
    expect(baseClock(store.get(pauseOffsetAtom), now)).toBe(now - 35 * MIN);
    stop();
    store.set(wallpaperActiveAtom, false);
    expect(store.get(pauseOffsetAtom)?.pauseStartedAtMs).toBeNull();
  });
});
