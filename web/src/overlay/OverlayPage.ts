// The overlay page's logic: it follows the main window's overlay events,
// plays the video through the overlay window's native player (or shows a
// YouTube embed), reveals the picture once the first frame is there, lets the
// user leave by holding Escape, fades the window out during a bypass, and runs
// the close handshake that lets the wallpaper come back before the overlay
// fades away. The view reads its state through subscribe/snapshot.
import { nativePlayer, windowApi, type NativePlayerStatus } from "../shared/commands";
import { Events } from "../shared/events";
import { clearOverlayFullscreen } from "../shared/fullscreen";
import { emit, listen, listenEach, type UnlistenFn } from "../shared/ipc/event";
import { PhysicalPosition } from "../shared/ipc/dpi";
import { findWindow, getWindow, primaryMonitor, type Monitor } from "../shared/ipc/window";
import type {
  OverlayCloseNotice,
  OverlayCloseReason,
  OverlayCloseRequest,
  OverlayReadyReason,
  OverlayShown,
  OverlayVideoMessage,
  OverlayYouTubeMessage,
} from "../shared/overlayProtocol";
import {
  overlayEnterDurationMs,
  overlayExitDurationMs,
  wallpaperRestoreWaitMs,
} from "../shared/timing";
import { followNativeClock } from "../shared/nativeClock";
import type { AudioStateMessage, PlaybackSeek } from "../shared/wallpaperProtocol";
import type { PageAudio } from "../wallpaper/WallpaperPage";
import { WindowLabels } from "../shared/windowLabels";

const LABEL = WindowLabels.overlay;
const HINT_LABEL = WindowLabels.bypassHint;
const TAG = "[Overlay]";
const WINDOW_TAG = "[OverlayWindow]";

export const REVEAL_FALLBACK_MS = 2000;
export const REVEAL_DELAY_MS = 32;
export const READY_TIMEOUT_MS = 1500;
export const STATUS_POLL_MS = 120;
export const STATUS_FAILURE_LIMIT = 25;
export const PROGRESS_POLL_MS = 250;
export const ESC_HOLD_MS = 750;
export const START_HINT_MS = 5000;
export const MOUSE_HINT_MS = 3000;
export const SPINNER_DELAY_MS = 450;
export const SPINNER_MIN_MS = 420;
export const ALPHA_STEP_MS = 16;
export const BYPASS_FADE_MS = 1000;
export const CURSOR_HIDE_DELAY_MS = 1000;
/** The hint window's gap above the bottom of the primary monitor, in physical pixels. */
export const HINT_BOTTOM_GAP = 32;

/** What the view draws. */
export interface OverlayViewState {
  revealed: boolean;
  enterMs: number;
  exitMs: number;
  spinner: boolean;
  startHint: boolean;
  mouseHint: boolean;
  /** Changes when the mouse hint comes back, so its fade-in plays again. */
  mouseHintKey: number;
  escHolding: boolean;
  /** The cursor shows while the overlay lets clicks through. */
  bypassActive: boolean;
  embedUrl: string | null;
  /** Display text of the user's bypass shortcut ("" when unset). */
  bypassShortcut: string;
}

export interface OverlayClock {
  now(): number;
  setTimeout(step: () => void, ms: number): ReturnType<typeof setTimeout>;
  clearTimeout(id: ReturnType<typeof setTimeout>): void;
  /** Runs step at the next animation frame; gives a cancel function. */
  frame(step: () => void): () => void;
}

export const systemOverlayClock: OverlayClock = {
  now: () => performance.now(),
  setTimeout: (step, ms) => setTimeout(step, ms),
  clearTimeout: (id) => clearTimeout(id),
  frame: (step) => {
    const id = requestAnimationFrame(() => step());
    return () => cancelAnimationFrame(id);
  },
};

export type OverlayLog = (message: string, payload?: unknown) => void;

