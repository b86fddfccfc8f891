// A video's separate sound track, played beside the muted video in two audio
// elements and kept in step with the video clock the page polls. An element
// looping by itself clicks and drifts, so the standby element is warmed up a
// little before the loop point and the two cross over with equal-power gains,
// timed from the video clock. The audio is also re-seeked when it drifts too
// far, and a primary that ended on its own is restarted.
import { smoothstep, crossfadeSeconds } from "../timing";

/** The parts of an audio element this uses. */
export type AudioElementLike = Pick<
  HTMLMediaElement,
  | "currentTime"
  | "duration"
  | "paused"
  | "ended"
  | "muted"
  | "volume"
  | "loop"
  | "playbackRate"
  | "readyState"
  | "networkState"
  | "play"
  | "pause"
  | "load"
  | "getAttribute"
  | "setAttribute"
  | "removeAttribute"
  | "addEventListener"
>;

export interface VideoStatus {
  currentTime: number;
  duration: number;
  paused: boolean;
  hasItem: boolean;
}

export type AudioLog = (message: string, data?: Record<string, unknown>) => void;

/** Where the video clock stands in the loop, for one poll. */
interface LoopFrame {
  t: number;
  loop: number;
  loopKnown: boolean;
  fade: number;
  lead: number;
  remaining: number;
  wrapped: boolean;
}

export interface DetachedAudioClock {
  /** Monotonic milliseconds. */
  now(): number;
  requestFrame(step: () => void): number;
  cancelFrame(id: number): void;
  setTimeout(step: () => void, ms: number): ReturnType<typeof setTimeout>;
  clearTimeout(id: ReturnType<typeof setTimeout>): void;
}

export const WRAP_SLACK_SEC = 0.35;
export const WARMUP_START_SEC = 0.001;
export const LEAD_FACTOR = 1;
export const LEAD_MAX_SEC = 1.2;
export const LEAD_MIN_SEC = 0.25;
export const DRIFT_LIMIT_SEC = 3;
export const SPACING_MS = 2000;
export const PAUSE_GRACE_MS = 500;
export const SAFETY_NET_INTERVAL_MS = 1000;
/** The standby element gets its source this long before its warm-up is due. */
export const STANDBY_LOAD_AHEAD_SEC = 10;

/** The crossfade length for a loop: at most a third of it, at least 10 ms. */
export function effectiveFadeSec(fadeSec: number, loopSec: number): number {
  const bound = Number.isFinite(loopSec) && loopSec > 0 ? Math.min(fadeSec, loopSec / 3) : fadeSec;
  return Math.max(0.01, bound);
}

/** How early the standby element starts before the crossfade. */
export function leadSec(effectiveFade: number): number {
  return Math.min(LEAD_MAX_SEC, Math.max(LEAD_MIN_SEC, effectiveFade * LEAD_FACTOR));
}

/** The shortest positive length among the video and both tracks, else the video's. */
export function loopLengthSec(videoDuration: number, ...trackDurations: number[]): number {
  const lengths = [videoDuration, ...trackDurations].filter((d) => Number.isFinite(d) && d > 0);
  return lengths.length > 0 ? Math.min(...lengths) : videoDuration;
}

/** Equal-power gains of the outgoing and incoming element at progress f (0..1). */
export function crossfadeGains(base: number, f: number): [primary: number, secondary: number] {
  return [base * Math.cos((f * Math.PI) / 2), base * Math.sin((f * Math.PI) / 2)];
}

const round3 = (n: number) => Math.round(n * 1000) / 1000;
const finite = (n: number) => Number.isFinite(n) && n > 0;
const clampVolume = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

function sourceOf(el: AudioElementLike): string {
  return el.getAttribute("src") ?? "";
}

