// The wallpaper page's logic: it obeys the main window's events, drives the
// native player of the "wallpaper" window, plays the separate sound track
// beside it, shows YouTube videos in its two embedded players over the paused
// native picture, and reports readiness, failures and playback progress to
// every window.
import { nativePlayer, type NativePlayerStatus } from "../shared/commands";
import { Events } from "../shared/events";
import { emit, listenEach, type UnlistenFn } from "../shared/ipc/event";
import { followNativeClock } from "../shared/nativeClock";
import type {
  AudioStateMessage,
  PlaybackProgress,
  PlaybackSeek,
  WallpaperVideoFailed,
  WallpaperVideoMessage,
  WallpaperVideoReady,
  WallpaperYouTubeMessage,
} from "../shared/wallpaperProtocol";
import type { VideoStatus } from "../shared/audio/DetachedAudio";
import { trailStep } from "../shared/youtube/trail";
import { WindowLabels } from "../shared/windowLabels";
import type { PlayerMessageEvent, SlotCallbacks, VideoFailure } from "./youtube/YouTubeSlots";

const TAG = "[WallpaperWindow]";
const LABEL = WindowLabels.wallpaper;

/** How often the native player's clock is read while a video is set. */
export const STATUS_POLL_MS = 250;
/** How often a YouTube video that stopped moving is checked. */
export const KEEP_ALIVE_CHECK_MS = 30_000;
/** A YouTube video that has not moved for this long is nudged to play. */
export const STALLED_AFTER_MS = 120_000;
/** Smaller changes of a YouTube video's clock do not count as movement. */
const MOVEMENT_SECONDS = 0.5;

/** What the page needs of the detached audio. */
export interface PageAudio {
  setTrack(url: string | null, start?: number): void;
  setAudioState(volume: number, muted: boolean): void;
  syncPlayback(status: VideoStatus): void;
  seek(time: number): void;
  resume(): void;
  clear(): void;
}

/** What the page needs of its two YouTube players. */
export interface PageYouTube {
  loadVideo(videoId: string, embedUrl: string): void;
  clearAll(): Promise<void>;
  setAudio(volume: number, muted: boolean): void;
  seekForeground(seconds: number): void;
  pokeForegroundIfNotPaused(): void;
  handleMessage(event: PlayerMessageEvent): void;
  isActive(): boolean;
}