export interface OverlayPageDeps {
  audio: PageAudio;
  clock?: OverlayClock;
  /** Inside the shell: the overlay window's native player and window steps. */
  inShell(): boolean;
  reducedMotion(): boolean;
  /** Focuses the page's window, document and root element. */
  focusPage(): void;
  bypassShortcutText(): Promise<string>;
  log?: OverlayLog;
}

/** The key event fields the Escape hold reads. */
export interface KeyInput {
  key: string;
  repeat: boolean;
  isTrusted: boolean;
  preventDefault(): void;
  stopPropagation(): void;
}

/** Where the bypass hint sits: centred, just above the monitor's bottom edge. */
export function hintPosition(
  monitor: Monitor,
  outer: { width: number; height: number },
): PhysicalPosition {
  const x = monitor.position.x + Math.round((monitor.size.width - outer.width) / 2);
  const y = monitor.position.y + monitor.size.height - outer.height - HINT_BOTTOM_GAP;
  return new PhysicalPosition(x, y);
}

/** The start hint's second line: the shortcut with its Escape key spelt out. */
export function stepOutHintText(shortcut: string): string {
  return `${shortcut.replace(/⎋|Esc/, "ESC")}: step out for 30s`;
}

type Timer = ReturnType<typeof setTimeout>;

export class OverlayPage {
  private view: OverlayViewState = {
    revealed: false,
    enterMs: 1500,
    exitMs: 1500,
    spinner: false,
    startHint: false,
    mouseHint: false,
    mouseHintKey: 0,
    escHolding: false,
    bypassActive: false,
    embedUrl: null,
    bypassShortcut: "",
  };
  private readonly watchers = new Set<() => void>();
  private readonly clock: OverlayClock;
  private readonly log: OverlayLog;
  private readonly startedAt: number;
  private unlisteners: UnlistenFn[] = [];
  private stopped = false;
  // Starts and stops run one after the other (a view may mount twice).
  private life: Promise<void> = Promise.resolve();

  private pendingReveal: { enterMs: number; exitMs: number } | null = null;
  private revealFallback: Timer | null = null;
  private revealTimer: Timer | null = null;
  private cancelAlpha: (() => void) | null = null;
  private startHintTimer: Timer | null = null;
  private mouseHintTimer: Timer | null = null;
  private spinnerDelay: Timer | null = null;
  private spinnerMinimum: Timer | null = null;
  private spinnerShownAt = 0;
  private holdTimer: Timer | null = null;
  private closeReason: OverlayCloseReason = "unknown";
  private closing = false;
  /** The main window's number of the presentation on screen; null once closed. */
  private presentation: number | null = null;
  /** The newest request the running close answers. */
  private closeAnswer = 0;
  /** Counts closes; a new presentation moves it on, which ends a running close. */
  private closeRun = 0;
  private cursorTimer: Timer | null = null;

  private videoGeneration = 0;
  private audioTrack: string | null = null;
  private cancelReady: (() => void) | null = null;
  private progressTimer: Timer | null = null;
  private polling = false;

  private youtubeActive = false;
  private youtubeReady = false;
  private youtubeVolume: AudioStateMessage = { volume: 1, muted: false };
  private postToEmbed: ((message: string) => void) | null = null;

  constructor(private readonly deps: OverlayPageDeps) {
    this.clock = deps.clock ?? systemOverlayClock;
    this.startedAt = this.clock.now();
    this.log =
      deps.log ??
      ((message, payload) => {
        const ms = Math.floor(this.clock.now() - this.startedAt);
        if (payload === undefined) console.info(`${WINDOW_TAG} +${ms}ms ${message}`);
        else console.info(`${WINDOW_TAG} +${ms}ms ${message}`, payload);
      });
  }

  // ---- the view's side

  subscribe = (watcher: () => void): (() => void) => {
    this.watchers.add(watcher);
    return () => this.watchers.delete(watcher);
  };

  snapshot = (): OverlayViewState => this.view;

