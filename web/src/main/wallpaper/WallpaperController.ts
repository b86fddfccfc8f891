// The main window's control of the desktop wallpaper: where a catalog video
// comes from (cached file, download, or the remote file for a preview), the
// wallpaper window prepared in a fixed order, the source sent to the
// wallpaper page, and the state the rest of the front end reads.
//
// Requests overlap (a click while a download runs, a stop during a start):
// each takes a generation number and, after every awaited step, stops
// silently when a newer request or a stop has taken over.
import type { useStore } from "jotai";
import { catalogServiceOrigin } from "../../library/catalog/api";
import type { CatalogVideo } from "../../library/catalog/types";
import type { Downloads } from "../../library/downloads/downloads";
import { YouTubeRestrictedError } from "../../library/youtube/errors";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import { Events } from "../../shared/events";
import type { AppWindow } from "../../shared/ipc/window";
import { notifyError, notifyWarning } from "../../shared/notify";
import type {
  WallpaperVideoMessage,
  WallpaperVideoReady,
  WallpaperYouTubeMessage,
} from "../../shared/wallpaperProtocol";
import type { PlayerFailureReason } from "../../shared/youtube/player";
import { trailStep } from "../../shared/youtube/trail";
import { WindowLabels } from "../../shared/windowLabels";
import { debugFlagsAtom } from "../../settings/debugFlags";
import { audioStateMessage, playbackPositionAtom, readResumePosition } from "../playback/state";
import { manualOverrideAtom, overlayActiveAtom } from "../sharedState";
import {
  activeYouTubeVideoAtom,
  currentVideoAtom,
  wallpaperActiveAtom,
  wallpaperPreparingAtom,
  wallpaperPreviewVideoIdAtom,
} from "./state";
import {
  shellWallpaperBridge,
  systemClock,
  type WallpaperBridge,
  type WallpaperClock,
} from "./wallpaperBridge";
import {
  chooseWallpaperSource,
  wallpaperAudioUrl,
  type CacheLookup,
  type SourcePlan,
  type WallpaperSource,
} from "./wallpaperSource";
import {
  recoverYouTubeAuth,
  shellAuthWindowPort,
  youTubeAuthPromptAtom,
  type AuthWindowPort,
} from "./youtube/auth";
import { buildEmbedUrl } from "./youtube/embedUrl";
import { waitForWallpaperVideoResult } from "./youtube/videoResult";

export type { WallpaperSource, WallpaperSourceType } from "./wallpaperSource";

type AtomStore = ReturnType<typeof useStore>;

const WALLPAPER = WindowLabels.wallpaper;
const OVERLAY = WindowLabels.overlay;
const TAG = "[useWallpaper]";

/** How long a start waits for the wallpaper page to say it plays. */
export const PAGE_ANSWER_TIMEOUT_MS = 15_000;
/** Settle time after a preview that ends by switching the wallpaper off. */
export const PREVIEW_STOP_SETTLE_MS = 1000;

export const SET_FAILED = "Failed to set wallpaper";
export const REMOVE_FAILED = "Failed to remove wallpaper";
export const WINDOW_NOT_FOUND = "Wallpaper window not found";
export const WINDOW_NOT_FOUND_AT_STOP = "Wallpaper window not found during stop";
export const YOUTUBE_SET_FAILED = "Failed to set YouTube wallpaper";
/** Sign-in recoveries per YouTube request. */
export const MAX_AUTH_RETRIES = 1;

/** What a failed YouTube start tells the person, by the page's reason. */
export const YOUTUBE_FAILURE_TEXT = {
  embed_disallowed: "この動画は埋め込み再生が制限されているため壁紙として使用できません。",
  player_config_error:
    "YouTube の埋め込み設定を確認できませんでした。参照元情報の制限でブロックされた可能性があります。",
  other: "YouTube 壁紙を開始できませんでした。通信状態を確認して再試行してください。",
  auth: "YouTube 壁紙の認証を完了できませんでした。動画を変えるか、しばらく時間を置いてからお試しください。",
} as const;

export interface SetYouTubeWallpaperOptions {
  /** Start at the saved position of this item. */
  resumeFromPersisted?: boolean;
}

export interface SetWallpaperOptions {
  /** Preview: a cached file or the remote file, never a download, never a resume. */
  preferStreaming?: boolean;
  /** Leave the overlay alone (the wallpaper comes back after an overlay). */
  preserveOverlay?: boolean;
}

export interface StopWallpaperOptions {
  /** Keep the selected video (the toggle turns it on again later). */
  keepSelection?: boolean;
}

export type WallpaperEmitResult =
  | { ok: true; nativePath: string | null }
  | { ok: false; reason: "cancelled" | "download_failed" }
  | { ok: false; reason: "download_error"; error: unknown };

interface PreviewRestore {
  wallpaperActive: boolean;
  currentVideo: CatalogVideo | null;
}

type Outcome = "ready" | "failed" | "cancelled";
type PageAnswer = "ready" | "error" | "timeout" | "cancelled";

