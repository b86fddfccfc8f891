// The main window's control of the overlay presentation: the chime of a
// scheduled start, the overlay window placed and shown at alpha 0, the video
// handed to the overlay page, the wallpaper hidden once the overlay covers
// the screen; and the close handshake with the overlay page.
//
// Starts and stops are ordered by one request counter: a stop (or the page
// closing by itself) ends a start still in its waits, a newer start ends an
// older one, and a start waits for a running stop to finish first. The page
// echoes the numbers in its close notices, so a late notice of an earlier
// close is told apart from one about the overlay on screen now.
import type { useStore } from "jotai";
import type { CatalogVideo } from "../../library/catalog/types";
import type { YouTubeVideoItem } from "../../library/youtube/types";
import { Events } from "../../shared/events";
import type { AppWindow } from "../../shared/ipc/window";
import { WindowLabels } from "../../shared/windowLabels";
import { notifyError } from "../../shared/notify";
import {
  answersEarlierRequest,
  type OverlayCloseNotice,
  type OverlayCloseRequest,
  type OverlayShown,
  type OverlayStartSource,
  type OverlayVideoMessage,
  type OverlayYouTubeMessage,
} from "../../shared/overlayProtocol";
import {
  overlayEnterDurationMs,
  TransitionDurations,
  wallpaperRestoreWaitMs,
} from "../../shared/timing";
import { debugFlagsAtom } from "../../settings/debugFlags";
import { audioStateMessage, muteFlagAtom, volumeAtom } from "../playback/state";
import { overlayActiveAtom } from "../sharedState";
import { activeYouTubeVideoAtom, currentVideoAtom, wallpaperActiveAtom } from "../wallpaper/state";
import type { WallpaperClock } from "../wallpaper/wallpaperBridge";
import type { OverlayBridge, OverlayPorts } from "./overlayBridge";
import { wallpaperHiddenByOverlayAtom } from "./state";

type AtomStore = ReturnType<typeof useStore>;

const OVERLAY = WindowLabels.overlay;
const WALLPAPER = WindowLabels.wallpaper;
const TAG = "[useOverlay]";

/** Pause between a scheduled start's chime and the overlay. */
export const CHIME_LEAD_MS = 1500;
/** The overlay page's fade-in runs from its ready signal: the wallpaper hides after it. */
export const WALLPAPER_HIDE_SLACK_MS = 400;
/** Longest close of the overlay page: its slowest fade, its wait for the wallpaper, and slack. */
export const STOP_WAIT_MS =
  Math.max(TransitionDurations.scheduleOverlayOut, TransitionDurations.wallpaper) +
  wallpaperRestoreWaitMs +
  1000;

export const OPEN_FAILED = "Failed to open overlay";
export const CLOSE_FAILED = "Failed to close overlay";

/** Raised inside a start that a stop or a newer start has taken over. */
class Superseded {}

/** What one start shows. */
type Showing =
  { kind: "youtube"; item: YouTubeVideoItem } | { kind: "video"; video: CatalogVideo; src: string };

/** How far a start got, for the roll-back of a failed one. */
interface StartProgress {
  overlay: AppWindow | null;
  shown: boolean;
  wallpaperMuted: boolean;
  wallpaperTakenDown: boolean;
}

interface EventWait {
  listening: Promise<void>;
  /** True when the event came, false when the time ran out or the wait was cancelled. */
  result: Promise<boolean>;
  cancel(): void;
}

export class OverlayController {
  /** Number of the latest start or stop; a start runs while it is still the latest. */
  private requests = 0;
  private newestStart = 0;
  private stopping: Promise<void> | null = null;
  /** A start putting the window up and telling the page so. */
  private showing: Promise<void> | null = null;

  constructor(
    private readonly store: AtomStore,
    private readonly bridge: OverlayBridge,
    private readonly ports: OverlayPorts,
    private readonly clock: WallpaperClock,
    /** Puts back a wallpaper the overlay hid (the close handshake does it otherwise). */
    private readonly restoreWallpaper: () => Promise<void>,
  ) {}

  // ---- start