  private set(change: Partial<OverlayViewState>): void {
    this.view = { ...this.view, ...change };
    for (const watcher of [...this.watchers]) watcher();
  }

  // ---- life

  /** Mounts the page; a start after a stop waits until that stop has finished. */
  start(): Promise<void> {
    this.life = this.life.then(() => this.begin());
    return this.life;
  }

  private async begin(): Promise<void> {
    const { deps } = this;
    this.stopped = false;
    this.deps.focusPage();
    if (deps.inShell()) {
      await nativePlayer
        .setup(LABEL)
        .catch((error) => this.log("native-player-setup failed", String(error)));
    }
    const subscriptions: [string, (payload: never) => unknown][] = [
      [Events.overlayShown, (m: OverlayShown | null) => this.onShown(m)],
      [Events.setOverlayVideo, (m: OverlayVideoMessage) => this.onSetVideo(m)],
      [Events.setOverlayYoutube, (m: OverlayYouTubeMessage) => this.onSetYouTube(m)],
      [Events.clearOverlayYoutube, () => this.onClearYouTube()],
      [Events.setOverlayAudio, (m: AudioStateMessage) => this.onSetAudio(m)],
      [Events.playbackSeek, (m: PlaybackSeek) => this.onSeek(m)],
      [
        Events.requestOverlayClose,
        (m: OverlayCloseRequest | null) => this.closeOverlay(m?.request ?? 0),
      ],
      [Events.overlayBypassEntered, () => this.onBypassEntered()],
      [Events.overlayBypassExited, () => this.onBypassExited()],
    ];
    // A page stopped meanwhile ends late listeners at once.
    await listenEach(
      subscriptions,
      (stop) => (this.stopped ? stop() : this.unlisteners.push(stop)),
      TAG,
    );
  }

  stop(): Promise<void> {
    this.stopped = true;
    this.onVideoLoadReset();
    this.cancelPlayback();
    for (const timer of [
      this.revealFallback,
      this.revealTimer,
      this.startHintTimer,
      this.mouseHintTimer,
      this.holdTimer,
      this.cursorTimer,
    ]) {
      if (timer !== null) this.clock.clearTimeout(timer);
    }
    this.cancelAlpha?.();
    this.deps.audio.clear();
    for (const stop of this.unlisteners.splice(0)) {
      try {
        stop();
      } catch (error) {
        console.warn(`${TAG} unlisten failed:`, error);
      }
    }
    this.life = this.life.then(async () => {
      await this.hideBypassHint();
      if (this.deps.inShell()) {
        await nativePlayer
          .teardown(LABEL)
          .catch((error) => console.warn(`${TAG} native_player_teardown failed:`, error));
      }
      this.log("unmounted");
    });
    return this.life;
  }

  // ---- reveal

  async onShown(message: OverlayShown | null): Promise<void> {
    const source = message?.source ?? "manual";
    const enterMs = overlayEnterDurationMs(source);
    const exitMs = overlayExitDurationMs(source);
    this.log("overlay-shown received", { source, enterMs, exitMs });
    if (this.closing) this.abandonClose();
    this.presentation = message?.request ?? 0;
    if (this.audioTrack) this.deps.audio.resume();
    // A bypass that outlived the last presentation is over.
    this.endBypassView();
    this.pendingReveal = { enterMs, exitMs };
    this.clearTimer("revealFallback");
    this.revealFallback = this.clock.setTimeout(() => {
      this.revealFallback = null;
      if (!this.pendingReveal) return;
      this.log("overlay-reveal fallback fired (video not ready in time)");
      this.reveal();
    }, REVEAL_FALLBACK_MS);
    this.deps.focusPage();
    void this.deps.bypassShortcutText().then((text) => this.set({ bypassShortcut: text }));
    await this.placeBypassHint();
  }

  private onVideoReady(): void {
    if (!this.pendingReveal) return;
    this.log("overlay-video-ready -> starting reveal");
    this.reveal();
  }