interface PageWait {
  /** Settles once the listener is in place. */
  listening: Promise<void>;
  result: Promise<PageAnswer>;
  cancel(): void;
}

/** One start: what it plays and what it has got hold of so far. */
interface StartRequest {
  readonly video: CatalogVideo;
  readonly options: SetWallpaperOptions;
  readonly gen: number;
  readonly preview: boolean;
  readonly session: number;
  previous: CatalogVideo | null;
  resumeAt: number | undefined;
  focusLabel: string | null;
  win: AppWindow | null;
  answer: PageWait | null;
}

/** Raised inside a start to end it with the set-wallpaper toast. */
class StartFailure {
  constructor(
    readonly message: string,
    readonly cause: unknown,
  ) {}
}

/** Raised inside a start that a newer request or a stop has taken over. */
class Superseded {}

/** A YouTube start the page could not play, for a reason other than embedding. */
class YouTubeStartFailure extends Error {
  constructor(readonly reason: PlayerFailureReason) {
    super(`the YouTube player failed: ${reason}`);
  }
}

/** One YouTube attempt: what it plays and what it replaces. */
interface YouTubeAttempt {
  readonly item: YouTubeVideoItem;
  readonly gen: number;
  readonly authAttempt: number;
  readonly resumeAt: number | undefined;
  readonly previousYouTube: YouTubeVideoItem | null;
  readonly previousVideo: CatalogVideo | null;
}

export interface WallpaperDeps {
  inShell(): boolean;
  cacheKey(id: string): Promise<string>;
  downloads: Downloads;
  /** The shell's commands, events and windows; the real shell unless given. */
  bridge?: WallpaperBridge;
  /** Timers; the system's unless given. */
  clock?: WallpaperClock;
  /** The catalog service's origin, whose embed page relays to the player; "" for none. */
  catalogOrigin?: string;
  /** The sign-in window; the shell's unless given. */
  authWindow?: AuthWindowPort;
}

export class WallpaperController {
  private generation = 0;
  private previewSession = 0;
  private nativePlayerReady = false;
  private underlayPlaced = false;
  private reconciledAtStart = false;
  private pendingYouTubeVideoId: string | null = null;
  private previewRestore: PreviewRestore | null = null;
  private previewTimer: ReturnType<typeof setTimeout> | null = null;
  private previewChain: Promise<unknown> = Promise.resolve();
  private stopping: Promise<void> | null = null;
  private cancelPageAnswer: (() => void) | null = null;
  private readonly bridge: WallpaperBridge;
  private readonly clock: WallpaperClock;
  private readonly authWindow: AuthWindowPort;

  constructor(
    private readonly store: AtomStore,
    private readonly deps: WallpaperDeps,
  ) {
    this.bridge = deps.bridge ?? shellWallpaperBridge;
    this.clock = deps.clock ?? systemClock;
    this.authWindow = deps.authWindow ?? shellAuthWindowPort;
  }

  // ---- play a catalog video

  /** Resolves when the request has finished, failed (after its toast) or was superseded. */
  setWallpaperVideo = async (
    video: CatalogVideo,
    options: SetWallpaperOptions = {},
  ): Promise<void> => {
    await this.start(video, options);
  };

  private async start(video: CatalogVideo, options: SetWallpaperOptions): Promise<Outcome> {
    const request = this.beginStart(video, options);
    await this.clearYouTubeWallpaper();
    if (this.superseded(request)) return "cancelled";
    this.selectVideo(request);
    if (!this.deps.inShell()) {
      this.markActive();
      return "ready";
    }
    try {
      await this.runStart(request);
    } catch (error) {
      return this.failStart(request, error);
    }
    this.markActive();
    console.info(`${TAG} setWallpaperVideo ready session=${request.session} gen=${request.gen}`);
    return "ready";
  }

  private beginStart(video: CatalogVideo, options: SetWallpaperOptions): StartRequest {
    const gen = this.nextGeneration();
    const preview = options.preferStreaming === true;
    if (preview) this.previewSession++;
    const session = this.previewSession;
    console.info(
      `${TAG} setWallpaperVideo start session=${session} gen=${gen} preview=${preview} video=${video.id}`,
    );
    this.cancelPreviewTimer();
    if (!preview) {
      this.store.set(wallpaperPreviewVideoIdAtom, null);
      this.previewRestore = null;
    }
    return {
      video,
      options,
      gen,
      preview,
      session,
      previous: null,
      resumeAt: undefined,
      focusLabel: null,
      win: null,
      answer: null,
    };
  }

  private selectVideo(request: StartRequest): void {
    const { store } = this;
    request.previous = store.get(currentVideoAtom);
    request.resumeAt = request.preview
      ? undefined
      : readResumePosition(store, request.video.id, "native");
    store.set(currentVideoAtom, request.video);
    store.set(wallpaperPreparingAtom, true);
  }

