// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { smoothstep } from "../timing";
import {
  crossfadeGains,
  DetachedAudio,
  effectiveFadeSec,
  leadSec,
  loopLengthSec,
  type AudioElementLike,
  type VideoStatus,
} from "./DetachedAudio";

/** An audio element that plays at once (or as the test says) and keeps its state. */
class FakeAudio {
  private readonly attrs = new Map<string, string>();
  currentTime = 0;
  duration = NaN;
  paused = true;
  ended = false;
  muted = false;
  volume = 1;
  loop = false;
  playbackRate = 1;
  readyState = 4;
  networkState = 1;
  /** When set, play() waits for this. */
  gate: Promise<void> | null = null;
  playCalls = 0;

  constructor(private readonly trackDuration: number) {}

  play(): Promise<void> {
    this.playCalls++;
    const started = () => {
      this.paused = false;
    };
    if (this.gate) return this.gate.then(started);
    started();
    return Promise.resolve();
  }
  pause() {
    this.paused = true;
  }
  load() {
    this.ended = false;
    this.paused = true;
    this.currentTime = 0;
    this.duration = this.attrs.has("src") ? this.trackDuration : NaN;
  }
  getAttribute(name: string) {
    return this.attrs.get(name) ?? null;
  }
  setAttribute(name: string, value: string) {
    this.attrs.set(name, value);
  }
  removeAttribute(name: string) {
    this.attrs.delete(name);
  }
  addEventListener() {}
}

const TRACK = "http://asset.localhost/%2Fv%2Flake-audio.m4a";

function setup(trackDuration = 10) {
  const a = new FakeAudio(trackDuration);
  const b = new FakeAudio(trackDuration);
  const log = vi.fn();
  const audio = new DetachedAudio(
    () => [a as unknown as AudioElementLike, b as unknown as AudioElementLike],
    {
      fadeSec: 1.5,
      log,
    },
  );
  const logged = () => log.mock.calls.map((c) => c[0] as string);
  return { a, b, audio, log, logged };
}

const playing = (currentTime: number, duration = 10): VideoStatus => ({
  currentTime,
  duration,
  paused: false,
  hasItem: true,
});

beforeEach(() => {
  // No DOM here: placeholders the fake timers then replace with their frames.
  vi.stubGlobal("requestAnimationFrame", () => 0);
  vi.stubGlobal("cancelAnimationFrame", () => {});
  vi.useFakeTimers({
    toFake: [
      "setTimeout",
      "clearTimeout",
      "requestAnimationFrame",
      "cancelAnimationFrame",
      "performance",
      "Date",
    ],
  });
  // Start well after the page's first moments, as on a running page.
  vi.advanceTimersByTime(10_000);
});

afterEach(() => {
  vi.useRealTimers();
});

describe("derived values", () => {
  it.each([
    // fade, loop, effective fade, lead
    [1.5, 10, 1.5, 1.2],
    [1.5, 3, 1, 1], // a third of a 3 s loop; warm-up 2 s before the end
    [1.5, 0.02, 0.01, 0.25], // lower bounds
    [1.5, NaN, 1.5, 1.2],
    [1.5, 0, 1.5, 1.2],
    [0.5, 10, 0.5, 0.5],
  ])("fade %s over a %s s loop: %s s, lead %s s", (fade, loop, effective, lead) => {
    expect(effectiveFadeSec(fade, loop)).toBeCloseTo(effective, 9);
    expect(leadSec(effectiveFadeSec(fade, loop))).toBeCloseTo(lead, 9);
  });

  it.each([
    [10, [8, 8], 8], // the shorter audio track sets the loop
    [10, [NaN, 12], 10],
    [0, [NaN, NaN], 0],
    [Infinity, [6, 7], 6],
  ])("loop of a %s s video with tracks %j: %s s", (video, tracks, loop) => {
    expect(loopLengthSec(video, ...tracks)).toBe(loop);
  });

  it("keeps equal power across the crossfade", () => {
    for (const f of [0, 0.25, 0.5, 1]) {
      const [out, into] = crossfadeGains(0.8, f);
      expect(out * out + into * into).toBeCloseTo(0.64, 9);
    }
    expect(crossfadeGains(0.8, 0)).toEqual([0.8, 0]);
  });
});