export function snapshot(el: AudioElementLike): Record<string, unknown> {
  return {
    src: sourceOf(el),
    currentTime: round3(el.currentTime),
    duration: Number.isFinite(el.duration) ? round3(el.duration) : null,
    readyState: el.readyState,
    networkState: el.networkState,
    paused: el.paused,
    ended: el.ended,
    muted: el.muted,
    volume: round3(el.volume),
  };
}

export const defaultAudioLog: AudioLog = (message, data) => {
  if (data === undefined) {
    console.warn(message);
    return;
  }
  try {
    console.warn(`${message} ${JSON.stringify(data)}`);
  } catch {
    console.warn(message, data);
  }
};

const browserClock: DetachedAudioClock = {
  now: () => performance.now(),
  requestFrame: (step) => requestAnimationFrame(step),
  cancelFrame: (id) => cancelAnimationFrame(id),
  setTimeout: (step, ms) => setTimeout(step, ms),
  clearTimeout: (id) => clearTimeout(id),
};

export interface DetachedAudioOptions {
  fadeSec?: number;
  log?: AudioLog;
  clock?: DetachedAudioClock;
}

export class DetachedAudio {
  private activeIndex: 0 | 1 = 0;
  private track: string | null = null;
  private volume = 1;
  private muted = false;
  private status: VideoStatus = { currentTime: 0, duration: 0, paused: true, hasItem: false };
  private previousVideoTime = 0;
  private crossfading = false;
  private crossfadeStart = 0;
  private crossfadeProgress = 0;
  private effectiveFade: number;
  private warmupStarted = false;
  private warmupReady = false;
  // Bumped whenever a warm-up is abandoned, so a late play answer is ignored.
  private warmupToken = 0;
  private lastHardSeek = 0;
  private lastCrossfadeEnd = 0;
  private lastSafetyRestart = 0;
  private frame: number | null = null;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private ticking = false;

  private readonly fadeSec: number;
  private readonly log: AudioLog;
  private readonly clock: DetachedAudioClock;

  constructor(
    private readonly elements: () => [AudioElementLike | null, AudioElementLike | null],
    options: DetachedAudioOptions = {},
  ) {
    this.fadeSec = options.fadeSec ?? crossfadeSeconds;
    this.log = options.log ?? defaultAudioLog;
    this.clock = options.clock ?? browserClock;
    this.effectiveFade = this.fadeSec;
  }

  /** Index of the audible element (0: the first). */
  get activeElementIndex(): 0 | 1 {
    return this.activeIndex;
  }

  get isCrossfading(): boolean {
    return this.crossfading;
  }

  // ---- public operations

  /** Loads a track (null clears both elements), starting at start seconds. */
  setTrack(url: string | null, start = 0): void {
    this.track = url || null;
    this.activeIndex = 0;
    this.previousVideoTime = start;
    this.status = { ...this.status, currentTime: start };
    this.followTrack();
    const [first, second] = this.elements();
    if (!first || !second) return;
    this.cancelCrossfade();
    if (!this.track) {
      clearElement(first);
      clearElement(second);
      return;
    }
    if (sourceOf(first) !== this.track) {
      first.setAttribute("src", this.track);
      first.load();
    }
    first.loop = false;
    first.playbackRate = 1;
    seekElement(first, start);
    this.applyGains();
    this.log("[detached-audio] setTrack", {
      src: this.track,
      requestedCurrentTime: start,
      primary: snapshot(first),
      secondary: snapshot(second),
      nativePaused: this.status.paused,
    });
    if (!this.status.paused) void this.play(first, "setTrack:primary");
  }

  setAudioState(volume: number, muted: boolean): void {
    this.volume = volume;
    this.muted = muted;
    this.applyGains();
  }

  pause(): void {
    this.status = { ...this.status, paused: true };
    for (const el of this.elements()) el?.pause();
  }

  resume(): void {
    this.status = { ...this.status, paused: false };
    if (!this.track) return;
    const { primary, secondary } = this.roles();
    if (primary) void this.play(primary, "resume:primary");
    if (this.crossfading && secondary) void this.play(secondary, "resume:secondary");
  }