  /** The steps that talk to the shell; each throws to end the start. */
  private async runStart(request: StartRequest): Promise<void> {
    const win = await this.openWallpaperWindow(request);
    await this.dismissOverlayForWallpaper(request.options.preserveOverlay === true);
    this.checkpoint(request);
    const key = await this.deps.cacheKey(request.video.id);
    const plan = await this.planSource(request, key);
    const audioSrc = await this.cacheAudio(request);
    const download = this.startDownload(key, plan);
    await this.showWallpaperWindow(request, win, plan.source, audioSrc);
    await this.sendSourceAndAudio(request, plan.source, audioSrc, download);
    await this.awaitPageAnswer(request);
  }

  private async openWallpaperWindow(request: StartRequest): Promise<AppWindow> {
    request.focusLabel = this.bridge.captureFocusedWindowLabel();
    request.win = await this.bridge.findWindow(WALLPAPER);
    this.checkpoint(request);
    if (!request.win) throw new StartFailure(WINDOW_NOT_FOUND, "getByLabel returned null");
    return request.win;
  }

  private async planSource(request: StartRequest, key: string): Promise<SourcePlan> {
    const { video, preview } = request;
    const plan = chooseWallpaperSource(
      await this.lookUpCache(key),
      video,
      preview,
      this.bridge.assetUrl,
    );
    this.checkpoint(request);
    if (plan.kind === "unavailable") throw new StartFailure(SET_FAILED, "no video source");
    return plan;
  }

  /** The cached file of a key; a failed lookup is only logged. */
  private async lookUpCache(key: string): Promise<CacheLookup> {
    const { downloads } = this.deps;
    try {
      const path = await this.bridge.getVideoCachePath(key);
      // Nothing in the cache: a record that still names a file is stale.
      if (path === null) downloads.forget(key);
      else downloads.markDownloaded(key, path);
      return { ok: true, path };
    } catch (error) {
      console.warn(`${TAG} Cache lookup failed:`, error);
      return { ok: false };
    }
  }

  /** The sound track from the local audio cache, else the remote URL. */
  private async cacheAudio(request: StartRequest): Promise<string | null> {
    const { video } = request;
    const audioUrl = wallpaperAudioUrl(video);
    if (!audioUrl || !video.id) return audioUrl;
    let audioSrc = audioUrl;
    try {
      audioSrc = this.bridge.assetUrl(await this.bridge.cacheAudioFile(video.id, audioUrl));
    } catch (error) {
      console.warn(`${TAG} Audio cache failed, using CDN URL:`, error);
    }
    this.checkpoint(request);
    return audioSrc;
  }

  private startDownload(key: string, plan: SourcePlan): Promise<string | null> | null {
    if (plan.kind !== "download") return null;
    const download = this.deps.downloads.downloadKey(key, plan.url);
    // Awaited only when the source is sent; a superseded request never awaits it.
    download.catch(() => {});
    return download;
  }

  private async showWallpaperWindow(
    request: StartRequest,
    win: AppWindow,
    source: WallpaperSource,
    audioSrc: string | null,
  ): Promise<void> {
    await this.prepareWallpaperWindow(request);
    this.checkpoint(request);
    const { session, gen } = request;
    console.info(`${TAG} Video source resolved:`, { ...source, audioSrc, session, gen });
    await win.show();
    await this.placeWallpaperWindow(request.focusLabel);
    await this.bridge.restoreWindowFocus(request.focusLabel);
    this.checkpoint(request);
  }

  private async sendSourceAndAudio(
    request: StartRequest,
    source: WallpaperSource,
    audioSrc: string | null,
    download: Promise<string | null> | null,
  ): Promise<void> {
    // The wait for the page starts when the source it is to play is sent:
    // a slow download must not use it up, and an answer the page gives
    // before that belongs to an older request.
    const sent = await this.sendWallpaperSource({
      gen: request.gen,
      session: request.session,
      source,
      audioSrc,
      resumeAt: request.resumeAt,
      download,
      beforeSource: async () => {
        request.answer = this.waitForPageAnswer();
        await request.answer.listening;
      },
    });
    if (!sent.ok) {
      if (sent.reason === "download_error") throw new StartFailure(SET_FAILED, sent.error);
      if (sent.reason === "download_failed")
        throw new StartFailure(SET_FAILED, "Failed to download video");
      throw new Superseded();
    }
    this.checkpoint(request);
    await this.bridge.emitTo(WALLPAPER, Events.setWallpaperAudio, audioStateMessage(this.store));
  }

  /** The page answers once the native player plays (or could not): never a black window counted as on. */
  private async awaitPageAnswer(request: StartRequest): Promise<void> {
    const result = await (request.answer?.result ?? "cancelled");
    this.checkpoint(request);
    if (result === "cancelled") throw new Superseded();
    if (result === "error")
      throw new StartFailure(SET_FAILED, "the wallpaper page could not play the video");
    if (result === "timeout")
      throw new StartFailure(SET_FAILED, "the wallpaper page did not answer");
  }

