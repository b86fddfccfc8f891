// Time as the engine sees it: a wall clock and one-shot timers, injected so
// tests can drive them.

export interface EngineClock {
  /** Epoch milliseconds. */
  now(): number;
  setTimeout(step: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const systemEngineClock: EngineClock = {
  now: () => Date.now(),
  // Looked up on every call, so fake timers installed later still apply.
  setTimeout: (step, ms) => setTimeout(step, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

/** Browsers fire a longer timeout at once; longer waits are chained. */
export const MAX_TIMEOUT_MS = 2 ** 31 - 1;

export interface LongTimer {
  cancel(): void;
}

/** A timer of any length: waits longer than the platform allows run as a chain. */
export function setLongTimeout(clock: EngineClock, step: () => void, ms: number): LongTimer {
  let handle: unknown = null;
  let cancelled = false;
  const arm = (left: number) => {
    const wait = Math.min(Math.max(0, left), MAX_TIMEOUT_MS);
    handle = clock.setTimeout(() => {
      handle = null;
      if (cancelled) return;
      if (left > MAX_TIMEOUT_MS) arm(left - MAX_TIMEOUT_MS);
      else step();
    }, wait);
  };
  arm(ms);
  return {
    cancel() {
      cancelled = true;
      if (handle !== null) clock.clearTimeout(handle);
      handle = null;
    },
  };
}
