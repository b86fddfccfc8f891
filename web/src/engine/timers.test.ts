import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MAX_TIMEOUT_MS, setLongTimeout, systemEngineClock } from "./timers";

describe("long timers", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    ["a short wait", 60_000],
    ["exactly the platform's limit", MAX_TIMEOUT_MS],
    // A year of rotation: far past the limit, where a plain timer fires at once.
    ["a year", 525_600 * 60_000],
  ])("fires after %s, not before", (_name, ms) => {
    const step = vi.fn();
    const setTimeoutSpy = vi.spyOn(globalThis, "setTimeout");
    setLongTimeout(systemEngineClock, step, ms);
    for (const [, wait] of setTimeoutSpy.mock.calls)
      expect(wait).toBeLessThanOrEqual(MAX_TIMEOUT_MS);
    vi.advanceTimersByTime(ms - 1);
    expect(step).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(step).toHaveBeenCalledTimes(1);
  });

  it("can be cancelled in any link of the chain", () => {
    const step = vi.fn();
    const timer = setLongTimeout(systemEngineClock, step, 3 * MAX_TIMEOUT_MS);
    vi.advanceTimersByTime(MAX_TIMEOUT_MS + 5);
    timer.cancel();
    vi.advanceTimersByTime(3 * MAX_TIMEOUT_MS);
    expect(step).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});
