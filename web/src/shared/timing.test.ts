// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { Events } from "./events";
import {
  crossfadeSeconds,
  overlayEnterDurationMs,
  overlayExitDurationMs,
  sleep,
  smoothstep,
} from "./timing";

describe("shared timing", () => {
  it.each([
    [0, 0],
    [0.25, 0.15625],
    [0.5, 0.5],
    [0.75, 0.84375],
    [1, 1],
  ])("smoothstep(%d) = %d", (t, expected) => {
    expect(smoothstep(t)).toBeCloseTo(expected, 10);
  });

  it.each([
    ["schedule", 4000, 4000],
    ["manual", 1500, 1500],
    ["shortcut", 1500, 1500],
    ["", 1500, 1500],
  ])("an overlay started by %j fades in %d ms and out %d ms", (source, enter, exit) => {
    expect(overlayEnterDurationMs(source)).toBe(enter);
    expect(overlayExitDurationMs(source)).toBe(exit);
  });

  it("the loop crossfade is the wallpaper transition in seconds", () => {
    expect(crossfadeSeconds).toBe(1.5);
  });

  it("sleep resolves only once its time has passed", async () => {
    vi.useFakeTimers();
    try {
      let done = false;
      const p = sleep(250).then(() => (done = true));
      await vi.advanceTimersByTimeAsync(249);
      expect(done).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      await p;
      expect(done).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("event names", () => {
  it("are unique, kebab-case with at most one namespace colon", () => {
    const names = Object.values(Events);
    expect(new Set(names).size).toBe(names.length);
    for (const name of names) expect(name).toMatch(/^[a-z]+(-[a-z]+)*(:[a-z]+(-[a-z]+)*)?$/);
  });
});
