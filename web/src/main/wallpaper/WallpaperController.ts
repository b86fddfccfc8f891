// The main window's control of the desktop wallpaper: where a catalog video
// comes from (cached file, download, or the remote file for a preview), the
// wallpaper window prepared in a fixed order, the source sent to the
// wallpaper page, and the state the rest of the front end reads.
//
// Requests overlap (a click while a download runs, a stop during a start):
// each takes a generation number and, after every awaited step, stops
// silently when a newer request or a stop has taken over.
import type { useStore } from "jotai";
import type { CatalogVideo } from "../../library/catalog/types";
import type { Downloads } from "../../library/downloads/downloads";
import { convertFileSrc } from "../../shared/assetUrl";
import { nativePlayer, videoCache, windowApi } from "../../shared/commands";
import { Events } from "../../shared/events";
import { clearOverlayFullscreen, setSimulatedFullscreen } from "../../shared/fullscreen";
import { emitTo, listen } from "../../shared/ipc/event";
import { setUnderlay } from "../../shared/ipc/underlay";
import { findWindow, type AppWindow } from "../../shared/ipc/window";
import { notifyError, notifyWarning } from "../../shared/notify";
import { sleep } from "../../shared/timing";
import type { WallpaperVideoMessage, WallpaperVideoReady } from "../../shared/wallpaperProtocol";
import { captureFocusedWindowLabel, restoreWindowFocus } from "../../shared/windowFocus";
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

type AtomStore = ReturnType<typeof useStore>;

const WALLPAPER = "wallpaper";
const OVERLAY = "overlay";
const TAG = "[useWallpaper]";

/** How long a start waits for the wallpaper page to say it plays. */
export const PAGE_ANSWER_TIMEOUT_MS = 15_000;
/** Settle time after a preview that ends by switching the wallpaper off. */
export const PREVIEW_STOP_SETTLE_MS = 1000;

export const SET_FAILED = "Failed to set wallpaper";
export const REMOVE_FAILED = "Failed to remove wallpaper";
export const WINDOW_NOT_FOUND = "Wallpaper window not found";
export const WINDOW_NOT_FOUND_AT_STOP = "Wallpaper window not found during stop";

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

export type WallpaperSourceType = "remote" | "cached" | "preview_cached" | "preview_remote";

export interface WallpaperSource {
  /** Asset URL of a cached file, a remote URL, or null: download first. */
  videoSrc: string | null;
  audioSrc: string | null;
  nativePath: string | null;
  videoSourceType: WallpaperSourceType;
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
type PageWait = ReturnType<WallpaperController["waitForPageAnswer"]>;

/** Raised inside a start to end it with the set-wallpaper toast. */
class StartFailure {
  constructor(
    readonly message: string,
    readonly cause: unknown,
  ) {}
}

export interface WallpaperDeps {
  inShell(): boolean;
  cacheKey(id: string): Promise<string>;
  downloads: Downloads;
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

  constructor(
    private readonly store: AtomStore,
    private readonly deps: WallpaperDeps,
  ) {}

  // ---- play a catalog video

  /** Resolves when the request has finished, failed (after its toast) or was superseded. */
  setWallpaperVideo = async (video: CatalogVideo, options: SetWallpaperOptions = {}): Promise<void> => {
    await this.start(video, options);
  };

