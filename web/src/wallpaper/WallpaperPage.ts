// The wallpaper page's logic: it obeys the main window's events, drives the
// native player of the "wallpaper" window, plays the separate sound track
// beside it, and reports readiness and playback progress to every window.
import { nativePlayer, type NativePlayerStatus } from "../shared/commands";
import { Events } from "../shared/events";
import { emit, listenEach, type UnlistenFn } from "../shared/ipc/event";
import { followNativeClock } from "../shared/nativeClock";
import type {
  AudioStateMessage,
  PlaybackSeek,
  WallpaperVideoMessage,
  WallpaperVideoReady,
} from "../shared/wallpaperProtocol";
import type { VideoStatus } from "../shared/audio/DetachedAudio";

const TAG = "[WallpaperWindow]";
const LABEL = "wallpaper";

/** How often the native player's clock is read while a video is set. */
export const STATUS_POLL_MS = 250;

/** What the page needs of the detached audio. */
export interface PageAudio {
  setTrack(url: string | null, start?: number): void;
  setAudioState(volume: number, muted: boolean): void;
  syncPlayback(status: VideoStatus): void;
  seek(time: number): void;
  resume(): void;
  clear(): void;
}

export class WallpaperPage {
  private generation = 0;
  private audioTrack: string | null = null;
  private audioState: AudioStateMessage = { volume: 1, muted: false };
  private pollTimer: ReturnType<typeof setInterval> | null = null;
  private polling = false;
  private unlisteners: UnlistenFn[] = [];
  private stopped = false;

  constructor(private readonly audio: PageAudio) {}

  async start(): Promise<void> {
    const subscriptions: [string, (payload: never) => unknown][] = [
      [Events.setWallpaperVideo, (m: WallpaperVideoMessage) => this.onSetVideo(m)],
      [Events.setWallpaperAudio, (m: AudioStateMessage) => this.onSetAudio(m)],
      [Events.playbackSeek, (m: PlaybackSeek) => this.onSeek(m)],
    ];
    // A page stopped meanwhile ends late listeners at once.
    await listenEach(subscriptions, (stop) => (this.stopped ? stop() : this.unlisteners.push(stop)), TAG);
  }

  stop(): void {
    this.stopped = true;
    this.stopPolling();
    for (const stop of this.unlisteners.splice(0)) stop();
    this.audio.clear();
  }

  async onSetVideo(message: WallpaperVideoMessage): Promise<void> {
    const gen = ++this.generation;
    const superseded = () => gen !== this.generation || this.stopped;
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
      if (message.initialSeekSec !== undefined) await nativePlayer.seek(message.initialSeekSec, LABEL);
      await nativePlayer.play();
      if (superseded()) return;
      this.audioTrack = message.audioSrc ?? null;
      this.audio.setTrack(this.audioTrack);
      if (message.initialSeekSec !== undefined) this.audio.seek(message.initialSeekSec);
      this.audio.resume();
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
    this.audio.setAudioState(message.volume, message.muted);
    try {
      await nativePlayer.setVolume(message.volume);
      await nativePlayer.setMuted(message.muted);
    } catch (error) {
      console.warn(`${TAG} Audio control failed:`, error);
    }
  }

  async onSeek(message: PlaybackSeek): Promise<void> {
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
    if (this.polling || this.stopped) return;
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

  // The clock is read only while a video is set (playing or paused under the
  // overlay): with the wallpaper off nothing wakes up for it.
  private startPolling(): void {
    if (this.pollTimer === null && !this.stopped) this.pollTimer = setInterval(() => void this.poll(), STATUS_POLL_MS);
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

  private async report(ready: WallpaperVideoReady): Promise<void> {
    try {
      await emit(Events.wallpaperVideoReady, ready);
    } catch (error) {
      console.error(`${TAG} could not report readiness:`, error);
    }
  }
}