export class WallpaperPage {
  private generation = 0;
  private audioTrack: string | null = null;
  private audioState: AudioStateMessage = { volume: 1, muted: false };
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private polling = false;
  private unlisteners: UnlistenFn[] = [];
  private stopped = false;
  private seekingAllowed = true;
  private lastProgress = -1;
  private lastMovementAt = 0;
  private nativeStoppedForYouTube = false;
  private keepAliveTimer: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly audio: PageAudio,
    private readonly youtube: PageYouTube,
  ) {}

  async start(): Promise<void> {
    const subscriptions: [string, (payload: never) => unknown][] = [
      [Events.setWallpaperVideo, (m: WallpaperVideoMessage) => this.onSetVideo(m)],
      [Events.setWallpaperAudio, (m: AudioStateMessage) => this.onSetAudio(m)],
      [Events.playbackSeek, (m: PlaybackSeek) => this.onSeek(m)],
      [Events.setWallpaperYoutube, (m: WallpaperYouTubeMessage) => this.onSetYouTube(m)],
      [Events.clearWallpaperYoutube, () => this.onClearYouTube()],
    ];
    window.addEventListener("message", this.onWindowMessage);
    document.addEventListener("visibilitychange", this.onVisibilityChange);
    // A page stopped meanwhile ends late listeners at once.
    await listenEach(
      subscriptions,
      (stop) => (this.stopped ? stop() : this.unlisteners.push(stop)),
      TAG,
    );
  }

  stop(): void {
    this.stopped = true;
    this.stopPolling();
    this.stopKeepAlive();
    window.removeEventListener("message", this.onWindowMessage);
    document.removeEventListener("visibilitychange", this.onVisibilityChange);
    for (const stop of this.unlisteners.splice(0)) stop();
    this.audio.clear();
  }

  async onSetVideo(message: WallpaperVideoMessage): Promise<void> {
    const gen = ++this.generation;
    const superseded = () => gen !== this.generation || this.stopped;
    if (this.youtube.isActive()) {
      try {
        await nativePlayer.showLayers();
      } catch (error) {
        console.warn(`${TAG} show layers (youtube→native) failed:`, error);
      }
      if (superseded()) return;
    }
    if (!message.nativePath && !message.src) {
      this.stopPolling();
      this.dropAudioTrack();
      try {
        await nativePlayer.pause();
      } catch (error) {
        console.warn(`${TAG} native_player_pause (stop) failed:`, error);
      }
      return;
    }
    this.startPolling();
    try {
      if (message.nativePath) await nativePlayer.load(message.nativePath);
      else await nativePlayer.loadUrl(message.src);
      if (superseded()) return;
      if (message.initialSeekSec !== undefined)
        await nativePlayer.seek(message.initialSeekSec, LABEL);
      await nativePlayer.play();
      if (superseded()) return;
      this.audioTrack = message.audioSrc ?? null;
      this.audio.setTrack(this.audioTrack);
      if (message.initialSeekSec !== undefined) this.audio.seek(message.initialSeekSec);
      this.audio.resume();
      if (this.youtube.isActive()) {
        // The native picture plays under the YouTube one, which fades out now.
        void this.youtube.clearAll();
        this.stopKeepAlive();
        this.nativeStoppedForYouTube = false;
      }
    } catch (error) {
      console.error(`${TAG} native_player_load/play failed:`, error);
      // A newer message owns the player and the sound now; an error of this
      // one would fail the main window's newer start.
      if (superseded()) return;
      this.stopPolling();
      this.dropAudioTrack();
      await this.report({ source: "native", reason: "native-player-error", error: true });
      return;
    }
    await this.report({ source: "native", reason: "native-player-ready" });
  }

  async onSetAudio(message: AudioStateMessage): Promise<void> {
    this.audioState = { volume: message.volume, muted: message.muted };
    const youtubeActive = this.youtube.isActive();
    if (youtubeActive) this.youtube.setAudio(message.volume, message.muted);
    this.audio.setAudioState(message.volume, message.muted);
    // The native player is paused under a YouTube video: it keeps its volume.
    if (youtubeActive) return;
    try {
      await nativePlayer.setVolume(message.volume);
      await nativePlayer.setMuted(message.muted);
    } catch (error) {
      console.warn(`${TAG} Audio control failed:`, error);
    }
  }

  async onSeek(message: PlaybackSeek): Promise<void> {
    if (this.youtube.isActive()) {
      this.youtube.seekForeground(message.time);
      return;
    }
    this.audio.seek(message.time);
    try {
      await nativePlayer.seek(message.time, LABEL);
    } catch (error) {
      console.warn(`${TAG} native_player_seek failed:`, error);
    }
  }

  /** One read of the native clock: the sound follows it, the main window hears it. */
  async poll(): Promise<void> {
    // A status call may wait behind a running crossfade; never pile them up.
    if (this.polling || this.stopped || this.youtube.isActive()) return;
    this.polling = true;
    try {
      const status: NativePlayerStatus = await nativePlayer.getStatus(LABEL);
      const progress = followNativeClock(status, this.audioTrack ? this.audio : null, "wallpaper");
      if (progress) await emit(Events.playbackProgress, progress);
    } catch (error) {
      // The player can be torn down just before the stop message arrives.
      console.debug(`${TAG} progress poll failed:`, error);
    } finally {
      this.polling = false;
    }
  }

  onSetYouTube(message: WallpaperYouTubeMessage): void {
    const youtubeWasActive = this.youtube.isActive();
    trailStep("WallpaperWindow.SET_WALLPAPER_YOUTUBE.received", {
      videoId: message.videoId,
      embedUrl: message.embedUrl,
      youtubeWasActive,
      ts: Date.now(),
    });
    this.dropAudioTrack();
    this.lastMovementAt = 0;
    this.lastProgress = -1;
    this.nativeStoppedForYouTube = youtubeWasActive;
    this.youtube.loadVideo(message.videoId, message.embedUrl);
    this.startKeepAlive();
  }

  async onClearYouTube(): Promise<void> {
    this.lastMovementAt = 0;
    this.lastProgress = -1;
    this.stopKeepAlive();
    const clearing = this.youtube.clearAll();
    this.nativeStoppedForYouTube = false;
    await clearing;
  }

  /** What the YouTube players tell the page. */
  readonly youtubeCallbacks: SlotCallbacks = {
    onBeforeCrossfade: () => {},
    onAfterCrossfade: () => this.stopNativeUnderYouTube(),
    getAudio: () => this.audioState,
    onProgress: (time, duration, live) => void this.onYouTubeProgress(time, duration, live),
    onAllowSeekingChange: (allowed) => {
      this.seekingAllowed = allowed;
    },
    onVideoReady: (videoId) => {
      trailStep("WallpaperWindow.onVideoReady", { videoId, ts: Date.now() });
      void this.report({ source: "youtube", videoId, reason: "youtube-player-playing" });
    },
    onVideoFailed: (failure) => void this.reportFailure(failure),
  };

  /** Once a YouTube video is in front, the native picture under it stops and hides. */
  private async stopNativeUnderYouTube(): Promise<void> {
    if (!this.nativeStoppedForYouTube) {
      try {
        await nativePlayer.pause();
      } catch (error) {
        console.warn(`${TAG} native_player_pause (after crossfade) failed:`, error);
      }
      try {
        await nativePlayer.hideLayers();
      } catch (error) {
        console.warn(`${TAG} native_player_hide_layers (after crossfade) failed:`, error);
      }
    }
    this.nativeStoppedForYouTube = true;
  }

  private async onYouTubeProgress(time: number, duration: number, live: boolean): Promise<void> {
    if (live || this.lastProgress === -1 || Math.abs(time - this.lastProgress) > MOVEMENT_SECONDS) {
      this.lastProgress = time;
      this.lastMovementAt = Date.now();
    }
    if (!this.seekingAllowed && !live) return;
    const progress: PlaybackProgress = {
      source: "wallpaper",
      currentTime: time,
      duration,
      isLive: live,
    };
    try {
      await emit(Events.playbackProgress, progress);
    } catch (error) {
      console.debug(`${TAG} progress emit failed:`, error);
    }
  }

  /** Every 30 s: a YouTube video that has not moved for two minutes is nudged. */
  checkKeepAlive(): void {
    if (this.lastMovementAt === 0 || !this.youtube.isActive()) return;
    if (Date.now() - this.lastMovementAt <= STALLED_AFTER_MS) return;
    this.youtube.pokeForegroundIfNotPaused();
    this.lastMovementAt = Date.now();
  }

  private readonly onWindowMessage = (event: MessageEvent): void => {
    this.youtube.handleMessage(event);
  };

  private readonly onVisibilityChange = (): void => {
    if (document.visibilityState === "visible" && this.youtube.isActive()) {
      this.youtube.pokeForegroundIfNotPaused();
    }
  };

  // Runs only while a YouTube video is set: with the wallpaper off nothing wakes up for it.
  private startKeepAlive(): void {
    if (this.keepAliveTimer === null && !this.stopped) {
      this.keepAliveTimer = setInterval(() => this.checkKeepAlive(), KEEP_ALIVE_CHECK_MS);
    }
  }

  private stopKeepAlive(): void {
    if (this.keepAliveTimer !== null) clearInterval(this.keepAliveTimer);
    this.keepAliveTimer = null;
  }

  // The clock is read only while a video is set (playing or paused under the
  // overlay): with the wallpaper off nothing wakes up for it.
  private startPolling(): void {
    if (this.pollTimer === null && !this.stopped)
      this.pollTimer = setInterval(() => void this.poll(), STATUS_POLL_MS);
  }

  private stopPolling(): void {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  }

  get currentAudioState(): AudioStateMessage {
    return this.audioState;
  }

  private dropAudioTrack(): void {
    this.audioTrack = null;
    this.audio.clear();
  }

  private async reportFailure(failure: VideoFailure): Promise<void> {
    trailStep("WallpaperWindow.onVideoFailed", { ...failure, ts: Date.now() }, "warn");
    const payload: WallpaperVideoFailed = {
      source: "youtube",
      videoId: failure.videoId,
      reason: failure.reason,
    };
    if (failure.code !== undefined) payload.code = failure.code;
    try {
      await emit(Events.wallpaperVideoFailed, payload);
    } catch (error) {
      console.error(`${TAG} could not report the failure:`, error);
    }
  }

  private async report(ready: WallpaperVideoReady): Promise<void> {
    try {
      await emit(Events.wallpaperVideoReady, ready);
    } catch (error) {
      console.error(`${TAG} could not report readiness:`, error);
    }
  }
}
