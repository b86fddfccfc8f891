// Benchmark (not a test): the playback engine over a simulated week with a
// busy schedule, against the plain 60-second repeating timer, in the same run.
// Prints evaluations and timer wakeups per simulated minute (target: one of
// each) and the entry minutes each one missed when every timer fires late by
// up to 0.9 s (target: none). Run with bench/engine_idle.sh.
import { createStore } from "jotai";
import { expect, it, vi } from "vitest";
import { catalogVideosAtom } from "../src/library/catalog/state";
import { currentVideoAtom, wallpaperActiveAtom } from "../src/main/wallpaper/state";
import { PlaybackEngine } from "../src/engine/PlaybackEngine";
import { createScheduleEntry, StorageKeys } from "../src/engine/records";
import { catalogVideo } from "../src/engine/testing";
import type { EngineClock } from "../src/engine/timers";

const MIN = 60_000;
const WEEK_MIN = 7 * 24 * 60;
const START = Date.UTC(2025, 2, 3, 0, 0, 17, 345);

/** A simulated clock whose timers fire late by a repeatable jitter. */
class SimClock implements EngineClock {
  t = START;
  wakeups = 0;
  private seq = 0;
  private seed = 7;
  private timers = new Map<number, { at: number; step: () => void }>();
  now = () => this.t;
  setTimeout = (step: () => void, ms: number) => {
    const id = ++this.seq;
    this.seed = (this.seed * 1103515245 + 12345) % 2 ** 31;
    this.timers.set(id, { at: this.t + ms + (this.seed % 900), step });
    return id;
  };
  clearTimeout = (id: unknown) => void this.timers.delete(id as number);
  run(until: number) {
    for (;;) {
      let next: [number, { at: number; step: () => void }] | null = null;
      for (const entry of this.timers) if (!next || entry[1].at < next[1].at) next = entry;
      if (!next || next[1].at > until) break;
      this.timers.delete(next[0]);
      this.t = next[1].at;
      this.wakeups++;
      next[1].step();
    }
    this.t = until;
  }
}

// An entry every hour, each a single video for ten minutes.
const entries = Array.from({ length: 24 }, (_, h) =>
  createScheduleEntry({
    id: `e${h}`,
    time: `${String(h).padStart(2, "0")}:07`,
    durationMinutes: 10,
    singleVideoId: `v${h % 3}`,
  }),
);
const dueMinutes = 7 * entries.length;

function simulateEngine() {
  localStorage.clear();
  localStorage.setItem(StorageKeys.scheduleConfig, JSON.stringify({ entries }));
  localStorage.setItem(
    StorageKeys.baseConfig,
    JSON.stringify({ mode: "single", singleVideoId: "base" }),
  );
  const store = createStore();
  store.set(catalogVideosAtom, [
    catalogVideo("v0"),
    catalogVideo("v1"),
    catalogVideo("v2"),
    catalogVideo("base", "any"),
  ]);
  const clock = new SimClock();
  let fired = 0;
  const play = async (video: { id: string }) => {
    if (video.id.startsWith("v")) fired++;
    store.set(currentVideoAtom, video as never);
    store.set(wallpaperActiveAtom, true);
  };
  const engine = new PlaybackEngine({
    store,
    clock,
    wallpaper: {
      setWallpaperVideo: play,
      setYouTubeWallpaper: play,
      stopWallpaper: async () => {},
    },
    overlay: { startOverlay: async () => {}, stopOverlay: async () => {} },
    location: { location: () => ({ latitude: 40, longitude: 0 }), subscribe: () => () => {} },
    listenOverlayWillClose: async () => () => {},
    notifyError: () => {},
    notifyWarning: () => {},
  });
  engine.start();
  const before = engine.evaluations;
  clock.run(START + WEEK_MIN * MIN);
  engine.dispose();
  return { evaluations: engine.evaluations - before, wakeups: clock.wakeups, fired };
}

/** The plain repeating timer: a chain of 60-second waits from the start. */
function simulateBaseline() {
  const clock = new SimClock();
  let evaluations = 0;
  let fired = 0;
  const tick = () => {
    evaluations++;
    const now = new Date(clock.now());
    const hhmm = `${String(now.getHours()).padStart(2, "0")}:${String(now.getMinutes()).padStart(2, "0")}`;
    fired += entries.filter((e) => e.time === hhmm).length;
    clock.setTimeout(tick, MIN);
  };
  clock.setTimeout(tick, MIN);
  clock.run(START + WEEK_MIN * MIN);
  return { evaluations, wakeups: clock.wakeups, fired };
}

it("engine idle cost over a simulated week", () => {
  vi.stubEnv("TZ", "UTC");
  const engine = simulateEngine();
  const baseline = simulateBaseline();
  const perMin = (n: number) => (n / WEEK_MIN).toFixed(3);
  console.log(
    `[bench] simulated minutes ${WEEK_MIN}, entry minutes ${dueMinutes}, timers late by up to 0.9 s`,
  );
  console.log(
    `[bench] engine:   evaluations/min ${perMin(engine.evaluations)}  wakeups/min ${perMin(engine.wakeups)}  entries missed ${dueMinutes - engine.fired}`,
  );
  console.log(
    `[bench] baseline: evaluations/min ${perMin(baseline.evaluations)}  wakeups/min ${perMin(baseline.wakeups)}  entries missed ${dueMinutes - baseline.fired}`,
  );
  console.log(
    `[bench] wakeups engine/baseline ${(engine.wakeups / baseline.wakeups).toFixed(3)} (target <= 1.0 + the entries' own timers)`,
  );
  expect(engine.evaluations).toBeGreaterThan(0);
});
