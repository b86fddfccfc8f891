import { describe, expect, it, vi } from "vitest";
import { CrossfadeLoop, loopTiming, type LoopClock, type LoopVideo } from "./crossfadeLoop";

class FakeVideo implements LoopVideo {
  paused = true;
  ended = false;
  readyState = 4;
  currentTime = 0;
  duration = 9;
  muted = false;
  defaultMuted = false;
  playbackRate = 1;
  volume = 0.8;
  currentSrc = "https://media.nolu.test/p.mp4";
  style = { opacity: "", zIndex: "", visibility: "" };
  refusePlay = false;
  private frameCallbacks: (() => void)[] = [];
  play = vi.fn(() => {
    if (this.refusePlay) return Promise.reject(new DOMException("nope", "AbortError"));
    this.paused = false;
    this.ended = false;
    return Promise.resolve();
  });
  pause = vi.fn(() => {
    this.paused = true;
  });
  requestVideoFrameCallback = (callback: () => void) => this.frameCallbacks.push(callback);
  cancelVideoFrameCallback = () => {
    this.frameCallbacks = [];
  };
  addEventListener() {}
  removeEventListener() {}
  /** The next frame of this element reaches the screen. */
  present() {
    const callbacks = this.frameCallbacks.splice(0);
    callbacks.forEach((c) => c());
  }
}

function setup(options: { fadeDuration: number; loopAt?: number } = { fadeDuration: 1 }) {
  const a = new FakeVideo();
  const b = new FakeVideo();
  let now = 0;
  const clock: LoopClock = {
    now: () => now,
    requestFrame: () => 1,
    cancelFrame: () => {},
    setInterval: () => 1 as unknown as ReturnType<typeof setInterval>,
    clearInterval: () => {},
  };
  const loop = new CrossfadeLoop(() => [a, b], clock);
  loop.configure(options);
  a.paused = false;
  // The primary at time t (s) and the wall clock with it.
  const at = (t: number) => {
    a.currentTime = t;
    now = t * 1000;
    loop.step();
  };
  return {
    a,
    b,
    loop,
    at,
    advance: (ms: number) => {
      now += ms;
      loop.step();
    },
  };
}

describe("loopTiming", () => {
  it.each([
    [9, 1, 1, 0.25],
    [2.4, 1, 0.8, 0.25],
    [9, 0.7, 0.7, 0.245],
    [0.6, 0.7, 0.2, 0.08],
    [Infinity, 0.7, 0.7, 0.245],
  ])(
    "a %s s clip with a %s s fade fades over %s s, warmed %s s ahead",
    (end, fadeDuration, fade, lead) => {
      const timing = loopTiming(end, fadeDuration);
      expect(timing.fade).toBeCloseTo(fade, 6);
      expect(timing.lead).toBeCloseTo(lead, 6);
    },
  );
});

describe("CrossfadeLoop", () => {
  it("warms the partner at 7.75 s and fades from 8 s of a 9 s clip, then swaps roles", () => {
    const { a, b, loop, at, advance } = setup();
    at(7.7);
    expect(b.play).not.toHaveBeenCalled();
    at(7.75);
    expect(b.play).toHaveBeenCalledTimes(1);
    expect(b).toMatchObject({
      currentTime: 0.001,
      volume: 0,
      style: { opacity: "0", zIndex: "1", visibility: "visible" },
    });
    expect(a.style.zIndex).toBe("0");

    at(7.9);
    b.present();
    at(7.95);
    expect(loop.isCrossfading).toBe(false);
    at(8);
    expect(loop.isCrossfading).toBe(true);

    advance(500);
    expect(Number(b.style.opacity)).toBeCloseTo(0.5, 6);
    expect(a.volume).toBeCloseTo(0.8 * Math.cos(Math.PI / 4), 6);
    expect(b.volume).toBeCloseTo(0.8 * Math.sin(Math.PI / 4), 6);
    expect(a.style.opacity).toBe("1");

    advance(500);
    expect(loop.frontIndex).toBe(1);
    expect(loop.isCrossfading).toBe(false);
    expect(a).toMatchObject({
      paused: true,
      currentTime: 0,
      volume: 0,
      style: { opacity: "0", visibility: "hidden" },
    });
    expect(b).toMatchObject({ volume: 0.8, style: { opacity: "1" } });
  });

  it("never fades before the partner's first frame is on screen", () => {
    const { b, loop, at } = setup();
    at(7.8);
    at(8.2);
    at(8.6);
    expect(loop.isCrossfading).toBe(false);
    b.present();
    at(8.61);
    expect(loop.isCrossfading).toBe(true);
  });

  it("undoes a refused warm-up and tries again; the primary loops by itself meanwhile", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { a, b, loop, at } = setup();
    b.refusePlay = true;
    at(7.8);
    await Promise.resolve();
    await Promise.resolve();
    expect(b.style.zIndex).toBe("");
    expect(a.style.zIndex).toBe("");
    expect(console.warn).toHaveBeenCalledWith(
      "[useCrossfadeLoop] warmup play failed:",
      expect.any(DOMException),
    );
    at(8.5);
    expect(b.play).toHaveBeenCalledTimes(2);
    expect(loop.isCrossfading).toBe(false);

    a.paused = true;
    a.ended = true;
    at(9);
    expect(a.currentTime).toBe(0);
    expect(a.play).toHaveBeenCalledTimes(1);
  });

  it("crossfades a muted primary in picture only", () => {
    const { a, b, at, advance } = setup();
    a.muted = true;
    a.volume = 0.8;
    b.volume = 0.3;
    at(7.8);
    b.present();
    at(8);
    advance(500);
    expect(Number(b.style.opacity)).toBeCloseTo(0.5, 6);
    expect(a.volume).toBe(0.8);
    expect(b.volume).toBe(0.3);
    expect(b.muted).toBe(true);
  });

  it("does nothing while the primary is paused, and reset puts the first element in front", () => {
    const { a, b, loop, at, advance } = setup();
    at(7.8);
    b.present();
    at(8);
    advance(1000);
    expect(loop.frontIndex).toBe(1);
    b.paused = true;
    b.currentTime = 8.5;
    loop.step();
    expect(a.play).not.toHaveBeenCalled();

    loop.reset();
    expect(loop.frontIndex).toBe(0);
    expect(a.style).toEqual({ opacity: "1", zIndex: "", visibility: "visible" });
    expect(b).toMatchObject({
      paused: true,
      currentTime: 0,
      style: { opacity: "0", zIndex: "", visibility: "hidden" },
    });
  });
});