describe("the loop crossfade", () => {
  async function startedTrack() {
    const s = setup();
    s.audio.start();
    s.audio.setAudioState(0.8, false);
    s.audio.setTrack(TRACK);
    s.audio.resume();
    await vi.advanceTimersByTimeAsync(0);
    return s;
  }

  it("warms the standby up before the loop point and crosses over in time", async () => {
    const { a, b, audio, logged } = await startedTrack();
    expect([a.paused, b.paused, a.volume, b.muted]).toEqual([false, true, 0.8, true]);
    // The standby holds no source (no pipeline) until the loop point nears.
    expect(b.getAttribute("src")).toBeNull();

    // 10 s loop, 1.5 s fade, 1.2 s lead: warm-up from 2.7 s before the end.
    audio.syncPlayback(playing(7.2));
    expect(logged()).not.toContain("[detached-audio] warmup:start");
    audio.syncPlayback(playing(7.4));
    expect(logged()).toContain("[detached-audio] warmup:start");
    await vi.advanceTimersByTimeAsync(0);
    expect(logged()).toContain("[detached-audio] warmup:ready");
    expect([b.paused, b.muted, b.volume, b.getAttribute("src")]).toEqual([false, true, 0, TRACK]);

    audio.syncPlayback(playing(8.4));
    expect(audio.isCrossfading).toBe(false);
    audio.syncPlayback(playing(8.5));
    expect(audio.isCrossfading).toBe(true);
    expect(b.currentTime).toBe(0.001);
    expect([a.volume, b.volume]).toEqual([0.8, 0]);

    // Frames take over within a second and move the gains by the wall clock.
    await vi.advanceTimersByTimeAsync(1100);
    const f = smoothstep(1100 / 1500);
    const [out, into] = crossfadeGains(0.8, f);
    expect(a.volume).toBeCloseTo(out, 1);
    expect(b.volume).toBeCloseTo(into, 1);
    expect([a.muted, b.muted]).toEqual([false, false]);

    await vi.advanceTimersByTimeAsync(450);
    expect(audio.isCrossfading).toBe(false);
    expect(audio.activeElementIndex).toBe(1);
    expect(logged()).toContain("[detached-audio] crossfade:complete");
    // Roles swapped: the old primary is silent and lets go of its source.
    expect([a.paused, a.muted, a.volume, a.getAttribute("src")]).toEqual([true, true, 0, null]);
    expect([b.paused, b.muted, b.volume]).toEqual([false, false, 0.8]);
  });

  it("completes from the video clock when frames are late", async () => {
    const { audio, logged } = await startedTrack();
    audio.syncPlayback(playing(7.5));
    await vi.advanceTimersByTimeAsync(0);
    audio.syncPlayback(playing(8.6));
    expect(audio.isCrossfading).toBe(true);
    audio.stop(); // no frames at all
    vi.advanceTimersByTime(1500);
    audio.syncPlayback(playing(0.1));
    expect(audio.isCrossfading).toBe(false);
    expect(audio.activeElementIndex).toBe(1);
    expect(logged().filter((l) => l === "[detached-audio] crossfade:complete")).toHaveLength(1);
  });

  it("loads the standby, paused and silent, only when the loop point nears", () => {
    const { b, audio, logged } = setup(60);
    audio.setTrack(TRACK);
    audio.resume();
    // 60 s loop, 1.5 s fade, 1.2 s lead: loaded 10 s before the warm-up.
    const cases: [number, string | null, boolean][] = [
      [40, null, true],
      [47.2, null, true],
      [47.4, TRACK, true],
      [56, TRACK, true],
    ];
    for (const [t, src, paused] of cases) {
      audio.syncPlayback(playing(t, 60));
      expect([t, b.getAttribute("src"), b.paused], String(t)).toEqual([t, src, paused]);
    }
    expect([b.muted, b.volume]).toEqual([true, 0]);
    expect(logged()).not.toContain("[detached-audio] warmup:start");
    audio.syncPlayback(playing(57.4, 60));
    expect(logged()).toContain("[detached-audio] warmup:start");
    expect(b.paused).toBe(false);
  });

  it("a seek during the crossfade lets go of the standby, and the next loop warms it up again", async () => {
    const { a, b, audio, logged } = await startedTrack();
    audio.syncPlayback(playing(7.5));
    await vi.advanceTimersByTimeAsync(0);
    audio.syncPlayback(playing(8.6));
    expect(audio.isCrossfading).toBe(true);
    audio.seek(4);
    expect(audio.isCrossfading).toBe(false);
    expect([a.currentTime, a.paused, a.volume]).toEqual([4, false, 0.8]);
    expect([b.getAttribute("src"), b.paused]).toEqual([null, true]);
    audio.syncPlayback(playing(4.2));
    audio.syncPlayback(playing(7.5));
    await vi.advanceTimersByTimeAsync(0);
    expect(logged().filter((l) => l === "[detached-audio] warmup:ready")).toHaveLength(2);
    expect([b.getAttribute("src"), b.paused]).toEqual([TRACK, false]);
  });

  it.each([
    ["ready: crosses over at the wrap", null, "crossfade:start", undefined],
    ["not ready: logs the recovery", "pending", "wrap:recover", "warmup-not-ready"],
  ])("a wrap with the warm-up %s", async (_name, gate, step, reason) => {
    const { b, audio, log, logged } = await startedTrack();
    audio.syncPlayback(playing(7.0));
    if (gate) b.gate = new Promise(() => {});
    audio.syncPlayback(playing(7.4)); // warm-up starts
    await vi.advanceTimersByTimeAsync(0);
    audio.syncPlayback(playing(8.2)); // still short of the fade window
    audio.syncPlayback(playing(0.1)); // the video jumped back to its start
    expect(logged()).toContain("[detached-audio] wrap:detected");
    expect(logged()).toContain(`[detached-audio] ${step}`);
    if (reason) expect(log).toHaveBeenCalledWith("[detached-audio] wrap:recover", { reason });
  });
});