  seek(time: number): void {
    this.previousVideoTime = time;
    this.status = { ...this.status, currentTime: time };
    this.cancelCrossfade();
    const { primary } = this.roles();
    if (primary) seekElement(primary, time);
  }

  clear(): void {
    this.track = null;
    this.previousVideoTime = 0;
    this.status = { currentTime: 0, duration: 0, paused: true, hasItem: false };
    this.cancelCrossfade();
    for (const el of this.elements()) if (el) clearElement(el);
    this.followTrack();
  }

  /** Called with every poll of the video clock. */
  syncPlayback(status: VideoStatus): void {
    this.status = { ...status };
    this.syncStep(status);
    this.previousVideoTime = status.currentTime;
  }

  /** One poll, as steps that each end it when they have handled it. */
  private syncStep(status: VideoStatus): void {
    if (this.handleCrossfadeFallback(status)) return;
    const { primary, secondary } = this.roles();
    if (!primary || !secondary || !this.track) return;
    if (this.handleVideoStopped(status)) return;
    const frame = this.loopFrame(status);
    if (frame.wrapped) this.logWrap(frame, primary, secondary);
    this.handleDrift(frame, primary);
    this.handleIdleElements(primary, secondary);
    this.handleStandbyLoad(frame, secondary);
    this.handleWarmup(frame);
    this.handleLoopPoint(frame, primary);
  }

  /** The crossfade advanced from the poll too, in case frames are throttled; true once it completed. */
  private handleCrossfadeFallback(status: VideoStatus): boolean {
    if (!this.crossfading || this.crossfadeStart <= 0) return false;
    const s = this.crossfadeFraction();
    if (s >= 1) {
      this.crossfadeProgress = 1;
      this.applyGains();
      this.completeCrossfade("syncFallback:newPrimary", "syncFallback");
      return true;
    }
    this.crossfadeProgress = smoothstep(s);
    this.applyGains();
    const { secondary } = this.roles();
    if (secondary?.paused && !status.paused) void this.play(secondary, "syncFallback:secondary");
    return false;
  }

  /** No item or a paused video pauses the sound; right after a crossfade a pause waits a little. */
  private handleVideoStopped(status: VideoStatus): boolean {
    if (!status.hasItem) {
      this.pause();
      return true;
    }
    if (!status.paused) return false;
    if (this.clock.now() - this.lastCrossfadeEnd >= PAUSE_GRACE_MS) this.pause();
    return true;
  }

  private loopFrame(status: VideoStatus): LoopFrame {
    const t = status.currentTime;
    const loop = this.loopLength();
    const loopKnown = finite(loop);
    const fade = effectiveFadeSec(this.fadeSec, loop);
    const position = loopKnown ? t % loop : t;
    const wrapped =
      finite(status.duration) &&
      this.previousVideoTime >= status.duration - fade - WRAP_SLACK_SEC &&
      t + WRAP_SLACK_SEC < this.previousVideoTime;
    return {
      t,
      loop,
      loopKnown,
      fade,
      lead: leadSec(fade),
      remaining: loopKnown ? loop - position : Infinity,
      wrapped,
    };
  }

  private logWrap(frame: LoopFrame, primary: AudioElementLike, secondary: AudioElementLike): void {
    this.log("[detached-audio] wrap:detected", {
      previousNativeTime: this.previousVideoTime,
      currentNativeTime: frame.t,
      effectiveFade: frame.fade,
      loopDuration: frame.loop,
      crossfading: this.crossfading,
      warmupStarted: this.warmupStarted,
      warmupReady: this.warmupReady,
      primary: snapshot(primary),
      secondary: snapshot(secondary),
    });
  }