  private reveal(): void {
    const pending = this.pendingReveal;
    this.pendingReveal = null;
    this.clearTimer("revealFallback");
    if (pending) this.triggerReveal(pending.enterMs, pending.exitMs);
  }

  triggerReveal(enterMs: number, exitMs: number): void {
    if (this.deps.reducedMotion()) {
      enterMs = 0;
      exitMs = 0;
    }
    this.set({ enterMs, exitMs, revealed: false });
    this.clearTimer("revealTimer");
    this.revealTimer = this.clock.setTimeout(
      () => {
        this.revealTimer = null;
        this.set({ revealed: true });
      },
      this.deps.reducedMotion() ? 0 : REVEAL_DELAY_MS,
    );
    this.animateWindowAlpha(0, 1, enterMs);
    this.showStartHint();
  }

  triggerFadeOut(): void {
    this.clearTimer("revealTimer");
    this.set({ revealed: false });
    this.animateWindowAlpha(1, 0, this.view.exitMs);
  }

  /** Eases the window's alpha from a to b over ms, one native call per 16 ms at most. */
  animateWindowAlpha(from: number, to: number, ms: number): void {
    this.cancelAlpha?.();
    let cancelled = false;
    let cancelFrame: (() => void) | null = null;
    const cancel = () => {
      cancelled = true;
      cancelFrame?.();
      if (this.cancelAlpha === cancel) this.cancelAlpha = null;
    };
    this.cancelAlpha = cancel;
    if (!this.deps.inShell()) return;
    const began = this.clock.now();
    let lastCall = -Infinity;
    const step = () => {
      cancelFrame = null;
      if (cancelled) return;
      const now = this.clock.now();
      const c = ms <= 0 ? 1 : Math.min((now - began) / ms, 1);
      const value = from + (to - from) * (1 - (1 - c) ** 2);
      if (c === 1 || now - lastCall >= ALPHA_STEP_MS) {
        lastCall = now;
        windowApi.setOverlayAlpha(value).catch((error) => {
          if (cancelled) return;
          console.warn(`${WINDOW_TAG} animateWindowAlpha failed, forcing final value:`, error);
          cancel();
          windowApi.setOverlayAlpha(to).catch(() => {});
        });
      }
      if (c < 1) cancelFrame = this.clock.frame(step);
      else if (this.cancelAlpha === cancel) this.cancelAlpha = null;
    };
    cancelFrame = this.clock.frame(step);
  }

  // ---- hints

  private showStartHint(): void {
    this.clearTimer("startHintTimer");
    this.set({ startHint: true, mouseHint: false });
    this.startHintTimer = this.clock.setTimeout(() => {
      this.startHintTimer = null;
      this.set({ startHint: false });
    }, START_HINT_MS);
  }

  onMouseMove(): void {
    if (this.view.startHint) return;
    this.clearTimer("mouseHintTimer");
    if (!this.view.mouseHint)
      this.set({ mouseHint: true, mouseHintKey: this.view.mouseHintKey + 1 });
    this.mouseHintTimer = this.clock.setTimeout(() => {
      this.mouseHintTimer = null;
      this.set({ mouseHint: false });
    }, MOUSE_HINT_MS);
  }

  // ---- spinner

  private onVideoLoadStart(): void {
    this.onVideoLoadReset();
    this.spinnerDelay = this.clock.setTimeout(() => {
      this.spinnerDelay = null;
      this.spinnerShownAt = this.clock.now();
      this.set({ spinner: true });
    }, SPINNER_DELAY_MS);
  }

  private onVideoPlaybackStarted(): void {
    this.clearTimer("spinnerDelay");
    if (!this.view.spinner || this.spinnerMinimum !== null) return;
    const wait = Math.max(0, SPINNER_MIN_MS - (this.clock.now() - this.spinnerShownAt));
    this.spinnerMinimum = this.clock.setTimeout(() => {
      this.spinnerMinimum = null;
      this.set({ spinner: false });
    }, wait);
  }