  private async start(video: CatalogVideo, options: SetWallpaperOptions): Promise<Outcome> {
    const { store } = this;
    const gen = this.nextGeneration();
    const preview = options.preferStreaming === true;
    if (preview) this.previewSession++;
    const session = this.previewSession;
    const cancelled = () => gen !== this.generation;
    console.info(`${TAG} setWallpaperVideo start session=${session} gen=${gen} preview=${preview} video=${video.id}`);

    this.cancelPreviewTimer();
    if (!preview) {
      store.set(wallpaperPreviewVideoIdAtom, null);
      this.previewRestore = null;
    }
    await this.clearYouTubeWallpaper();
    if (cancelled()) return "cancelled";

    const previous = store.get(currentVideoAtom);
    const resumeAt = preview ? undefined : readResumePosition(store, video.id, "native");
    store.set(currentVideoAtom, video);
    store.set(wallpaperPreparingAtom, true);
    const revert = () => {
      store.set(currentVideoAtom, previous);
      store.set(wallpaperActiveAtom, false);
      store.set(wallpaperPreparingAtom, false);
    };
    if (!this.deps.inShell()) {
      store.set(wallpaperActiveAtom, true);
      store.set(wallpaperPreparingAtom, false);
      return "ready";
    }

    let win: AppWindow | null = null;
    const wait: { answer?: PageWait } = {};
    try {
      const focusLabel = captureFocusedWindowLabel();
      win = await findWindow(WALLPAPER);
      if (cancelled()) return "cancelled";
      if (!win) {
        notifyError(WINDOW_NOT_FOUND, "getByLabel returned null");
        revert();
        return "failed";
      }

      await this.dismissOverlayForWallpaper(options.preserveOverlay === true);
      if (cancelled()) return "cancelled";

      const key = await this.deps.cacheKey(video.id);
      const audioUrl = video.audioWallpaperPath || video.previewPath || null;
      const source = (await this.resolveWallpaperSource(key, video, preview, audioUrl)) ?? {
        videoSrc: null,
        audioSrc: audioUrl,
        nativePath: null,
        videoSourceType: "remote" as const,
      };
      if (cancelled()) return "cancelled";
      // A preview never downloads: without any URL there is nothing to show.
      if (preview && !source.videoSrc) throw new StartFailure(SET_FAILED, "no video source");

      let audioSrc = source.audioSrc;
      if (audioUrl && video.id) {
        try {
          audioSrc = convertFileSrc(await videoCache.cacheAudioFile(video.id, audioUrl));
        } catch (error) {
          console.warn(`${TAG} Audio cache failed, using CDN URL:`, error);
        }
        if (cancelled()) return "cancelled";
      }

      let download: Promise<string | null> | null = null;
      if (!preview && source.videoSrc === null) {
        download = this.deps.downloads.downloadKey(key, video.wallpaperPath || video.filePath);
        // Awaited only when the source is sent; a superseded request never awaits it.
        download.catch(() => {});
      }

      await this.prepareWallpaperWindow(cancelled);
      if (cancelled()) return "cancelled";
      console.info(`${TAG} Video source resolved:`, { ...source, audioSrc, session, gen });
      await win.show();
      await this.placeWallpaperWindow(focusLabel);
      await restoreWindowFocus(focusLabel);
      if (cancelled()) return "cancelled";

      // The wait for the page starts when the source it is to play is sent:
      // a slow download must not use it up, and an answer the page gives
      // before that belongs to an older request.
      const sent = await this.sendWallpaperSource({
        gen,
        session,
        source,
        audioSrc,
        resumeAt,
        download,
        beforeSource: async () => {
          wait.answer = this.waitForPageAnswer();
          await wait.answer.listening;
        },
      });
      if (!sent.ok) {
        wait.answer?.cancel();
        if (sent.reason === "download_error") throw new StartFailure(SET_FAILED, sent.error);
        if (sent.reason === "download_failed") throw new StartFailure(SET_FAILED, "Failed to download video");
        return "cancelled";
      }
      const answer = wait.answer;
      if (cancelled() || !answer) {
        answer?.cancel();
        return "cancelled";
      }
      await emitTo(WALLPAPER, Events.setWallpaperAudio, audioStateMessage(store));

      // The page answers once the native player plays (or could not): the
      // wallpaper counts as on only then, never as a black window.
      const result = await answer.result;
      if (cancelled() || result === "cancelled") return "cancelled";
      if (result === "error") throw new StartFailure(SET_FAILED, "the wallpaper page could not play the video");
      if (result === "timeout") throw new StartFailure(SET_FAILED, "the wallpaper page did not answer");

      store.set(wallpaperActiveAtom, true);
      store.set(wallpaperPreparingAtom, false);
      console.info(`${TAG} setWallpaperVideo ready session=${session} gen=${gen}`);
      return "ready";
    } catch (error) {
      wait.answer?.cancel();
      if (cancelled()) return "cancelled";
      if (error instanceof StartFailure) notifyError(error.message, error.cause);
      else notifyError(SET_FAILED, error);
      if (win) await this.takeDownAfterFailure(win, gen);
      if (cancelled()) return "cancelled";
      revert();
      return "failed";
    }
  }

