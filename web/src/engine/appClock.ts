// The clock of this page's engine: the system's, which the end-to-end build
// can move forward (a person cannot make a minute pass at will).
import type { EngineClock } from "./timers";

let shiftMs = 0;

export const appEngineClock: EngineClock = {
  now: () => Date.now() + shiftMs,
  setTimeout: (step, ms) => setTimeout(step, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Moves the engine's clock; for the test hooks only. */
export function shiftAppEngineClock(ms: number): void {
  shiftMs += ms;
}