  /** Re-seeks the audible element when it drifted too far, not too often. */
  private handleDrift(frame: LoopFrame, primary: AudioElementLike): void {
    if (this.crossfading || frame.wrapped || primary.paused) return;
    const { t, loop, loopKnown } = frame;
    const target = loopKnown ? Math.min(t % loop, Math.max(0, loop - 0.001)) : t;
    const drift = target - primary.currentTime;
    const now = this.clock.now();
    const due =
      Math.abs(drift) > DRIFT_LIMIT_SEC &&
      now - this.lastHardSeek >= SPACING_MS &&
      now - this.lastCrossfadeEnd >= SPACING_MS;
    if (!due) return;
    this.lastHardSeek = now;
    seekElement(primary, target);
    this.log("[detached-audio] sync:hard-seek", {
      targetTime: target,
      drift,
      primary: snapshot(primary),
    });
  }

  /** The audible element plays; the standby one is quiet until its warm-up. */
  private handleIdleElements(primary: AudioElementLike, secondary: AudioElementLike): void {
    if (primary.paused && !primary.ended) void this.play(primary, "syncPlayback:primary");
    if (!this.crossfading && !this.warmupStarted && !secondary.paused) secondary.pause();
  }

  /**
   * Between crossfades the standby element holds no source (no decoding
   * pipeline); it loads the track, paused, well ahead of its warm-up, since a
   * pipeline can take seconds to start on a busy machine.
   */
  private handleStandbyLoad(frame: LoopFrame, secondary: AudioElementLike): void {
    if (this.crossfading || this.warmupStarted || !frame.loopKnown || !(frame.t > 0)) return;
    if (!this.track || sourceOf(secondary) === this.track) return;
    if (frame.remaining > frame.fade + frame.lead + STANDBY_LOAD_AHEAD_SEC) return;
    secondary.setAttribute("src", this.track);
    secondary.load();
    secondary.loop = false;
    secondary.muted = true;
    secondary.volume = 0;
  }

  /** Warms the standby element up a little before the crossfade is due. */
  private handleWarmup(frame: LoopFrame): void {
    if (this.crossfading || this.warmupStarted || !frame.loopKnown || !(frame.t > 0)) return;
    if (frame.remaining <= frame.fade + frame.lead) this.startSecondaryWarmup();
  }

  /** At the loop point: cross over, or after a wrap without a ready standby recover. */
  private handleLoopPoint(frame: LoopFrame, primary: AudioElementLike): void {
    if (this.crossfading) return;
    const due = frame.loopKnown && frame.t > 0 && (frame.wrapped || frame.remaining <= frame.fade);
    if (this.warmupReady && due) {
      this.startCrossfade();
      return;
    }
    if (!frame.wrapped) return;
    const reason = this.warmupReady
      ? "crossfade-skipped"
      : this.warmupStarted
        ? "warmup-not-ready"
        : "warmup-not-started";
    this.log("[detached-audio] wrap:recover", { reason });
    if (!this.warmupStarted) this.startSecondaryWarmup();
    if (primary.paused && !this.status.paused) void this.play(primary, "syncPlayback:wrapRecover");
  }

  /** Starts the tick: the safety net once a second, animation frames while crossfading. */
  start(): void {
    if (this.ticking) return;
    this.ticking = true;
    this.followTrack();
  }

  stop(): void {
    this.ticking = false;
    this.cancelTick();
  }

  // Without a track the tick has nothing to do: it runs only while one is
  // set, so a page with nothing playing never wakes up for it.
  private followTrack(): void {
    if (!this.ticking || !this.track) this.cancelTick();
    else if (this.timer === null && this.frame === null) this.scheduleTimer();
  }

  private cancelTick(): void {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    if (this.frame !== null) this.clock.cancelFrame(this.frame);
    this.timer = null;
    this.frame = null;
  }

  // ---- internals

  private roles(): { primary: AudioElementLike | null; secondary: AudioElementLike | null } {
    const [first, second] = this.elements();
    return this.activeIndex === 0
      ? { primary: first, secondary: second }
      : { primary: second, secondary: first };
  }