  private onVideoLoadReset(): void {
    this.clearTimer("spinnerDelay");
    this.clearTimer("spinnerMinimum");
    if (this.view.spinner) this.set({ spinner: false });
  }

  // ---- the native player

  async onSetVideo(message: OverlayVideoMessage): Promise<void> {
    this.cancelReady?.();
    this.log("set-overlay-video", {
      hasSrc: Boolean(message.src),
      hasNativePath: Boolean(message.nativePath),
      hasAudioSrc: Boolean(message.audioSrc),
    });
    const gen = ++this.videoGeneration;
    if (!message.src && !message.nativePath) {
      this.onVideoLoadReset();
      this.stopProgress();
      this.dropAudioTrack();
      await nativePlayer
        .pause(LABEL)
        .catch((error) => this.log("native_player_pause (stop) failed", String(error)));
      return;
    }
    this.onVideoLoadStart();
    this.log("native-overlay:load requested");
    try {
      if (message.nativePath) await nativePlayer.load(message.nativePath, LABEL);
      else await nativePlayer.loadUrl(message.src, LABEL);
      if (gen !== this.videoGeneration) return;
      await nativePlayer.play(LABEL);
    } catch (error) {
      if (gen !== this.videoGeneration) return;
      this.onVideoLoadReset();
      this.log("native-overlay load failed", String(error));
      return;
    }
    if (gen !== this.videoGeneration) return;
    this.audioTrack = message.audioSrc ?? null;
    this.deps.audio.setTrack(this.audioTrack);
    if (this.audioTrack) this.deps.audio.resume();
    this.startProgress();
    this.watchForFirstFrame(gen);
  }

  /**
   * Sends "overlay-video-ready" after 1.5 s, and again when the asks settle
   * it: the player plays, or 25 asks in a row failed.
   */
  private watchForFirstFrame(gen: number): void {
    let failures = 0;
    let pollTimer: Timer | null = null;
    let done = false;
    const signal = (reason: OverlayReadyReason) => void this.signalReady(reason);
    const finish = () => {
      done = true;
      this.clock.clearTimeout(timeout);
      if (pollTimer !== null) this.clock.clearTimeout(pollTimer);
      if (this.cancelReady === finish) this.cancelReady = null;
    };
    // The asks go on after it: they end the spinner and say how it ended.
    const timeout = this.clock.setTimeout(() => signal("ready-timeout"), READY_TIMEOUT_MS);
    const poll = async () => {
      pollTimer = null;
      let status: NativePlayerStatus;
      try {
        status = await nativePlayer.getStatus(LABEL);
      } catch (error) {
        if (done || gen !== this.videoGeneration) return;
        failures++;
        if (failures >= STATUS_FAILURE_LIMIT) {
          this.log("native_player_get_status failed repeatedly", String(error));
          finish();
          signal("status-failed");
          return;
        }
        pollTimer = this.clock.setTimeout(() => void poll(), STATUS_POLL_MS);
        return;
      }
      if (done || gen !== this.videoGeneration) return;
      failures = 0;
      if (status.current_time > 0.05 || (status.duration > 0 && !status.paused)) {
        this.onVideoPlaybackStarted();
        finish();
        signal("status-ready");
        return;
      }
      pollTimer = this.clock.setTimeout(() => void poll(), STATUS_POLL_MS);
    };
    this.cancelReady = finish;
    pollTimer = this.clock.setTimeout(() => void poll(), STATUS_POLL_MS);
  }

  private async signalReady(reason: OverlayReadyReason): Promise<void> {
    this.log(`native-overlay:${reason} -> signaling ready`);
    this.onVideoReady();
    await emit(Events.overlayVideoReady, { reason }).catch((error) =>
      this.log("overlay-video-ready failed", String(error)),
    );
  }