  private async failStart(request: StartRequest, error: unknown): Promise<Outcome> {
    request.answer?.cancel();
    if (error instanceof Superseded || this.superseded(request)) return "cancelled";
    if (error instanceof StartFailure) notifyError(error.message, error.cause);
    else notifyError(SET_FAILED, error);
    if (request.win) await this.takeDownAfterFailure(request.win, request.gen);
    if (this.superseded(request)) return "cancelled";
    this.store.set(currentVideoAtom, request.previous);
    this.store.set(wallpaperActiveAtom, false);
    this.store.set(wallpaperPreparingAtom, false);
    return "failed";
  }

  private markActive(): void {
    this.store.set(wallpaperActiveAtom, true);
    this.store.set(wallpaperPreparingAtom, false);
  }

  private superseded(request: { readonly gen: number }): boolean {
    return request.gen !== this.generation;
  }

  /** Ends the start silently when a newer request or a stop has taken over. */
  private checkpoint(request: { readonly gen: number }): void {
    if (this.superseded(request)) throw new Superseded();
  }

  private async sendWallpaperSource(request: {
    gen: number;
    session: number;
    source: WallpaperSource;
    audioSrc: string | null;
    resumeAt: number | undefined;
    download: Promise<string | null> | null;
    /** Runs right before the source to play is sent. */
    beforeSource: () => Promise<void>;
  }): Promise<WallpaperEmitResult> {
    const { gen, session, source, audioSrc, resumeAt, download, beforeSource } = request;
    const { bridge } = this;
    const extras: Partial<WallpaperVideoMessage> = {};
    if (audioSrc) extras.audioSrc = audioSrc;
    if (resumeAt !== undefined) extras.initialSeekSec = resumeAt;

    if (source.videoSrc) {
      const message: WallpaperVideoMessage = { src: source.videoSrc, ...extras };
      if (source.nativePath) message.nativePath = source.nativePath;
      await beforeSource();
      await bridge.emitTo(WALLPAPER, Events.setWallpaperVideo, message);
      return { ok: true, nativePath: source.nativePath };
    }

    // The page stops the current picture while the file downloads.
    await bridge.emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" });
    let path: string | null;
    try {
      path = download ? await download : null;
    } catch (error) {
      if (gen !== this.generation) return { ok: false, reason: "cancelled" };
      return { ok: false, reason: "download_error", error };
    }
    if (gen !== this.generation) return { ok: false, reason: "cancelled" };
    if (!path) return { ok: false, reason: "download_failed" };
    console.info(`${TAG} Downloaded and playing session=${session} gen=${gen}`);
    const message: WallpaperVideoMessage = {
      src: bridge.assetUrl(path),
      nativePath: path,
      ...extras,
    };
    await beforeSource();
    await bridge.emitTo(WALLPAPER, Events.setWallpaperVideo, message);
    return { ok: true, nativePath: path };
  }

  // ---- the wallpaper window

  private async prepareWallpaperWindow(request: { readonly gen: number }): Promise<void> {
    // A stop still tearing the player down finishes first.
    if (this.stopping) await this.stopping;
    this.checkpoint(request);
    try {
      await this.bridge.makeWallpaperTransparent();
    } catch (error) {
      console.warn(`${TAG} wallpaper transparency setup failed:`, error);
    }
    this.checkpoint(request);
    if (!this.nativePlayerReady) {
      try {
        await this.bridge.nativePlayerSetup();
        this.nativePlayerReady = true;
      } catch (error) {
        if (!String(error).includes("not supported on this platform")) throw error;
        console.warn(`${TAG} native_player_setup unsupported on this platform:`, error);
      }
      this.checkpoint(request);
    }
    await this.bridge.setSimulatedFullscreen(WALLPAPER);
  }

  /** Desktop level, raised level, every workspace; skipped in wallpaper debug mode. */
  private async placeWallpaperWindow(
    focusLabel: string | null,
    kind: "" | "YouTube " = "",
  ): Promise<void> {
    if (this.store.get(debugFlagsAtom)?.wallpaperDebug === true) {
      await this.leaveDesktopLevelForDebug();
      return;
    }
    if (!this.underlayPlaced) {
      try {
        await this.bridge.setUnderlay(WALLPAPER, true);
        this.underlayPlaced = true;
      } catch (error) {
        // Without the placement plugin the native level step still lowers the window.
        console.warn(`${TAG} ${kind}desktop underlay not available:`, error);
      }
    }
    try {
      await this.bridge.raiseWallpaperLevel();
    } catch (error) {
      console.warn(`${TAG} ${kind}desktop underlay not available:`, error);
      return;
    }
    try {
      await this.bridge.setJoinAllSpaces(true, focusLabel);
    } catch (error) {
      console.warn(`${TAG} ${kind}space setting failed:`, error);
    }
  }

  /**
   * The shell builds the wallpaper window at desktop level (the type must be
   * there before its first map), so debug mode asks for an ordinary window.
   */
  private async leaveDesktopLevelForDebug(): Promise<void> {
    try {
      await this.bridge.setUnderlay(WALLPAPER, false);
      // Placed again once debug mode ends.
      this.underlayPlaced = false;
    } catch (error) {
      console.warn(`${TAG} desktop underlay not available:`, error);
    }
  }

