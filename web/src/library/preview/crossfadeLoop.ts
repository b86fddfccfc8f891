// A seamless loop of a short clip on two video elements playing the same
// source: shortly before the end the partner is started from the top, and
// the two are crossfaded in picture (smoothstep) and sound (equal power).
// The partner is warmed a little ahead, so its first frame is on screen when
// the fade begins.
import { smoothstep } from "../../shared/timing";

/** What the loop needs of a video element. */
export interface LoopVideo {
  paused: boolean;
  ended: boolean;
  readyState: number;
  currentTime: number;
  duration: number;
  muted: boolean;
  defaultMuted: boolean;
  playbackRate: number;
  volume: number;
  currentSrc: string;
  style: { opacity: string; zIndex: string; visibility: string };
  play(): Promise<void>;
  pause(): void;
  requestVideoFrameCallback?(callback: () => void): number;
  cancelVideoFrameCallback?(handle: number): void;
  addEventListener(type: "playing", listener: () => void): void;
  removeEventListener(type: "playing", listener: () => void): void;
}

export interface LoopClock {
  now(): number;
  requestFrame(callback: () => void): number;
  cancelFrame(handle: number): void;
  setInterval(callback: () => void, ms: number): ReturnType<typeof setInterval>;
  clearInterval(handle: ReturnType<typeof setInterval>): void;
}

export const browserLoopClock: LoopClock = {
  now: () => performance.now(),
  requestFrame: (callback) => requestAnimationFrame(callback),
  cancelFrame: (handle) => cancelAnimationFrame(handle),
  setInterval: (callback, ms) => setInterval(callback, ms),
  clearInterval: (handle) => clearInterval(handle),
};

export interface LoopOptions {
  /** Loop point in seconds; the primary's duration when absent. */
  loopAt?: number;
  /** Fade length in seconds. */
  fadeDuration: number;
}

export const DEFAULT_FADE_SECONDS = 0.7;
const ENSURE_PLAYBACK_MS = 500;
const HAVE_CURRENT_DATA = 2;
const TAG = "[useCrossfadeLoop]";

/** Fade length and warm-up lead (seconds) for a clip ending at end. */
export function loopTiming(end: number, fadeDuration: number): { fade: number; lead: number } {
  const fade = Number.isFinite(end) ? Math.min(fadeDuration, end / 3) : fadeDuration;
  return { fade, lead: Math.min(0.25, Math.max(0.08, fade * 0.35)) };
}

const hasSource = (video: LoopVideo) => video.currentSrc !== "";

export class CrossfadeLoop {
  private front: 0 | 1 = 0;
  private crossfading = false;
  private warming = false;
  private warmReady = false;
  private fadeStart = 0;
  private fadeLength = 0;
  private baseVolume = 1;
  private enabled = false;
  private frame: number | null = null;
  private ticker: ReturnType<typeof setInterval> | null = null;
  private disarmNotice: (() => void) | null = null;
  private options: LoopOptions = { fadeDuration: DEFAULT_FADE_SECONDS };

  constructor(
    private readonly elements: () => readonly [LoopVideo | null, LoopVideo | null],
    private readonly clock: LoopClock = browserLoopClock,
    /** Told whenever the front element or the fading flag changes. */
    private readonly onChange: () => void = () => {},
  ) {}

  get frontIndex(): 0 | 1 {
    return this.front;
  }

  get isCrossfading(): boolean {
    return this.crossfading;
  }

  /** The fading flag readers see. */
  get fading(): boolean {
    return this.crossfading;
  }

  configure(options: LoopOptions): void {
    this.options = options;
  }

  setEnabled(enabled: boolean): void {
    if (enabled === this.enabled) return;
    this.enabled = enabled;
    if (enabled) {
      this.scheduleFrame();
      this.ticker = this.clock.setInterval(() => this.ensurePlayback(), ENSURE_PLAYBACK_MS);
      return;
    }
    this.cancelFrame();
    if (this.ticker !== null) this.clock.clearInterval(this.ticker);
    this.ticker = null;
    this.disarm();
  }

  /** Everything back to the start: first element in front, partner stopped at 0. */
  reset(): void {
    this.cancelFrame();
    this.disarm();
    const [first, second] = this.elements();
    const changed = this.front !== 0 || this.crossfading;
    if (first) {
      first.style.opacity = "1";
      first.style.visibility = "visible";
      first.style.zIndex = "";
      if (!first.muted) first.volume = this.baseVolume;
    }
    if (second) {
      second.style.opacity = "0";
      second.style.visibility = "hidden";
      second.style.zIndex = "";
      second.pause();
      second.currentTime = 0;
      if (!second.muted) second.volume = 0;
    }
    this.front = 0;
    this.crossfading = false;
    this.warming = false;
    this.warmReady = false;
    if (this.enabled) this.scheduleFrame();
    if (changed) this.onChange();
  }