  async onSetAudio(message: AudioStateMessage): Promise<void> {
    this.youtubeVolume = { volume: message.volume, muted: message.muted };
    if (this.youtubeActive && this.youtubeReady) this.sendEmbedVolume();
    this.deps.audio.setAudioState(message.volume, message.muted);
    try {
      await Promise.all([
        nativePlayer.setVolume(message.volume, LABEL),
        nativePlayer.setMuted(message.muted, LABEL),
      ]);
    } catch (error) {
      this.log("native audio control failed", String(error));
    }
  }

  async onSeek(message: PlaybackSeek): Promise<void> {
    this.deps.audio.seek(message.time);
    await nativePlayer
      .seek(message.time, LABEL)
      .catch((error) => this.log("native_player_seek failed", String(error)));
  }

  /** One read of the native clock: the sound follows it, the main window hears it. */
  async pollProgress(): Promise<void> {
    if (this.polling || this.stopped) return;
    this.polling = true;
    try {
      const status = await nativePlayer.getStatus(LABEL);
      const progress = followNativeClock(
        status,
        this.audioTrack ? this.deps.audio : null,
        "overlay",
      );
      if (progress) {
        this.onVideoPlaybackStarted();
        await emit(Events.playbackProgress, progress);
      }
    } catch (error) {
      console.warn(`${TAG} progress poll failed:`, error);
    } finally {
      this.polling = false;
    }
  }

  // The clock is read only while a video is set: a hidden overlay wakes nobody.
  private startProgress(): void {
    if (this.progressTimer !== null || this.stopped) return;
    const tick = () => {
      this.progressTimer = this.clock.setTimeout(tick, PROGRESS_POLL_MS);
      void this.pollProgress();
    };
    this.progressTimer = this.clock.setTimeout(tick, PROGRESS_POLL_MS);
  }

  private stopProgress(): void {
    this.clearTimer("progressTimer");
  }

  private dropAudioTrack(): void {
    this.audioTrack = null;
    this.deps.audio.clear();
  }

  /** Stops the picture and the sound, for a close or the page's end. */
  private cancelPlayback(): void {
    this.videoGeneration++;
    this.cancelReady?.();
    this.stopProgress();
  }

  // ---- YouTube

  onSetYouTube(message: OverlayYouTubeMessage): void {
    this.log("set-overlay-youtube", message.embedUrl);
    this.youtubeActive = true;
    this.youtubeReady = false;
    this.set({ embedUrl: message.embedUrl });
    // An embed paints by itself: the reveal need not wait for it.
    this.onVideoReady();
    void emit(Events.overlayVideoReady, {}).catch((error) =>
      this.log("overlay-video-ready failed", String(error)),
    );
  }

  onClearYouTube(): void {
    this.log("clear-overlay-youtube");
    this.youtubeActive = false;
    this.youtubeReady = false;
    this.postToEmbed = null;
    this.set({ embedUrl: null });
  }

  /** The embed frame has loaded: it is asked to report its player's events. */
  onEmbedLoaded(post: (message: string) => void): void {
    this.postToEmbed = post;
    post(JSON.stringify({ event: "listening" }));
  }

  onEmbedMessage(data: unknown): void {
    if (!this.youtubeActive) return;
    let message: unknown = data;
    if (typeof data === "string") {
      try {
        message = JSON.parse(data);
      } catch {
        return;
      }
    }
    const event = (message as { event?: unknown } | null)?.event;
    if (event !== "onReady" && event !== "initialDelivery") return;
    this.youtubeReady = true;
    this.sendEmbedVolume();
  }

  private sendEmbedVolume(): void {
    const post = this.postToEmbed;
    if (!post) return;
    const command = (func: string, args: unknown[] = []) =>
      post(JSON.stringify({ event: "command", func, args }));
    command("setVolume", [Math.round(this.youtubeVolume.volume * 100)]);
    command(this.youtubeVolume.muted ? "mute" : "unMute");
  }

  // ---- Escape hold