  /** Resolves when the start has finished, failed (after its toast) or was superseded. */
  startOverlay = async (
    video?: CatalogVideo,
    source: OverlayStartSource = "manual",
    youtube?: YouTubeVideoItem,
  ): Promise<void> => {
    const showing = this.chooseShowing(video, youtube);
    if (!showing) return;
    const gen = ++this.requests;
    this.newestStart = gen;
    const progress: StartProgress = {
      overlay: null,
      shown: false,
      wallpaperMuted: false,
      wallpaperTakenDown: false,
    };
    try {
      await this.runStart(gen, showing, source, progress);
    } catch (error) {
      if (error instanceof Superseded) return;
      notifyError(OPEN_FAILED, error);
      await this.rollBack(gen, progress);
    }
  };

  /** What a start shows; null (after a warning) when there is nothing. */
  private chooseShowing(video?: CatalogVideo, youtube?: YouTubeVideoItem): Showing | null {
    const { store } = this;
    let item = youtube ?? null;
    let chosen = video ?? null;
    if (!item && !chosen) {
      item = store.get(activeYouTubeVideoAtom);
      if (!item) chosen = store.get(currentVideoAtom);
    }
    if (item) {
      if (this.ports.youtube) return { kind: "youtube", item };
      console.warn(`${TAG} YouTube overlays are not available in this build`);
      return null;
    }
    const src = chosen ? chosen.filePath || chosen.wallpaperPath || "" : "";
    if (!chosen || !src) {
      console.warn(`${TAG} No video source available`);
      return null;
    }
    return { kind: "video", video: chosen, src };
  }

  private async runStart(
    gen: number,
    showing: Showing,
    source: OverlayStartSource,
    progress: StartProgress,
  ) {
    const { store, bridge } = this;
    const enterMs = overlayEnterDurationMs(source);
    if (source === "schedule") {
      this.playScheduleChime();
      await this.clock.sleep(CHIME_LEAD_MS);
    }
    // A stop still closing the page finishes first.
    while (this.stopping) await this.stopping;
    this.checkpoint(gen);
    if (!bridge.inShell()) {
      store.set(overlayActiveAtom, true);
      return;
    }
    const overlay = await bridge.findWindow(OVERLAY);
    this.checkpoint(gen);
    if (!overlay) {
      console.error(`${TAG} Overlay window not found`);
      return;
    }
    progress.overlay = overlay;
    const wallpaperWasActive = store.get(wallpaperActiveAtom);
    const wallpaperWin = wallpaperWasActive ? await bridge.findWindow(WALLPAPER) : null;
    const wallpaperWasYouTube = wallpaperWasActive && store.get(activeYouTubeVideoAtom) !== null;
    store.set(wallpaperHiddenByOverlayAtom, wallpaperWasActive);

    const ready = this.waitForEvent(Events.overlayVideoReady, enterMs);
    try {
      await ready.listening;
      const nativePath =
        showing.kind === "video" ? await this.lookUpCachedVideo(showing.video) : null;
      this.checkpoint(gen);
      await this.presentOverlay(gen, overlay, source, progress);
      if (showing.kind === "youtube") await this.sendYouTube(showing.item);
      else await this.sendVideo(showing.video, showing.src, nativePath);
      this.checkpoint(gen);
      await bridge.emitTo(OVERLAY, Events.setOverlayAudio, audioStateMessage(store));
      if (wallpaperWasActive) {
        progress.wallpaperMuted = true;
        await bridge.emitTo(WALLPAPER, Events.setWallpaperAudio, { volume: 0, muted: true });
      }
      await ready.result;
    } finally {
      ready.cancel();
    }
    this.checkpoint(gen);
    if (wallpaperWasActive) {
      await this.clock.sleep(enterMs + WALLPAPER_HIDE_SLACK_MS);
      this.checkpoint(gen);
      progress.wallpaperTakenDown = true;
      await this.takeDownWallpaper(wallpaperWin, wallpaperWasYouTube);
    }
    this.checkpoint(gen);
    store.set(overlayActiveAtom, true);
  }

  private playScheduleChime(): void {
    const { store, ports } = this;
    const silent =
      store.get(muteFlagAtom) || (ports.powerSource() === "battery" && ports.batteryMute());
    try {
      ports.playChime(ports.scheduleChimeId(), silent ? 0 : store.get(volumeAtom));
    } catch (error) {
      console.warn(`${TAG} chime failed:`, error);
    }
  }

