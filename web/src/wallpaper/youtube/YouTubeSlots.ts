// Two embedded players behind the wallpaper page. A new video loads unseen in
// the background slot; only once that player really plays does the page fade
// over to it, so the desktop never shows a black or loading player. The load
// token orders timers, fades and clears that overlap: a step holding an older
// token does nothing.
import {
  acceptsPlayerOrigin,
  decodePlayerMessage,
  postPlayerCommand,
  reasonForErrorCode,
  type PlayerFailureReason,
} from "../../shared/youtube/player";
import { trailStep } from "../../shared/youtube/trail";
import { TransitionDurations } from "../../shared/timing";

export type SlotName = "a" | "b";
export type SlotPhase = "idle" | "loading" | "buffering" | "playing" | "thumbnail";

export interface YouTubeSlot {
  phase: SlotPhase;
  videoId: string | null;
  embedUrl: string | null;
  opacity: 0 | 1;
}

export interface VideoFailure {
  reason: PlayerFailureReason;
  videoId: string;
  code?: number | string;
}

export interface SlotCallbacks {
  onBeforeCrossfade(): Promise<void> | void;
  onAfterCrossfade(): Promise<void> | void;
  getAudio(): { volume: number; muted: boolean };
  onProgress(time: number, duration: number, live: boolean): void;
  onAllowSeekingChange(allowed: boolean): void;
  onVideoReady(videoId: string): void;
  onVideoFailed(failure: VideoFailure): void;
}

export interface SlotTimers {
  setTimeout(step: () => void, ms: number): ReturnType<typeof setTimeout>;
  clearTimeout(id: ReturnType<typeof setTimeout>): void;
}

/** A frame as the slots use it: its source and its window. */
export interface SlotFrame {
  src: string;
  contentWindow: Window | null;
}

/** A window "message" event, as far as the slots read it. */
export interface PlayerMessageEvent {
  source: unknown;
  origin: string;
  data: unknown;
}

export const LOAD_TIMEOUT_MS = 20_000;
export const CROSSFADE_MS = TransitionDurations.wallpaper;

const IDLE: YouTubeSlot = { phase: "idle", videoId: null, embedUrl: null, opacity: 0 };
const other = (slot: SlotName): SlotName => (slot === "a" ? "b" : "a");

// Looked up on every call, so fake timers installed later still apply.
const systemTimers: SlotTimers = {
  setTimeout: (step, ms) => setTimeout(step, ms),
  clearTimeout: (id) => clearTimeout(id),
};

export class YouTubeSlots {
  private slots: Record<SlotName, YouTubeSlot> = { a: IDLE, b: IDLE };
  private foreground: SlotName = "a";
  private live: Record<SlotName, boolean> = { a: false, b: false };
  private frames: Record<SlotName, SlotFrame | null> = { a: null, b: null };
  private token = 0;
  private loadTimer: ReturnType<typeof setTimeout> | null = null;
  private load = { iframeLoaded: false, youtubeResponded: false, terminal: false };
  private readonly listeners = new Set<() => void>();
  private view: { a: YouTubeSlot; b: YouTubeSlot } = { a: IDLE, b: IDLE };

  constructor(
    private readonly callbacks: () => SlotCallbacks,
    private readonly timers: SlotTimers = systemTimers,
  ) {}

  // ---- for rendering

  /** The same object until a slot changes. */
  snapshot = (): { a: YouTubeSlot; b: YouTubeSlot } => this.view;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  setFrame(slot: SlotName, frame: SlotFrame | null): void {
    this.frames[slot] = frame;
  }

  // ---- what the page asks

  isActive(): boolean {
    return this.slots.a.phase !== "idle" || this.slots.b.phase !== "idle";
  }

  activeVideoId(): string | null {
    return this.slots[this.foreground].videoId;
  }

  loadVideo(videoId: string, embedUrl: string): void {
    const fg = this.slots[this.foreground];
    // Only a video fully in front counts: one a clear is fading out is loaded
    // again, which also calls the clear off.
    const sameVideoAndPlaying =
      fg.phase === "playing" && fg.opacity === 1 && fg.videoId === videoId;
    trailStep("useYouTubeSlots.loadVideo.entry", {
      videoId,
      fgSlot: this.foreground,
      fgPhase: fg.phase,
      fgVideoId: fg.videoId,
      sameVideoAndPlaying,
      ts: Date.now(),
    });
    if (sameVideoAndPlaying) {
      trailStep("useYouTubeSlots.loadVideo.sameVideoNoOp", {
        videoId,
        note: "emitting onVideoReady immediately without iframe remount",
      });
      this.callbacks().onVideoReady(videoId);
      return;
    }
    const token = ++this.token;
    this.cancelLoadTimer();
    this.load = { iframeLoaded: false, youtubeResponded: false, terminal: false };
    const bg = other(this.foreground);
    trailStep("useYouTubeSlots.loadVideo.startLoad", {
      videoId,
      token,
      bgSlot: bg,
      embedUrl,
      timeoutMs: LOAD_TIMEOUT_MS,
    });
    this.setSlot(bg, { phase: "loading", videoId, embedUrl, opacity: 0 });
    this.loadTimer = this.timers.setTimeout(() => this.onLoadTimeout(token, bg), LOAD_TIMEOUT_MS);
  }