  onKeyDown(event: KeyInput): void {
    if (event.key !== "Escape") {
      if (event.key.length === 1) {
        event.preventDefault();
        event.stopPropagation();
      }
      return;
    }
    if (this.closing || this.holdTimer !== null) return;
    if (event.repeat) {
      this.log("Escape keydown ignored", { repeat: true });
      return;
    }
    this.closeReason = "esc-hold";
    this.log("Escape keydown", {
      repeat: event.repeat,
      trusted: event.isTrusted,
      hasFocus: document.hasFocus(),
    });
    this.set({ escHolding: true });
    this.holdTimer = this.clock.setTimeout(() => {
      this.holdTimer = null;
      this.log("Escape hold complete");
      this.set({ escHolding: false });
      void this.closeOverlay();
    }, ESC_HOLD_MS);
  }

  onKeyUp(event: Pick<KeyInput, "key">): void {
    if (event.key !== "Escape" || this.closing) return;
    this.log("Escape keyup");
    this.resetEsc();
  }

  private resetEsc(): void {
    this.clearTimer("holdTimer");
    this.closeReason = "unknown";
    if (this.view.escHolding) this.set({ escHolding: false });
  }

  // ---- close

  /**
   * The close handshake. Every step runs even when an earlier one failed, so
   * the window always goes and the closing flag is always cleared. request
   * is the number of the main window's stop asking (none for a held Escape).
   */
  async closeOverlay(request?: number): Promise<void> {
    const reason = this.closeReason;
    if (this.closing) {
      // The running close answers this request too.
      if (request !== undefined) this.closeAnswer = Math.max(this.closeAnswer, request);
      this.log("closeOverlay ignored", { reason });
      return;
    }
    if (this.presentation === null && request !== undefined) {
      // Nothing on screen: a second close would only hide a window shown
      // later and send a late "overlay-closed". The asker is answered now.
      // (A held Escape always closes: the user sees a window.)
      this.log("closeOverlay: nothing shown", { reason, request });
      const answer: OverlayCloseNotice = { reason, request };
      await emit(Events.overlayClosed, answer).catch((error) =>
        this.log("close step overlay-closed failed", String(error)),
      );
      return;
    }
    this.closing = true;
    const run = ++this.closeRun;
    this.closeAnswer = Math.max(request ?? 0, this.presentation ?? 0);
    this.onVideoLoadReset();
    this.log("closeOverlay invoked", { reason });
    const notice = (): OverlayCloseNotice => ({ reason, request: this.closeAnswer });
    const step = async (name: string, act: () => Promise<unknown>) => {
      if (run !== this.closeRun) return;
      try {
        await act();
      } catch (error) {
        this.log(`close step ${name} failed`, String(error));
      }
    };
    try {
      const wallpaperBack = this.waitForWallpaper();
      await step("overlay-will-close", () => emit(Events.overlayWillClose, notice()));
      await wallpaperBack;
      await step("overlay-begin-close", () => emit(Events.overlayBeginClose, notice()));
      await step("begin close", () => this.onBeginClose());
      await this.sleep(this.view.exitMs);
      if (run === this.closeRun) this.cancelAlpha?.();
      await step("exit presentation", () =>
        windowApi
          .exitOverlayPresentation()
          .catch((error) =>
            console.warn(`${WINDOW_TAG} Failed to restore overlay presentation:`, error),
          ),
      );
      await step("clear fullscreen", () => clearOverlayFullscreen(LABEL));
      await step("hide", () => getWindow(LABEL).hide());
      if (this.youtubeActive)
        await step("clear-overlay-youtube", () => emit(Events.clearOverlayYoutube));
      await step("overlay-closed", () => emit(Events.overlayClosed, notice()));
    } finally {
      if (run === this.closeRun) {
        this.presentation = null;
        this.resetEsc();
        this.closing = false;
      }
    }
  }