  /** Where the video comes from; null when the lookup itself failed. */
  async resolveWallpaperSource(
    key: string,
    video: CatalogVideo,
    preview: boolean,
    audioUrl: string | null,
  ): Promise<WallpaperSource | null> {
    try {
      const path = await videoCache.getVideoCachePath(key);
      const { downloads } = this.deps;
      if (path !== null) {
        downloads.markDownloaded(key, path);
        return {
          videoSrc: convertFileSrc(path),
          audioSrc: audioUrl,
          nativePath: path,
          videoSourceType: preview ? "preview_cached" : "cached",
        };
      }
      // Nothing in the cache: a record that still names a file is stale.
      downloads.forget(key);
      if (preview) {
        return {
          videoSrc: video.wallpaperPath || video.filePath || audioUrl || "",
          audioSrc: audioUrl,
          nativePath: null,
          videoSourceType: "preview_remote",
        };
      }
      return { videoSrc: null, audioSrc: audioUrl, nativePath: null, videoSourceType: "remote" };
    } catch (error) {
      console.warn(`${TAG} Cache lookup failed:`, error);
      return null;
    }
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
    const extras: Partial<WallpaperVideoMessage> = {};
    if (audioSrc) extras.audioSrc = audioSrc;
    if (resumeAt !== undefined) extras.initialSeekSec = resumeAt;

    if (source.videoSrc) {
      const message: WallpaperVideoMessage = { src: source.videoSrc, ...extras };
      if (source.nativePath) message.nativePath = source.nativePath;
      await beforeSource();
      await emitTo(WALLPAPER, Events.setWallpaperVideo, message);
      return { ok: true, nativePath: source.nativePath };
    }

    // The page stops the current picture while the file downloads.
    await emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" });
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
    const message: WallpaperVideoMessage = { src: convertFileSrc(path), nativePath: path, ...extras };
    await beforeSource();
    await emitTo(WALLPAPER, Events.setWallpaperVideo, message);
    return { ok: true, nativePath: path };
  }

  // ---- the wallpaper window

  private async prepareWallpaperWindow(cancelled: () => boolean): Promise<void> {
    // A stop still tearing the player down finishes first.
    if (this.stopping) await this.stopping;
    if (cancelled()) return;
    try {
      await windowApi.makeWallpaperTransparent();
    } catch (error) {
      console.warn(`${TAG} wallpaper transparency setup failed:`, error);
    }
    if (cancelled()) return;
    if (!this.nativePlayerReady) {
      try {
        await nativePlayer.setup();
        this.nativePlayerReady = true;
      } catch (error) {
        if (!String(error).includes("not supported on this platform")) throw error;
        console.warn(`${TAG} native_player_setup unsupported on this platform:`, error);
      }
      if (cancelled()) return;
    }
    await setSimulatedFullscreen(WALLPAPER);
  }

  /** Desktop level, raised level, every workspace; skipped in wallpaper debug mode. */
  private async placeWallpaperWindow(focusLabel: string | null): Promise<void> {
    if (this.store.get(debugFlagsAtom)?.wallpaperDebug === true) {
      await this.leaveDesktopLevelForDebug();
      return;
    }
    if (!this.underlayPlaced) {
      try {
        await setUnderlay(WALLPAPER, true);
        this.underlayPlaced = true;
      } catch (error) {
        // Without the placement plugin the native level step still lowers the window.
        console.warn(`${TAG} desktop underlay not available:`, error);
      }
    }
    try {
      await windowApi.raiseWallpaperLevel();
    } catch (error) {
      console.warn(`${TAG} desktop underlay not available:`, error);
      return;
    }
    try {
      await windowApi.setJoinAllSpaces(true, focusLabel);
    } catch (error) {
      console.warn(`${TAG} space setting failed:`, error);
    }
  }

  /**
   * The shell builds the wallpaper window at desktop level (the type must be
   * there before its first map), so debug mode asks for an ordinary window.
   */
  private async leaveDesktopLevelForDebug(): Promise<void> {
    try {
      await setUnderlay(WALLPAPER, false);
      // Placed again once debug mode ends.
      this.underlayPlaced = false;
    } catch (error) {
      console.warn(`${TAG} desktop underlay not available:`, error);
    }
  }