  /** Takes the wallpaper window off the desktop level (under the overlay); the next start places it again. */
  leaveDesktopLevel = async (): Promise<void> => {
    await this.bridge.setUnderlay(WALLPAPER, false);
    this.underlayPlaced = false;
  };

  private async dismissOverlayForWallpaper(preserveOverlay: boolean): Promise<void> {
    if (preserveOverlay) return;
    const { bridge } = this;
    const overlay = await bridge.findWindow(OVERLAY);
    if (!overlay) return;
    try {
      await bridge.exitOverlayPresentation();
    } catch (error) {
      console.warn(`${TAG} exit_overlay_presentation failed:`, error);
    }
    await bridge.emitTo(OVERLAY, Events.setOverlayVideo, { src: "" });
    await bridge.clearOverlayFullscreen(OVERLAY);
    await overlay.hide();
    this.store.set(overlayActiveAtom, false);
  }

  private async clearYouTubeWallpaper(): Promise<void> {
    if (!this.store.get(activeYouTubeVideoAtom)) return;
    this.store.set(activeYouTubeVideoAtom, null);
    this.pendingYouTubeVideoId = null;
    if (!this.deps.inShell()) return;
    try {
      await this.bridge.emitTo(WALLPAPER, Events.clearWallpaperYoutube, {});
    } catch (error) {
      console.warn(`${TAG} CLEAR_WALLPAPER_YOUTUBE failed:`, error);
    }
  }

  /** Listens for the page's "wallpaper-video-ready" of the native player. */
  private waitForPageAnswer(): PageWait {
    const { clock } = this;
    let settle!: (answer: PageAnswer) => void;
    const result = new Promise<PageAnswer>((resolve) => (settle = resolve));
    let done = false;
    let unlisten: (() => void) | null = null;
    const finish = (answer: PageAnswer) => {
      if (done) return;
      done = true;
      clock.clearTimeout(timer);
      unlisten?.();
      if (this.cancelPageAnswer === cancel) this.cancelPageAnswer = null;
      settle(answer);
    };
    const cancel = () => finish("cancelled");
    const timer = clock.setTimeout(() => finish("timeout"), PAGE_ANSWER_TIMEOUT_MS);
    this.cancelPageAnswer = cancel;
    const listening = this.bridge
      .listen<WallpaperVideoReady>(Events.wallpaperVideoReady, (event) => {
        if (event.payload?.source !== "native") return;
        finish(event.payload.error ? "error" : "ready");
      })
      .then((stop) => {
        if (done) stop();
        else unlisten = stop;
      });
    return { listening, result, cancel };
  }