  /**
   * The main window put up a new overlay while this page was still closing
   * the last one: the close stops where it is and leaves the window and the
   * picture to the new presentation.
   */
  private abandonClose(): void {
    this.log("closeOverlay abandoned for a new presentation");
    this.closeRun++;
    this.closing = false;
    this.cancelAlpha?.();
    this.resetEsc();
  }

  /** Resolves when the wallpaper page reports ready, or after 2.5 s. */
  private async waitForWallpaper(): Promise<void> {
    let unlisten: UnlistenFn | null = null;
    let timer: Timer | null = null;
    try {
      await new Promise<void>((resolve) => {
        timer = this.clock.setTimeout(resolve, wallpaperRestoreWaitMs);
        listen(Events.wallpaperVideoReady, () => {
          this.log("wallpaper-video-ready received");
          resolve();
        }).then(
          (stop) => (unlisten = stop),
          () => {},
        );
      });
    } finally {
      if (timer !== null) this.clock.clearTimeout(timer);
      (unlisten as UnlistenFn | null)?.();
    }
  }

  private async onBeginClose(): Promise<void> {
    this.log("overlay-begin-close received");
    this.pendingReveal = null;
    this.clearTimer("revealFallback");
    this.onVideoLoadReset();
    this.cancelPlayback();
    this.endBypassView();
    this.triggerFadeOut();
    this.dropAudioTrack();
    await Promise.all([
      nativePlayer
        .pause(LABEL)
        .catch((error) => this.log("native_player_pause (close) failed", String(error))),
      this.hideBypassHint(),
    ]);
  }

  private sleep(ms: number): Promise<void> {
    return new Promise((resolve) => this.clock.setTimeout(resolve, ms));
  }

  // ---- bypass

  onBypassEntered(): void {
    if (!this.deps.inShell()) return;
    this.clearTimer("cursorTimer");
    this.set({ bypassActive: true });
    this.animateWindowAlpha(1, 0, BYPASS_FADE_MS);
  }

  onBypassExited(): void {
    if (!this.deps.inShell()) return;
    this.animateWindowAlpha(0, 1, BYPASS_FADE_MS);
    this.clearTimer("cursorTimer");
    this.cursorTimer = this.clock.setTimeout(() => {
      this.cursorTimer = null;
      this.set({ bypassActive: false });
    }, CURSOR_HIDE_DELAY_MS);
  }

  private endBypassView(): void {
    this.clearTimer("cursorTimer");
    if (this.view.bypassActive) this.set({ bypassActive: false });
  }

  private async placeBypassHint(): Promise<void> {
    if (!this.deps.inShell()) return;
    try {
      const hint = await findWindow(HINT_LABEL);
      if (!hint) {
        console.warn(`${WINDOW_TAG} bypass-hint window not found`);
        return;
      }
      const monitor = await primaryMonitor().catch(() => null);
      if (monitor) await hint.setPosition(hintPosition(monitor, await hint.outerSize()));
      await hint.show();
      await windowApi
        .raiseBypassHintWindow()
        .catch((error) =>
          console.warn(`${WINDOW_TAG} Failed to raise bypass-hint window level:`, error),
        );
    } catch (error) {
      console.warn(`${WINDOW_TAG} bypass-hint placement failed:`, error);
    }
  }

  private async hideBypassHint(): Promise<void> {
    if (!this.deps.inShell()) return;
    try {
      await (await findWindow(HINT_LABEL))?.hide();
    } catch (error) {
      console.warn(`${WINDOW_TAG} bypass-hint hide failed:`, error);
    }
  }

  private clearTimer(
    name:
      | "revealFallback"
      | "revealTimer"
      | "startHintTimer"
      | "mouseHintTimer"
      | "spinnerDelay"
      | "spinnerMinimum"
      | "holdTimer"
      | "cursorTimer"
      | "progressTimer",
  ): void {
    const timer = this[name];
    if (timer !== null) this.clock.clearTimeout(timer);
    this[name] = null;
  }
}