  private async dismissOverlayForWallpaper(preserveOverlay: boolean): Promise<void> {
    if (preserveOverlay) return;
    const overlay = await findWindow(OVERLAY);
    if (!overlay) return;
    try {
      await windowApi.exitOverlayPresentation();
    } catch (error) {
      console.warn(`${TAG} exit_overlay_presentation failed:`, error);
    }
    await emitTo(OVERLAY, Events.setOverlayVideo, { src: "" });
    await clearOverlayFullscreen(OVERLAY);
    await overlay.hide();
    this.store.set(overlayActiveAtom, false);
  }

  private async clearYouTubeWallpaper(): Promise<void> {
    if (!this.store.get(activeYouTubeVideoAtom)) return;
    this.store.set(activeYouTubeVideoAtom, null);
    this.pendingYouTubeVideoId = null;
    if (!this.deps.inShell()) return;
    try {
      await emitTo(WALLPAPER, Events.clearWallpaperYoutube, {});
    } catch (error) {
      console.warn(`${TAG} CLEAR_WALLPAPER_YOUTUBE failed:`, error);
    }
  }

  /**
   * Listens for the page's "wallpaper-video-ready" of the native player;
   * `listening` settles once the listener is in place.
   */
  private waitForPageAnswer(): { listening: Promise<void>; result: Promise<PageAnswer>; cancel(): void } {
    let settle!: (answer: PageAnswer) => void;
    const result = new Promise<PageAnswer>((resolve) => (settle = resolve));
    let done = false;
    let unlisten: (() => void) | null = null;
    const finish = (answer: PageAnswer) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      unlisten?.();
      if (this.cancelPageAnswer === cancel) this.cancelPageAnswer = null;
      settle(answer);
    };
    const cancel = () => finish("cancelled");
    const timer = setTimeout(() => finish("timeout"), PAGE_ANSWER_TIMEOUT_MS);
    this.cancelPageAnswer = cancel;
    const listening = listen<WallpaperVideoReady>(Events.wallpaperVideoReady, (event) => {
      if (event.payload?.source !== "native") return;
      finish(event.payload.error ? "error" : "ready");
    }).then((stop) => {
      if (done) stop();
      else unlisten = stop;
    });
    return { listening, result, cancel };
  }

  /** After a failed start: nothing may stay on screen as a black window. */
  private async takeDownAfterFailure(win: AppWindow, gen: number): Promise<void> {
    const steps: [string, () => Promise<unknown>][] = [
      ["stop picture", () => emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" })],
      [
        "native_player_teardown",
        async () => {
          await nativePlayer.teardown();
          this.nativePlayerReady = false;
        },
      ],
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
      const win = await findWindow(WALLPAPER);
      if (!win) {
        notifyWarning(WINDOW_NOT_FOUND_AT_STOP);
        return;
      }
      if (superseded()) return;
      await emitTo(WALLPAPER, Events.clearWallpaperYoutube, {});
      await emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" });
      if (superseded()) return;
      try {
        await nativePlayer.teardown();
        this.nativePlayerReady = false;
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
        this.previewRestore = { wallpaperActive: active, currentVideo: active ? store.get(currentVideoAtom) : null };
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
        this.previewTimer = setTimeout(() => {
          this.previewTimer = null;
          void this.endPreview();
        }, autoEndMs);
      }
    });

  stopWallpaperPreview = (): Promise<void> => this.runPreviewTransition("stop-preview", () => this.endPreview());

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
    await sleep(PREVIEW_STOP_SETTLE_MS);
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
    clearTimeout(this.previewTimer);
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
    if (store.get(activeYouTubeVideoAtom)) {
      console.warn(`${TAG} toggleWallpaper: YouTube wallpapers are not available in this build`);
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
      const win = await findWindow(WALLPAPER);
      if (!win) return;
      const visible = await win.isVisible().catch(() => false);
      if (!isMounted()) return;
      if (visible) {
        await emitTo(WALLPAPER, Events.clearWallpaperYoutube, {}).catch((error) =>
          console.warn(`${TAG} CLEAR_WALLPAPER_YOUTUBE on startup failed:`, error),
        );
        await emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" }).catch((error) =>
          console.warn(`${TAG} SET_WALLPAPER_VIDEO empty on startup failed:`, error),
        );
        await win.hide().catch((error) => console.warn(`${TAG} wallpaperWin.hide on startup failed:`, error));
        try {
          await nativePlayer.teardown();
          this.nativePlayerReady = false;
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
    return this.generation;
  }
}