  /** The cached file of a catalog video; a failed lookup only costs the local file. */
  private async lookUpCachedVideo(video: CatalogVideo): Promise<string | null> {
    if (!video.id) return null;
    try {
      return await this.bridge.getVideoCachePath(await this.bridge.cacheKey(video.id));
    } catch (error) {
      console.error(`${TAG} cache lookup failed, using remote source:`, error);
      return null;
    }
  }

  /** Covers the screen with the overlay window, invisible until the page reveals it. */
  private async presentOverlay(
    gen: number,
    overlay: AppWindow,
    source: OverlayStartSource,
    progress: StartProgress,
  ) {
    const { bridge } = this;
    await bridge.setOverlayFullscreen(OVERLAY);
    this.checkpoint(gen);
    await bridge.enterOverlayPresentation().catch((error) => {
      console.warn(`${TAG} Failed to enable overlay presentation:`, error);
    });
    await bridge
      .setOverlayAlpha(0)
      .catch((error) => console.warn(`${TAG} set_overlay_alpha failed:`, error));
    this.checkpoint(gen);
    progress.shown = true;
    const shown: OverlayShown = { source, request: gen };
    const showing = (async () => {
      await overlay.show();
      await bridge.emitTo(OVERLAY, Events.overlayShown, shown);
    })();
    this.showing = showing;
    try {
      await showing;
    } finally {
      if (this.showing === showing) this.showing = null;
    }
    await overlay.focus();
    await bridge.activateOverlayKeyWindow().catch((error) => {
      console.warn(`${TAG} activate_overlay_key_window failed:`, error);
    });
  }

  private async sendYouTube(item: YouTubeVideoItem): Promise<void> {
    const youtube = this.ports.youtube!;
    let proxyOrigin: string | null = youtube.embedOrigin() || null;
    if (!proxyOrigin) {
      try {
        proxyOrigin = await this.bridge.getYoutubeProxyOrigin();
      } catch (error) {
        console.warn(`${TAG} local proxy unavailable:`, error);
        proxyOrigin = null;
      }
    }
    const message: OverlayYouTubeMessage = {
      embedUrl: youtube.buildEmbedUrl(item.videoId, { mute: false, proxyOrigin }),
      videoId: item.videoId,
    };
    await this.bridge.emitTo(OVERLAY, Events.setOverlayYoutube, message);
  }

  private async sendVideo(
    video: CatalogVideo,
    src: string,
    nativePath: string | null,
  ): Promise<void> {
    const { bridge } = this;
    let audioSrc: string | null = video.audioWallpaperPath || video.previewPath || null;
    if (audioSrc && video.id) {
      try {
        const path = await bridge.cacheAudioFile(video.id, audioSrc);
        audioSrc = bridge.assetUrl(path);
        console.info(`${TAG} Audio cached:`, path);
      } catch (error) {
        console.warn(`${TAG} Audio cache failed, using CDN URL:`, error);
      }
    }
    console.info(`${TAG} audioSrc resolved`, { videoId: video.id, audioSrc });
    const message: OverlayVideoMessage = { src };
    if (audioSrc) message.audioSrc = audioSrc;
    if (nativePath) message.nativePath = nativePath;
    await bridge.emitTo(OVERLAY, Events.setOverlayVideo, message);
  }

  /** The wallpaper goes once the overlay covers it; its selection stays for the restore. */
  private async takeDownWallpaper(win: AppWindow | null, wasYouTube: boolean): Promise<void> {
    const { store, bridge } = this;
    await win?.hide();
    if (store.get(debugFlagsAtom)?.wallpaperDebug !== true) {
      await this.ports.leaveDesktopLevel().catch((error) => {
        console.warn(`${TAG} Failed to disable desktop underlay:`, error);
      });
    }
    if (wasYouTube) await bridge.emitTo(WALLPAPER, Events.clearWallpaperYoutube, {});
    else await bridge.emitTo(WALLPAPER, Events.setWallpaperVideo, { src: "" });
    store.set(wallpaperActiveAtom, false);
  }