  /** One animation frame's step. */
  step(): void {
    const pair = this.elements();
    const primary = pair[this.front];
    const secondary = pair[this.front === 0 ? 1 : 0];
    if (!primary || !secondary) return;

    if (!this.crossfading && (primary.paused || primary.readyState < HAVE_CURRENT_DATA)) {
      if (primary.ended) {
        primary.currentTime = 0;
        primary
          .play()
          .catch((error) => console.warn(`${TAG} primary.play failed after ended:`, error));
      }
      return;
    }

    const end = this.options.loopAt ?? primary.duration;
    const { fade, lead } = loopTiming(end, this.options.fadeDuration);
    const remaining = end - primary.currentTime;
    const inLoop = Number.isFinite(end) && end > 0 && primary.currentTime > 0;

    if (
      !this.crossfading &&
      !this.warming &&
      inLoop &&
      remaining <= fade + lead &&
      secondary.readyState >= HAVE_CURRENT_DATA
    ) {
      this.warmUp(primary, secondary);
    }

    if (!this.crossfading && this.warmReady && inLoop && remaining <= fade) {
      this.crossfading = true;
      this.fadeStart = this.clock.now();
      this.fadeLength = fade;
      this.onChange();
    }

    if (this.crossfading) this.fadeStep(primary, secondary);
  }

  private warmUp(primary: LoopVideo, secondary: LoopVideo): void {
    this.baseVolume = primary.muted ? 0 : primary.volume;
    secondary.muted = primary.muted;
    secondary.defaultMuted = primary.defaultMuted;
    secondary.playbackRate = primary.playbackRate;
    secondary.style.opacity = "0";
    secondary.style.visibility = "visible";
    secondary.currentTime = 0.001;
    if (!primary.muted) secondary.volume = 0;
    secondary.style.zIndex = "1";
    primary.style.zIndex = "0";
    this.warming = true;
    this.warmReady = false;
    this.armNotice(secondary);
    secondary.play().catch((error) => {
      console.warn(`${TAG} warmup play failed:`, error);
      this.disarm();
      this.warming = false;
      this.warmReady = false;
      secondary.style.zIndex = "";
      secondary.style.visibility = "hidden";
      primary.style.zIndex = "";
    });
  }

  private fadeStep(primary: LoopVideo, secondary: LoopVideo): void {
    const p = Math.min(
      1,
      Math.max(0, (this.clock.now() - this.fadeStart) / (Math.max(this.fadeLength, 0.01) * 1000)),
    );
    const audible = !primary.muted;
    primary.style.opacity = "1";
    secondary.style.opacity = String(smoothstep(p));
    if (audible) {
      primary.volume = this.baseVolume * Math.cos((p * Math.PI) / 2);
      secondary.volume = this.baseVolume * Math.sin((p * Math.PI) / 2);
    }
    if (p < 1) return;
    secondary.style.opacity = "1";
    primary.style.opacity = "0";
    // Some renderers draw a video box whatever its opacity.
    primary.style.visibility = "hidden";
    if (audible) {
      secondary.volume = this.baseVolume;
      primary.volume = 0;
    }
    primary.pause();
    primary.currentTime = 0;
    this.front = this.front === 0 ? 1 : 0;
    this.crossfading = false;
    this.warming = false;
    this.warmReady = false;
    this.onChange();
  }

  // The partner's first presented frame marks the warm-up ready.
  private armNotice(video: LoopVideo): void {
    this.disarm();
    const ready = () => {
      this.disarmNotice = null;
      this.warmReady = true;
    };
    if (typeof video.requestVideoFrameCallback === "function") {
      const handle = video.requestVideoFrameCallback(ready);
      this.disarmNotice = () => video.cancelVideoFrameCallback?.(handle);
      return;
    }
    const onPlaying = () => {
      video.removeEventListener("playing", onPlaying);
      ready();
    };
    video.addEventListener("playing", onPlaying);
    this.disarmNotice = () => video.removeEventListener("playing", onPlaying);
  }

  private disarm(): void {
    this.disarmNotice?.();
    this.disarmNotice = null;
  }

  private ensurePlayback(): void {
    const pair = this.elements();
    const primary = pair[this.front];
    const secondary = pair[this.front === 0 ? 1 : 0];
    if (
      primary &&
      primary.paused &&
      hasSource(primary) &&
      primary.readyState >= HAVE_CURRENT_DATA &&
      !primary.ended
    ) {
      primary
        .play()
        .catch((error) => console.warn(`${TAG} ensurePlayback primary.play failed:`, error));
    }
    if (
      this.crossfading &&
      secondary &&
      secondary.paused &&
      hasSource(secondary) &&
      secondary.readyState >= HAVE_CURRENT_DATA
    ) {
      secondary
        .play()
        .catch((error) => console.warn(`${TAG} ensurePlayback secondary.play failed:`, error));
    }
  }

  private scheduleFrame(): void {
    this.cancelFrame();
    this.frame = this.clock.requestFrame(() => {
      this.frame = null;
      if (!this.enabled) return;
      this.step();
      this.scheduleFrame();
    });
  }

  private cancelFrame(): void {
    if (this.frame !== null) this.clock.cancelFrame(this.frame);
    this.frame = null;
  }
}