  handleIframeLoad(slot: SlotName): void {
    if (slot === other(this.foreground)) this.load.iframeLoaded = true;
  }

  async clearAll(): Promise<void> {
    const token = ++this.token;
    this.cancelLoadTimer();
    if (this.slots[this.foreground].phase !== "idle") {
      this.setSlot(this.foreground, { ...this.slots[this.foreground], opacity: 0 });
      await this.sleep(CROSSFADE_MS);
    }
    if (token !== this.token) return;
    this.setSlot("a", IDLE);
    this.setSlot("b", IDLE);
    this.foreground = "a";
  }

  setAudio(volume: number, muted: boolean): void {
    this.applyAudio(this.foreground, volume, muted);
  }

  seekForeground(seconds: number): void {
    postPlayerCommand(this.frames[this.foreground], "seekTo", [seconds, true]);
  }

  pokeForegroundIfNotPaused(): void {
    postPlayerCommand(this.frames[this.foreground], "playVideo");
  }

  /** Stops every pending step; the slots stay as they are. */
  dispose(): void {
    this.cancelLoadTimer();
    this.token++;
  }

  handleMessage(event: PlayerMessageEvent): void {
    const slot = (["a", "b"] as const).find((s) => {
      const win = this.frames[s]?.contentWindow;
      return win != null && win === event.source;
    });
    if (!slot) return;
    if (!acceptsPlayerOrigin(event.origin, this.slots[slot].embedUrl)) return;
    const message = decodePlayerMessage(event.data);
    if (!message) return;
    const bg = other(this.foreground);
    const token = this.token;
    const fromBackground = slot === bg;
    const { event: name, info } = message;

    if (fromBackground && (name === "onReady" || name === "initialDelivery")) {
      this.load.youtubeResponded = true;
      if (this.slots[bg].phase === "loading") {
        trailStep("useYouTubeSlots.bgPhase.loadingToBuffering", { event: name });
        this.setSlot(bg, { ...this.slots[bg], phase: "buffering" });
      }
    }
    if (fromBackground && name === "onAutoplayBlocked") {
      this.cancelLoadTimer();
      this.failLoad(bg, "autoplay_blocked", undefined, () =>
        trailStep("useYouTubeSlots.onAutoplayBlocked", { videoId: this.slots[bg].videoId }, "warn"),
      );
      return;
    }
    if (name === "onError") {
      if (!fromBackground) return;
      this.cancelLoadTimer();
      const code = typeof info === "number" || typeof info === "string" ? info : undefined;
      const reason = reasonForErrorCode(code);
      this.failLoad(bg, reason, code, () =>
        trailStep(
          "useYouTubeSlots.onError",
          {
            code: code ?? null,
            reason,
            rawInfo: info ?? null,
            rawDataKeys: Object.keys(message.raw),
            rawData: message.raw,
            slotEmbedUrl: this.slots[bg].embedUrl,
            iframeSrc: this.frames[bg]?.src ?? null,
            eventOrigin: event.origin,
          },
          "warn",
        ),
      );
      return;
    }
    if (name === "onStateChange") {
      if (fromBackground) {
        this.load.youtubeResponded = true;
        if (info === 1) this.markBackgroundPlaying(token);
      } else if (info === 2) {
        this.replayForeground();
      }
      return;
    }
    if (name === "infoDelivery" && typeof info === "object" && info !== null) {
      this.onInfoDelivery(slot, fromBackground, info as Record<string, unknown>, token);
    }
  }

  // ---- the steps