  /**
   * After a failed start nothing may stay on screen catching the mouse: the
   * overlay goes, and the wallpaper gets its sound or its picture back.
   */
  private async rollBack(gen: number, progress: StartProgress): Promise<void> {
    const { store, bridge } = this;
    const steps: [string, () => Promise<unknown>][] = [];
    if (progress.shown && progress.overlay) {
      const overlay = progress.overlay;
      steps.push(
        ["stop overlay video", () => bridge.emitTo(OVERLAY, Events.setOverlayVideo, { src: "" })],
        ["exit_overlay_presentation", () => bridge.exitOverlayPresentation()],
        ["clear fullscreen", () => bridge.clearOverlayFullscreen(OVERLAY)],
        ["hide overlay", () => overlay.hide()],
      );
    }
    for (const [name, step] of steps) {
      try {
        await step();
      } catch (error) {
        console.warn(`${TAG} clean-up after a failed start (${name}) failed:`, error);
      }
    }
    if (gen !== this.requests) return;
    store.set(overlayActiveAtom, false);
    if (progress.wallpaperTakenDown) {
      // No close handshake follows: the wallpaper is put back here.
      await this.restoreWallpaper();
      return;
    }
    if (progress.wallpaperMuted) {
      await bridge
        .emitTo(WALLPAPER, Events.setWallpaperAudio, audioStateMessage(store))
        .catch((error) =>
          console.warn(`${TAG} clean-up after a failed start (wallpaper audio) failed:`, error),
        );
    }
    store.set(wallpaperHiddenByOverlayAtom, false);
  }

  // ---- stop

  /** Resolves once the page reported "overlay-closed" or the wait ran out. */
  stopOverlay = async (): Promise<void> => {
    // A new number ends any start still in its waits.
    const request = ++this.requests;
    const run = this.stop(request);
    this.stopping = run;
    try {
      await run;
    } finally {
      if (this.stopping === run) this.stopping = null;
    }
  };

  private async stop(request: number): Promise<void> {
    const { store, bridge } = this;
    if (!bridge.inShell()) {
      store.set(overlayActiveAtom, false);
      return;
    }
    // Only the close that answers this request (or a newer one) ends the wait.
    const closed = this.waitForEvent<OverlayCloseNotice>(
      Events.overlayClosed,
      STOP_WAIT_MS,
      (notice) => !answersEarlierRequest(notice, request),
    );
    try {
      await closed.listening;
      // A window going up right now is announced to the page before the
      // request, so the page closes it rather than answering "nothing shown".
      await this.showing?.catch(() => {});
      const ask: OverlayCloseRequest = { request };
      await bridge.emitTo(OVERLAY, Events.requestOverlayClose, ask);
      await closed.result;
    } catch (error) {
      notifyError(CLOSE_FAILED, error);
    } finally {
      closed.cancel();
      store.set(overlayActiveAtom, false);
    }
  }

  toggleOverlay = async (): Promise<void> => {
    if (this.store.get(overlayActiveAtom)) await this.stopOverlay();
    else await this.startOverlay();
  };

  /** A close notice of an earlier request than the newest start. */
  isLate(notice: OverlayCloseNotice | null | undefined): boolean {
    return answersEarlierRequest(notice, this.newestStart);
  }

  /**
   * The page is closing (or closed) an overlay. A notice answering an earlier
   * request than the newest start is late and changes nothing (false);
   * otherwise a start still in its waits ends here (true).
   */
  pageClosing(notice: OverlayCloseNotice | null | undefined): boolean {
    if (this.isLate(notice)) {
      console.info(`${TAG} close notice of an earlier request ignored`, notice);
      return false;
    }
    this.requests++;
    return true;
  }

  private checkpoint(gen: number): void {
    if (gen !== this.requests) throw new Superseded();
  }

  /** Waits for one event (that accept takes) or for ms, whichever comes first. */
  private waitForEvent<T>(
    event: string,
    ms: number,
    accept: (payload: T) => boolean = () => true,
  ): EventWait {
    let settle!: (came: boolean) => void;
    const result = new Promise<boolean>((resolve) => (settle = resolve));
    let done = false;
    let unlisten: (() => void) | null = null;
    const finish = (came: boolean) => {
      if (done) return;
      done = true;
      this.clock.clearTimeout(timer);
      unlisten?.();
      settle(came);
    };
    const timer = this.clock.setTimeout(() => finish(false), ms);
    const listening = this.bridge
      .listen<T>(event, (e) => {
        if (accept(e.payload)) finish(true);
      })
      .then(
        (stop) => {
          if (done) stop();
          else unlisten = stop;
        },
        (error) => {
          finish(false);
          throw error;
        },
      );
    return { listening, result, cancel: () => finish(false) };
  }
}