describe("keeping in step", () => {
  async function playingAt(time: number) {
    const s = setup(60);
    s.audio.setTrack(TRACK);
    s.audio.resume();
    await vi.advanceTimersByTimeAsync(0);
    s.a.currentTime = time;
    return s;
  }

  it("re-seeks a drift above 3 s, at most every 2 s", async () => {
    const { a, audio, logged } = await playingAt(10);
    const seeks = () => logged().filter((l) => l === "[detached-audio] sync:hard-seek").length;
    audio.syncPlayback(playing(12.9, 60)); // 2.9 s behind: left alone
    expect(seeks()).toBe(0);
    audio.syncPlayback(playing(13.5, 60));
    expect([seeks(), a.currentTime]).toEqual([1, 13.5]);
    a.currentTime = 2;
    vi.advanceTimersByTime(1999);
    audio.syncPlayback(playing(14, 60));
    expect(seeks()).toBe(1);
    vi.advanceTimersByTime(1);
    audio.syncPlayback(playing(14.25, 60));
    expect([seeks(), a.currentTime]).toEqual([2, 14.25]);
  });

  it("pauses with the video, but not right after a crossfade", async () => {
    const s = setup(3);
    s.audio.setTrack(TRACK);
    s.audio.resume();
    await vi.advanceTimersByTimeAsync(0);
    const paused = (t: number): VideoStatus => ({
      currentTime: t,
      duration: 3,
      paused: true,
      hasItem: true,
    });
    // 3 s loop: fade 1 s, lead 1 s.
    s.audio.syncPlayback(playing(1.1, 3));
    await vi.advanceTimersByTimeAsync(0);
    s.audio.syncPlayback(playing(2.1, 3));
    vi.advanceTimersByTime(1000);
    s.audio.syncPlayback(playing(0.1, 3)); // completes the crossfade
    expect(s.audio.activeElementIndex).toBe(1);

    vi.advanceTimersByTime(400);
    s.audio.syncPlayback(paused(0.5));
    expect(s.b.paused).toBe(false);
    vi.advanceTimersByTime(100);
    s.audio.syncPlayback(paused(0.5));
    expect([s.a.paused, s.b.paused]).toEqual([true, true]);
  });

  it("restarts a primary that ended by itself, not near the loop end", async () => {
    const { a, audio, logged } = await playingAt(10);
    audio.start();
    audio.syncPlayback(playing(20, 60));
    a.ended = true;
    a.paused = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(logged()).toContain("[detached-audio] safetynet:primaryEnded");
    expect([a.paused, a.currentTime]).toEqual([false, 20]);

    // Within 2 s of that restart nothing happens again.
    a.ended = true;
    await vi.advanceTimersByTimeAsync(1000);
    expect(logged().filter((l) => l === "[detached-audio] safetynet:primaryEnded")).toHaveLength(1);
    audio.stop();
  });

  it("pauses both elements when the player has no item", async () => {
    const { a, b, audio } = await playingAt(5);
    audio.syncPlayback({ currentTime: 0, duration: 0, paused: false, hasItem: false });
    expect([a.paused, b.paused]).toEqual([true, true]);
  });

  it("clears both elements for no track, and starts a new one where asked", async () => {
    const { a, b, audio } = await playingAt(5);
    audio.setTrack(null);
    expect([a.getAttribute("src"), b.getAttribute("src"), a.paused, b.paused]).toEqual([
      null,
      null,
      true,
      true,
    ]);
    audio.setTrack(TRACK, 12);
    expect([a.getAttribute("src"), a.currentTime, b.getAttribute("src")]).toEqual([
      TRACK,
      12,
      null,
    ]);
  });

  it("mutes with the muted flag and the zero volume alike", async () => {
    const { a, b, audio } = await playingAt(5);
    audio.setAudioState(0.6, true);
    expect([a.muted, a.volume, b.muted, b.volume]).toEqual([true, 0, true, 0]);
    audio.setAudioState(0.6, false);
    expect([a.muted, a.volume]).toEqual([false, 0.6]);
  });
});

describe("the tick", () => {
  it("keeps no timer while no track is set, and one while a track is", () => {
    const { audio } = setup();
    audio.start();
    expect(vi.getTimerCount()).toBe(0);
    audio.setTrack(TRACK);
    expect(vi.getTimerCount()).toBe(1);
    audio.setTrack(TRACK, 3); // a new track keeps the one timer
    expect(vi.getTimerCount()).toBe(1);
    audio.clear();
    expect(vi.getTimerCount()).toBe(0);
    audio.setTrack(TRACK);
    audio.setTrack(null);
    expect(vi.getTimerCount()).toBe(0);
    audio.setTrack(TRACK);
    audio.stop();
    expect(vi.getTimerCount()).toBe(0);
  });
});
