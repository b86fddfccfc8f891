// @vitest-environment node
import { describe, expect, it } from "vitest";
import { ProgressClock } from "./progressClock";

describe("the seek bar's clock", () => {
  it.each([
    // report offset from the prediction, ms since play started, jumps?
    ["0.8 s off, 2 s after play started", 0.8, 2000, true],
    ["0.8 s off, within 1 s of play", 0.8, 900, false],
    ["0.4 s off, long after play", 0.4, 5000, false],
    ["1.2 s off, just after play", 1.2, 500, true],
  ])("%s", (_, offset, sincePlay, jumps) => {
    const clock = new ProgressClock(0, false);
    clock.setPlaying(true, 1000);
    const now = 1000 + sincePlay;
    const predicted = clock.predicted(now);
    clock.report(predicted + offset, now);
    expect(clock.predicted(now)).toBeCloseTo(jumps ? predicted + offset : predicted);
  });

  it("ignores reports within the grace period after a user seek", () => {
    const clock = new ProgressClock(0, true);
    clock.seek(100, 5000);
    clock.report(10, 5300);
    expect(clock.predicted(5300)).toBeCloseTo(100.3);
    clock.report(10, 5600);
    expect(clock.predicted(5600)).toBe(10);
  });

  it("pausing freezes at the predicted time, not the last report", () => {
    const clock = new ProgressClock(0, true);
    clock.report(3, 3000);
    clock.setPlaying(false, 4500);
    expect(clock.predicted(9000)).toBeCloseTo(4.5);
  });

  it.each([
    [0, 0],
    [-1, 0],
    [4, 0.5],
    [1, 1],
  ])("duration %d gives fraction %d at 2 s", (duration, fraction) => {
    const clock = new ProgressClock(0, true);
    expect(clock.fraction(duration, 2000)).toBe(fraction);
  });
});