  /** After a failed start: nothing may stay on screen as a black window. */
  private async takeDownAfterFailure(win: AppWindow, gen: number): Promise<void> {
    const steps: [string, () => Promise<unknown>][] = [
      ["stop picture", () => this.bridge.emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" })],
      ["native_player_teardown", () => this.teardownNativePlayer()],
      ["hide", () => win.hide()],
    ];
    for (const [name, step] of steps) {
      if (gen !== this.generation) return;
      try {
        await step();
      } catch (error) {
        console.warn(`${TAG} clean-up after a failed start (${name}) failed:`, error);
      }
    }
  }

  /** Tears the player down; it is set up again before the next show. */
  private async teardownNativePlayer(): Promise<void> {
    await this.bridge.nativePlayerTeardown();
    this.nativePlayerReady = false;
  }

  // ---- play a saved YouTube video

  /**
   * Resolves when the request has ended: played, failed after its toasts, or
   * superseded. Rejects only with YouTubeRestrictedError.
   */
  setYouTubeWallpaper = async (
    item: YouTubeVideoItem,
    options: SetYouTubeWallpaperOptions = {},
  ): Promise<void> => {
    const { videoId } = item;
    if (this.pendingYouTubeVideoId === videoId) {
      console.info(`${TAG} setYouTubeWallpaper SKIPPED (already pending) videoId=${videoId}`);
      return;
    }
    // A waiting sign-in question is rejected by the new generation.
    const gen = this.nextGeneration();
    this.pendingYouTubeVideoId = videoId;
    const resumeAt = options.resumeFromPersisted
      ? readResumePosition(this.store, item.id, "youtube")
      : undefined;
    try {
      await this.attemptYouTube(item, gen, resumeAt, 0);
    } finally {
      this.clearPendingYouTube(videoId);
    }
  };

  private async attemptYouTube(
    item: YouTubeVideoItem,
    gen: number,
    resumeAt: number | undefined,
    authAttempt: number,
  ): Promise<void> {
    const { store } = this;
    const { videoId } = item;
    trailStep("attemptSetYouTubeWallpaper.start", { videoId, authAttempt, gen, ts: Date.now() });
    this.cancelPreviewTimer();
    store.set(wallpaperPreviewVideoIdAtom, null);
    this.previewRestore = null;
    const attempt: YouTubeAttempt = {
      item,
      gen,
      authAttempt,
      resumeAt,
      previousYouTube: store.get(activeYouTubeVideoAtom),
      previousVideo: store.get(currentVideoAtom),
    };
    store.set(activeYouTubeVideoAtom, item);
    store.set(currentVideoAtom, null);
    store.set(wallpaperPreparingAtom, true);
    if (!this.deps.inShell()) {
      this.markActive();
      return;
    }
    try {
      await this.runYouTubeAttempt(attempt);
    } catch (error) {
      if (error instanceof Superseded || this.superseded(attempt)) return;
      trailStep(
        "attemptSetYouTubeWallpaper.exception",
        { videoId, authAttempt, gen, error: String(error) },
        "warn",
      );
      this.clearPendingYouTube(videoId);
      this.revertYouTube(attempt);
      if (error instanceof YouTubeRestrictedError) throw error;
      notifyError(YOUTUBE_SET_FAILED, error);
    }
  }

  private async runYouTubeAttempt(attempt: YouTubeAttempt): Promise<void> {
    const { bridge } = this;
    const { item, gen, authAttempt, resumeAt } = attempt;
    const { videoId } = item;
    const focusLabel = bridge.captureFocusedWindowLabel();
    const win = await bridge.findWindow(WALLPAPER);
    this.checkpoint(attempt);
    if (!win) {
      notifyError(WINDOW_NOT_FOUND);
      this.revertYouTube(attempt);
      return;
    }
    await this.dismissOverlayForWallpaper(false);
    this.checkpoint(attempt);
    await this.prepareWallpaperWindow(attempt);
    this.checkpoint(attempt);
    await win.show();
    this.checkpoint(attempt);
    await this.placeWallpaperWindow(focusLabel, "YouTube ");
    await bridge.restoreWindowFocus(focusLabel);
    this.checkpoint(attempt);

    const proxyOrigin = await this.youtubeEmbedOrigin();
    this.checkpoint(attempt);
    const audio = audioStateMessage(this.store);
    const embedUrl = buildEmbedUrl(videoId, {
      mute: audio.muted,
      proxyOrigin,
      startSeconds: resumeAt,
    });
    trailStep("emitSetWallpaperYouTube", {
      videoId,
      authAttempt,
      gen,
      embedUrl,
      wantsMute: audio.muted,
      proxyOrigin,
      initialSeekSec: resumeAt ?? null,
      ts: Date.now(),
    });
    // Listening before the request goes out: a page may answer at once.
    const wait = waitForWallpaperVideoResult(
      (event, handler) => bridge.listen(event, handler),
      this.clock,
      PAGE_ANSWER_TIMEOUT_MS,
      (p) => p.source === "youtube" && p.videoId === videoId,
      (p) => p.source === "youtube" && p.videoId === videoId,
      { videoId, gen, authAttempt },
    );
    this.cancelPageAnswer = wait.cancel;
    await wait.listening;
    this.checkpoint(attempt);
    const startedAt = Date.now();
    const message: WallpaperYouTubeMessage = { embedUrl, videoId };
    await bridge.emitTo(WALLPAPER, Events.setWallpaperYoutube, message);
    this.checkpoint(attempt);
    await bridge.emitTo(WALLPAPER, Events.setWallpaperAudio, audio);
    const result = await wait.result;
    if (this.cancelPageAnswer === wait.cancel) this.cancelPageAnswer = null;
    const cancelled = this.superseded(attempt);
    trailStep("waitForWallpaperVideoResult.return", {
      videoId,
      gen,
      authAttempt,
      status: result?.status ?? "timeout",
      payload: result?.payload ?? null,
      elapsedMs: Date.now() - startedAt,
      cancelled,
    });

    if (result?.status === "ready") {
      if (cancelled) {
        trailStep("attemptSetYouTubeWallpaper.cancelledBeforeCommit", {
          videoId,
          gen,
          authAttempt,
        });
        this.clearPendingYouTube(videoId);
        return;
      }
      trailStep("attemptSetYouTubeWallpaper.success", {
        videoId,
        gen,
        authAttempt,
        ts: Date.now(),
      });
      this.markActive();
      this.clearPendingYouTube(videoId);
      return;
    }
    if (cancelled) return;
    await this.takeDownAfterYouTubeFailure(win, gen);
    this.checkpoint(attempt);
    this.revertYouTube(attempt);
    const reason: PlayerFailureReason =
      result?.status === "failed" ? result.payload.reason : "timeout";
    trailStep(
      "failureBranch",
      { videoId, gen, authAttempt, failureReason: reason, MAX: MAX_AUTH_RETRIES },
      "warn",
    );
    if (reason !== "auth_suspected") {
      if (reason === "embed_disallowed") {
        notifyWarning(YOUTUBE_FAILURE_TEXT.embed_disallowed);
        throw new YouTubeRestrictedError(videoId);
      }
      notifyWarning(
        reason === "player_config_error"
          ? YOUTUBE_FAILURE_TEXT.player_config_error
          : YOUTUBE_FAILURE_TEXT.other,
      );
      throw new YouTubeStartFailure(reason);
    }
    trailStep("authSuspected.evalRetryBudget", {
      videoId,
      authAttempt,
      MAX: MAX_AUTH_RETRIES,
      wouldExceed: authAttempt >= MAX_AUTH_RETRIES,
    });
    if (authAttempt >= MAX_AUTH_RETRIES) {
      notifyWarning(YOUTUBE_FAILURE_TEXT.auth);
      return;
    }
    const verdict = await recoverYouTubeAuth(
      videoId,
      () => this.superseded(attempt),
      (prompt) => this.store.set(youTubeAuthPromptAtom, prompt),
      this.authWindow,
    );
    trailStep("recoverYouTubeAuth.verdict", { videoId, verdict, nextAuthAttempt: authAttempt + 1 });
    if (verdict !== "retry") return;
    trailStep("attemptSetYouTubeWallpaper.recurseRetry", {
      videoId,
      gen,
      nextAuthAttempt: authAttempt + 1,
    });
    await this.attemptYouTube(attempt.item, gen, resumeAt, authAttempt + 1);
  }

  /** The catalog service's embed page, else the local server's, else none (the service's own). */
  private async youtubeEmbedOrigin(): Promise<string | null> {
    const catalog = this.deps.catalogOrigin ?? catalogServiceOrigin;
    if (catalog) return catalog;
    try {
      return await this.bridge.getYoutubeProxyOrigin();
    } catch (error) {
      console.warn(`${TAG} local proxy unavailable:`, error);
      return null;
    }
  }

  /** The players are cleared and, as after any failed start, nothing stays on screen or plays. */
  private async takeDownAfterYouTubeFailure(win: AppWindow, gen: number): Promise<void> {
    try {
      await this.bridge.emitTo(WALLPAPER, Events.clearWallpaperYoutube, {});
    } catch (error) {
      console.warn(`${TAG} CLEAR_WALLPAPER_YOUTUBE failed:`, error);
    }
    await this.takeDownAfterFailure(win, gen);
  }

  private revertYouTube(attempt: YouTubeAttempt): void {
    const { store } = this;
    store.set(activeYouTubeVideoAtom, attempt.previousYouTube);
    store.set(currentVideoAtom, attempt.previousVideo);
    store.set(wallpaperActiveAtom, false);
    store.set(wallpaperPreparingAtom, false);
  }

  private clearPendingYouTube(videoId: string): void {
    if (this.pendingYouTubeVideoId === videoId) this.pendingYouTubeVideoId = null;
  }

  // ---- stop

  stopWallpaper = async (options: StopWallpaperOptions = {}): Promise<void> => {
    const run = this.stop(options);
    this.stopping = run;
    try {
      await run;
    } finally {
      if (this.stopping === run) this.stopping = null;
    }
  };

  private async stop(options: StopWallpaperOptions): Promise<void> {
    const { store } = this;
    console.info(`${TAG} stopWallpaper start session=${this.previewSession}`);
    const gen = this.nextGeneration();
    // A start that takes over leaves the rest to itself.
    const superseded = () => gen !== this.generation;
    this.pendingYouTubeVideoId = null;
    this.cancelPreviewTimer();
    store.set(wallpaperPreviewVideoIdAtom, null);
    this.previewRestore = null;
    store.set(wallpaperPreparingAtom, false);
    if (!options.keepSelection) {
      store.set(activeYouTubeVideoAtom, null);
      store.set(currentVideoAtom, null);
    }
    if (!this.deps.inShell()) {
      store.set(wallpaperActiveAtom, false);
      return;
    }
    try {
      const win = await this.bridge.findWindow(WALLPAPER);
      if (!win) {
        notifyWarning(WINDOW_NOT_FOUND_AT_STOP);
        return;
      }
      if (superseded()) return;
      await this.bridge.emitTo(WALLPAPER, Events.clearWallpaperYoutube, {});
      await this.bridge.emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" });
      if (superseded()) return;
      try {
        await this.teardownNativePlayer();
      } catch (error) {
        console.warn(`${TAG} native_player_teardown failed:`, error);
      }
      if (superseded()) return;
      await win.hide();
      if (superseded()) return;
      store.set(wallpaperActiveAtom, false);
      console.info(`${TAG} stopWallpaper complete session=${this.previewSession}`);
    } catch (error) {
      notifyError(REMOVE_FAILED, error);
    }
  }

  // ---- preview

  /** Previews a video; the same video again ends the preview. Rejects when the start throws. */
  tryWallpaperVideo = (video: CatalogVideo, autoEndMs?: number): Promise<void> =>
    this.runPreviewTransition(`preview:${video.id}`, async () => {
      const { store } = this;
      if (store.get(wallpaperPreviewVideoIdAtom) === video.id) {
        await this.endPreview();
        return;
      }
      this.cancelPreviewTimer();
      if (this.previewRestore === null) {
        const active = store.get(wallpaperActiveAtom);
        this.previewRestore = {
          wallpaperActive: active,
          currentVideo: active ? store.get(currentVideoAtom) : null,
        };
      }
      store.set(wallpaperPreviewVideoIdAtom, video.id);
      let outcome: Outcome;
      try {
        outcome = await this.start(video, { preferStreaming: true });
      } catch (error) {
        store.set(wallpaperPreviewVideoIdAtom, null);
        this.previewRestore = null;
        throw error;
      }
      if (outcome === "failed") {
        // Nothing is under preview; the failed start already reverted the rest.
        store.set(wallpaperPreviewVideoIdAtom, null);
        this.previewRestore = null;
        return;
      }
      if (outcome === "ready" && autoEndMs !== undefined && autoEndMs > 0) {
        this.previewTimer = this.clock.setTimeout(() => {
          this.previewTimer = null;
          void this.endPreview();
        }, autoEndMs);
      }
    });

  stopWallpaperPreview = (): Promise<void> =>
    this.runPreviewTransition("stop-preview", () => this.endPreview());

  private async endPreview(): Promise<void> {
    const restore = this.previewRestore;
    this.cancelPreviewTimer();
    this.store.set(wallpaperPreviewVideoIdAtom, null);
    this.previewRestore = null;
    if (restore?.wallpaperActive && restore.currentVideo) {
      await this.setWallpaperVideo(restore.currentVideo);
      return;
    }
    await this.stopWallpaper();
    await this.clock.sleep(PREVIEW_STOP_SETTLE_MS);
  }

  /** Previews never overlap: each transition starts when the last has settled. */
  private runPreviewTransition<T>(label: string, step: () => Promise<T>): Promise<T> {
    const previous = this.previewChain;
    const run = (async () => {
      try {
        await previous;
      } catch (error) {
        console.warn(`${TAG} previous preview transition failed:`, error);
      }
      console.info(`${TAG} preview transition begin label=${label}`);
      try {
        return await step();
      } finally {
        console.info(`${TAG} preview transition end label=${label}`);
      }
    })();
    this.previewChain = run;
    return run;
  }

  private cancelPreviewTimer(): void {
    if (this.previewTimer === null) return;
    this.clock.clearTimeout(this.previewTimer);
    this.previewTimer = null;
  }

  // ---- toggle and start-up

  toggleWallpaper = async (): Promise<void> => {
    const { store } = this;
    if (store.get(wallpaperActiveAtom)) {
      await this.stopWallpaper({ keepSelection: true });
      return;
    }
    store.set(manualOverrideAtom, false);
    const youTube = store.get(activeYouTubeVideoAtom);
    if (youTube) {
      try {
        await this.setYouTubeWallpaper(youTube, { resumeFromPersisted: true });
      } catch (error) {
        // The embedding refusal has had its toast; the selection stays for later.
        if (!(error instanceof YouTubeRestrictedError)) throw error;
      }
      return;
    }
    const video = store.get(currentVideoAtom);
    if (video) {
      await this.setWallpaperVideo(video);
      return;
    }
    console.info(`${TAG} toggleWallpaper: no currentVideo or YouTube video`);
  };

  /**
   * Once per page life: a reloaded main page finds the wallpaper window
   * still showing and stops it; the stored selection stays for the toggle.
   */
  async reconcileAtStart(isMounted: () => boolean): Promise<void> {
    if (this.reconciledAtStart || !this.deps.inShell()) return;
    this.reconciledAtStart = true;
    const { store } = this;
    try {
      store.set(wallpaperActiveAtom, false);
      const win = await this.bridge.findWindow(WALLPAPER);
      if (!win) return;
      const visible = await win.isVisible().catch(() => false);
      if (!isMounted()) return;
      if (visible) {
        await this.bridge
          .emitTo(WALLPAPER, Events.clearWallpaperYoutube, {})
          .catch((error) =>
            console.warn(`${TAG} CLEAR_WALLPAPER_YOUTUBE on startup failed:`, error),
          );
        await this.bridge
          .emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" })
          .catch((error) =>
            console.warn(`${TAG} SET_WALLPAPER_VIDEO empty on startup failed:`, error),
          );
        await win
          .hide()
          .catch((error) => console.warn(`${TAG} wallpaperWin.hide on startup failed:`, error));
        try {
          await this.teardownNativePlayer();
        } catch (error) {
          console.warn(`${TAG} native_player_teardown on startup failed:`, error);
        }
      }
      console.info(
        `${TAG} Cold-start reconcile complete (priorVisible=${visible}, youtube=${
          store.get(activeYouTubeVideoAtom)?.id ?? null
        }, position=${JSON.stringify(store.get(playbackPositionAtom))})`,
      );
    } catch (error) {
      if (isMounted()) console.error(`${TAG} Failed to reconcile wallpaper session:`, error);
    } finally {
      if (isMounted()) store.set(wallpaperPreparingAtom, false);
    }
  }

  /** Id of the YouTube request under way, for the YouTube flow. */
  get pendingYouTubeId(): string | null {
    return this.pendingYouTubeVideoId;
  }

  private nextGeneration(): number {
    this.generation++;
    this.cancelPageAnswer?.();
    // A sign-in question belongs to the request it was asked for.
    this.store.get(youTubeAuthPromptAtom)?.reject();
    this.store.set(youTubeAuthPromptAtom, null);
    return this.generation;
  }
}
