// A clock for tests whose time and one-shot timers only move when told.
import type { EngineClock } from "../engine/timers";

export function manualClock(start = 0) {
  let now = start;
  let timers: { at: number; step: () => void; id: number }[] = [];
  let nextId = 1;
  const clock: EngineClock = {
    now: () => now,
    setTimeout: (step, ms) => {
      timers.push({ at: now + ms, step, id: nextId });
      return nextId++;
    },
    clearTimeout: (id) => void (timers = timers.filter((t) => t.id !== id)),
  };
  return {
    clock,
    /** Runs the timers due on the way in time order, letting promises settle after each. */
    async advance(ms: number) {
      const until = now + ms;
      for (;;) {
        const due = timers.filter((t) => t.at <= until).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        timers = timers.filter((t) => t !== due);
        now = due.at;
        due.step();
        await Promise.resolve();
      }
      now = until;
      for (let i = 0; i < 5; i++) await Promise.resolve();
    },
  };
}