  private onInfoDelivery(
    slot: SlotName,
    fromBackground: boolean,
    info: Record<string, unknown>,
    token: number,
  ): void {
    const videoData = isRecord(info.videoData) ? info.videoData : null;
    const progress = isRecord(info.progressState) ? info.progressState : null;
    if (fromBackground) {
      this.load.youtubeResponded = true;
      if (videoData?.errorCode === "auth" && !this.load.terminal) {
        this.cancelLoadTimer();
        this.failLoad(slot, "auth_suspected", undefined, () =>
          trailStep(
            "useYouTubeSlots.authSuspectedDetected",
            { videoId: this.slots[slot].videoId, via: "infoDelivery.videoData.errorCode=auth" },
            "warn",
          ),
        );
        return;
      }
      if (info.playerState === 1) this.markBackgroundPlaying(token);
    } else {
      if (info.playerState === 2) this.replayForeground();
      if (this.slots[slot].phase === "thumbnail" && info.playerState === 1) {
        this.setSlot(slot, { ...this.slots[slot], phase: "playing" });
      }
    }
    if (videoData && typeof videoData.isLive === "boolean") this.live[slot] = videoData.isLive;
    if (fromBackground) return;
    const callbacks = this.callbacks();
    if (progress && typeof progress.allowSeeking === "boolean")
      callbacks.onAllowSeekingChange(progress.allowSeeking);
    if (typeof info.currentTime !== "number") return;
    const duration = typeof progress?.duration === "number" ? progress.duration : 0;
    if (this.live[slot]) callbacks.onProgress(info.currentTime, duration, true);
    else if (duration > 0) callbacks.onProgress(info.currentTime, duration, false);
  }

  /** Ends the load once: the slot goes idle and the page hears why. */
  private failLoad(
    slot: SlotName,
    reason: PlayerFailureReason,
    code: number | string | undefined,
    log: () => void,
  ): void {
    if (this.load.terminal) return;
    this.load.terminal = true;
    const videoId = this.slots[slot].videoId;
    log();
    if (!videoId) return;
    this.setSlot(slot, IDLE);
    const failure: VideoFailure = { reason, videoId };
    if (code !== undefined) failure.code = code;
    this.callbacks().onVideoFailed(failure);
  }

  private onLoadTimeout(token: number, slot: SlotName): void {
    this.loadTimer = null;
    if (token !== this.token || this.load.terminal) return;
    this.load.terminal = true;
    const reason: PlayerFailureReason = this.load.youtubeResponded ? "auth_suspected" : "timeout";
    trailStep(
      "useYouTubeSlots.loadVideo.timeout",
      {
        iframeLoaded: this.load.iframeLoaded,
        youtubeResponded: this.load.youtubeResponded,
        reason,
      },
      "warn",
    );
    const { videoId, embedUrl } = this.slots[slot];
    this.setSlot(slot, { phase: "thumbnail", videoId, embedUrl, opacity: 0 });
    if (videoId) this.callbacks().onVideoFailed({ reason, videoId });
  }

  private markBackgroundPlaying(token: number): void {
    const bg = other(this.foreground);
    const fromPhase = this.slots[bg].phase;
    if ((fromPhase !== "loading" && fromPhase !== "buffering") || token !== this.token) return;
    trailStep("useYouTubeSlots.markBackgroundPlaying", { bgSlot: bg, fromPhase, token });
    this.cancelLoadTimer();
    this.load.terminal = true;
    this.setSlot(bg, { ...this.slots[bg], phase: "playing" });
    void this.crossfade(token);
  }

  private replayForeground(): void {
    const fg = this.slots[this.foreground];
    if (fg.phase === "playing" && fg.opacity > 0)
      postPlayerCommand(this.frames[this.foreground], "playVideo");
  }

  private async crossfade(token: number): Promise<void> {
    await this.callbacks().onBeforeCrossfade();
    if (token !== this.token) return;
    const from = this.foreground;
    const to = other(from);
    const audio = this.callbacks().getAudio();
    this.applyAudio(to, audio.volume, audio.muted);
    this.setSlot(from, { ...this.slots[from], opacity: 0 });
    this.setSlot(to, { ...this.slots[to], opacity: 1 });
    await this.sleep(CROSSFADE_MS);
    if (token !== this.token) return;
    this.setSlot(from, IDLE);
    this.foreground = to;
    await this.callbacks().onAfterCrossfade();
    const videoId = this.slots[to].videoId;
    if (token === this.token && videoId) this.callbacks().onVideoReady(videoId);
  }

  private applyAudio(slot: SlotName, volume: number, muted: boolean): void {
    const frame = this.frames[slot];
    postPlayerCommand(frame, "setVolume", [Math.round(volume * 100)]);
    postPlayerCommand(frame, muted || volume <= 0 ? "mute" : "unMute");
  }

  private setSlot(slot: SlotName, value: YouTubeSlot): void {
    if (value.phase === "idle") this.live[slot] = false;
    this.slots = { ...this.slots, [slot]: value };
    this.view = { a: this.slots.a, b: this.slots.b };
    for (const listener of [...this.listeners]) listener();
  }

  private cancelLoadTimer(): void {
    if (this.loadTimer === null) return;
    this.timers.clearTimeout(this.loadTimer);
    this.loadTimer = null;
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => this.timers.setTimeout(resolve, ms));
  }
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}