  private loopLength(): number {
    const { primary, secondary } = this.roles();
    return loopLengthSec(
      this.status.duration,
      primary?.duration ?? NaN,
      secondary?.duration ?? NaN,
    );
  }

  private crossfadeFraction(): number {
    const s = (this.clock.now() - this.crossfadeStart) / (this.effectiveFade * 1000);
    return Math.min(1, Math.max(0, s));
  }

  private applyGains(): void {
    const { primary, secondary } = this.roles();
    if (!primary || !secondary) return;
    if (this.crossfading) {
      const base = this.muted ? 0 : this.volume;
      const [out, into] = crossfadeGains(base, this.crossfadeProgress);
      primary.muted = this.muted;
      secondary.muted = this.muted;
      primary.volume = clampVolume(out);
      secondary.volume = clampVolume(into);
    } else {
      primary.muted = this.muted;
      primary.volume = this.muted ? 0 : clampVolume(this.volume);
      secondary.muted = true;
      secondary.volume = 0;
    }
  }

  private async play(el: AudioElementLike, label: string): Promise<boolean> {
    try {
      await el.play();
      return true;
    } catch (error) {
      const e = error as { name?: string; message?: string };
      this.log("[detached-audio] play failed", {
        label,
        error: `${e?.name ?? "Error"}: ${e?.message ?? String(error)}`,
        src: sourceOf(el),
        currentTime: round3(el.currentTime),
        readyState: el.readyState,
        networkState: el.networkState,
      });
      return false;
    }
  }

  private cancelCrossfade(): void {
    this.crossfading = false;
    this.crossfadeProgress = 0;
    this.crossfadeStart = 0;
    this.warmupStarted = false;
    this.warmupReady = false;
    this.warmupToken++;
    const { primary, secondary } = this.roles();
    if (primary) primary.playbackRate = 1;
    if (secondary) {
      secondary.playbackRate = 1;
      releaseElement(secondary);
    }
    this.applyGains();
    if (!this.status.paused && this.track && primary)
      void this.play(primary, "cancelCrossfade:primary");
  }

  private startSecondaryWarmup(): void {
    if (!this.track || this.warmupStarted || this.crossfading) return;
    const { secondary } = this.roles();
    if (!secondary) return;
    this.warmupStarted = true;
    this.warmupReady = false;
    const token = ++this.warmupToken;
    if (sourceOf(secondary) !== this.track || secondary.ended) {
      secondary.setAttribute("src", this.track);
      secondary.load();
    }
    secondary.loop = false;
    secondary.muted = true;
    secondary.volume = 0;
    seekElement(secondary, WARMUP_START_SEC);
    this.log("[detached-audio] warmup:start", {
      secondary: snapshot(secondary),
      nativeCurrentTime: this.status.currentTime,
      nativeDuration: this.status.duration,
    });
    void this.play(secondary, "startSecondaryWarmup:secondary").then((ok) => {
      if (token !== this.warmupToken) return;
      if (!ok) {
        this.warmupStarted = false;
        this.warmupReady = false;
        return;
      }
      this.warmupReady = true;
      this.log("[detached-audio] warmup:ready", { secondary: snapshot(secondary) });
      const loop = this.loopLength();
      const t = this.status.currentTime;
      const remaining = finite(loop) ? loop - (t % loop) : Infinity;
      if (
        !this.crossfading &&
        finite(loop) &&
        t > 0 &&
        remaining <= effectiveFadeSec(this.fadeSec, loop)
      ) {
        this.startCrossfade();
      } else if (this.crossfading) {
        this.applyGains();
      }
    });
  }

  private startCrossfade(): void {
    if (!this.track || this.crossfading || !this.warmupReady) return;
    const { primary, secondary } = this.roles();
    if (!primary || !secondary) return;
    seekElement(secondary, WARMUP_START_SEC);
    const loop = this.loopLength();
    this.effectiveFade = effectiveFadeSec(this.fadeSec, loop);
    this.crossfading = true;
    this.crossfadeProgress = 0;
    this.crossfadeStart = this.clock.now();
    this.applyGains();
    this.log("[detached-audio] crossfade:start", {
      primary: snapshot(primary),
      secondary: snapshot(secondary),
      loopDuration: loop,
      effectiveFade: this.effectiveFade,
      nativeCurrentTime: this.status.currentTime,
    });
  }

