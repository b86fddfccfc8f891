import { describe, expect, it } from "vitest";
import { clockText, playlistOptionLabel, scrubbed, stepSnap, typedDuration } from "./editing";

describe("editor arithmetic", () => {
  it.each([
    [10, 1, 5, 15],
    [12, 1, 5, 15],
    [12, 2, 5, 20],
    [12, -1, 5, 10],
    [12, -2, 5, 5],
    [12, 0, 5, 12],
    [12, 3, 0, 15],
  ])("step-snap(%i, %i, %i) = %i", (v, k, s, expected) => {
    expect(stepSnap(v, k, s)).toBe(expected);
  });

  it.each([
    ["one step left from 00:02", 2, -8, "00:00"],
    ["two steps left from 00:02", 2, -16, "23:55"],
    ["past midnight", 1435, 8, "00:00"],
    ["a small twitch", 600, 3, "10:00"],
  ])("the time scrubber: %s", (_name, start, dx, expected) => {
    expect(clockText(scrubbed(start, dx, { step: 5, wrap: 1440 }))).toBe(expected);
  });

  it.each([
    [30, -80, 5],
    [1435, 80, 1439],
  ])("the duration scrubber clamps %i moved %ipx to %i", (start, dx, expected) => {
    expect(scrubbed(start, dx, { step: 5, min: 5, max: 1439 })).toBe(expected);
  });

  it.each([
    ["3", 30, 5],
    ["0", 30, 30],
    ["", 30, 30],
    ["abc", 30, 30],
    ["-10", 30, 30],
    ["44.6", 30, 45],
    ["5000", 30, 1439],
  ])("a typed duration %j (was %i) becomes %i", (text, current, expected) => {
    expect(typedDuration(text, current)).toBe(expected);
  });

  it.each([
    ["", 0, "Untitled (0)"],
    ["Calm", 3, "Calm (3)"],
    ["x".repeat(24), 1, `${"x".repeat(24)} (1)`],
    ["x".repeat(25), 1, `${"x".repeat(24)}... (1)`],
    ["🌊".repeat(25), 2, `${"🌊".repeat(24)}... (2)`],
  ])("playlist %j with %i videos reads %j", (name, count, expected) => {
    expect(playlistOptionLabel(name, count)).toBe(expected);
  });
});