  private completeCrossfade(label: string, source?: string): void {
    const { primary: oldPrimary, secondary: newPrimary } = this.roles();
    if (!oldPrimary || !newPrimary) return;
    oldPrimary.playbackRate = 1;
    releaseElement(oldPrimary);
    newPrimary.playbackRate = 1;
    this.activeIndex = this.activeIndex === 0 ? 1 : 0;
    this.crossfading = false;
    this.crossfadeProgress = 0;
    this.crossfadeStart = 0;
    this.warmupStarted = false;
    this.warmupReady = false;
    this.applyGains();
    this.lastCrossfadeEnd = this.clock.now();
    if (!this.status.paused && newPrimary.paused) void this.play(newPrimary, label);
    this.log("[detached-audio] crossfade:complete", {
      newPrimary: snapshot(newPrimary),
      oldPrimary: snapshot(oldPrimary),
      ...(source ? { source } : {}),
    });
  }

  private crossfadeStep(): void {
    const s = this.crossfadeFraction();
    this.crossfadeProgress = smoothstep(s);
    this.applyGains();
    if (s >= 1) {
      this.completeCrossfade("tick:newPrimary");
      return;
    }
    const { secondary } = this.roles();
    if (secondary?.paused && !this.status.paused) void this.play(secondary, "tick:secondary");
  }

  private safetyNet(): void {
    const { primary } = this.roles();
    if (!this.track || this.status.paused || !primary?.ended) return;
    const now = this.clock.now();
    if (now - this.lastCrossfadeEnd < SPACING_MS || now - this.lastSafetyRestart < SPACING_MS)
      return;
    const { currentTime, duration } = this.status;
    const fade = effectiveFadeSec(this.fadeSec, this.loopLength());
    if (finite(duration) && duration - currentTime <= fade + LEAD_MAX_SEC) return;
    this.lastSafetyRestart = now;
    this.log("[detached-audio] safetynet:primaryEnded", {
      src: this.track,
      nativeCurrentTime: currentTime,
      nativeDuration: duration,
      primary: snapshot(primary),
    });
    seekElement(primary, currentTime);
    void this.play(primary, "tick:restartPrimary");
  }

  private scheduleTimer(): void {
    this.timer = this.clock.setTimeout(() => {
      this.timer = null;
      if (!this.ticking) return;
      if (this.crossfading) {
        this.scheduleFrame();
        return;
      }
      this.safetyNet();
      this.scheduleTimer();
    }, SAFETY_NET_INTERVAL_MS);
  }

  private scheduleFrame(): void {
    this.frame = this.clock.requestFrame(() => {
      this.frame = null;
      if (!this.ticking) return;
      if (this.crossfading) this.crossfadeStep();
      if (this.crossfading) this.scheduleFrame();
      else this.scheduleTimer();
    });
  }
}

function seekElement(el: AudioElementLike, time: number): void {
  if (el.ended && sourceOf(el)) el.load();
  try {
    el.currentTime = time;
  } catch {
    // No metadata yet: seek once it is there.
    el.addEventListener(
      "loadedmetadata",
      () => {
        el.currentTime = time;
      },
      { once: true },
    );
  }
}

// The standby element lets go of its source after the crossfade: an idle
// media element with a source keeps a whole decoding pipeline alive. It loads
// the track again ahead of the next loop point.
function releaseElement(el: AudioElementLike): void {
  if (sourceOf(el)) clearElement(el);
  else el.pause();
}

function clearElement(el: AudioElementLike): void {
  el.pause();
  el.removeAttribute("src");
  el.load();
}
