// One card's short muted preview: loaded only while the scheduler allows it,
// stopped after a few buffered seconds, played from the start on hover. The
// card makes its media element only once the clip is to load or play: a
// screen of cards costs no media elements until then.
import type { AfterPaint } from "./afterPaint";
import type { PreloadValue, PreviewPreloadScheduler } from "./previewScheduler";

/** Seconds buffered after which a card's clip counts as ready. */
export const BUFFERED_ENOUGH_S = 3;

export interface CardView {
  hovering: boolean;
  previewVisible: boolean;
  previewEnded: boolean;
  /** The card needs its media element (the clip loads or plays). */
  withElement: boolean;
  /** The pointer or focus has been on the card: its hover layers exist from then on. */
  engaged: boolean;
}

export const idleCardView: CardView = {
  hovering: false,
  previewVisible: false,
  previewEnded: false,
  withElement: false,
  engaged: false,
};

export interface CardPreviewDeps {
  scheduler: PreviewPreloadScheduler;
  downloadPreviewClip(id: string, url: string): void;
  onView(view: CardView): void;
  /** Defers the media work of loading ahead and of letting an element go. */
  afterPaint: AfterPaint;
}

/** The source goes and the element reloads empty, which ends its transfer. */
function stopTransfer(video: HTMLVideoElement): void {
  video.removeAttribute("src");
  video.load();
}

const isNotAllowed = (error: unknown) =>
  error instanceof DOMException && error.name === "NotAllowedError";
const HAVE_FUTURE_DATA = 3;

export class CardPreview {
  private video: HTMLVideoElement | null = null;
  private hovering = false;
  private visible = false;
  private ended = false;
  private lastPreload: PreloadValue | null = null;
  private aborted = false;
  private listening = false;
  private dropWatcher: (() => void) | null = null;
  private inZone = false;
  /** The scheduler let the clip load before the element existed. */
  private loadWanted = false;
  private withElement = false;
  private cancelMake: (() => void) | null = null;
  private engaged = false;
  private shown: CardView = idleCardView;

  constructor(
    private readonly id: string,
    /** The hover clip, else the preview clip; "" when the video has none. */
    private readonly source: string,
    private readonly previewPath: string,
    private readonly deps: CardPreviewDeps,
  ) {}

  /** The card's media element came (or went): what was asked before it now applies. */
  attach = (video: HTMLVideoElement | null): void => {
    if (video === this.video) return;
    this.listen(false);
    const gone = this.video;
    // A clip that was loading keeps its transfer and pipeline until collected
    // unless let go.
    if (gone?.getAttribute("src")) this.deps.afterPaint(() => stopTransfer(gone));
    this.video = video;
    this.lastPreload = null;
    this.aborted = false;
    if (!video) return;
    if (this.inZone && !this.deps.scheduler.isFinished(this.id)) this.listen(true);
    const wanted = this.loadWanted;
    this.loadWanted = false;
    if (this.hovering) {
      // Hovering loads the clip anyway; a later "auto" of the scheduler is a repeat.
      if (wanted) this.lastPreload = "auto";
      this.playOnHover(video);
    } else if (wanted) {
      this.setPreload("auto");
    }
  };

  enterZone(y: number): void {
    if (!this.source || this.inZone) return;
    this.inZone = true;
    if (this.deps.scheduler.isFinished(this.id)) return;
    this.listen(true);
    this.deps.scheduler.register(this.id, y, this.setPreload, this.abort);
  }

  /** Far from the visible area: no loading, and the element goes. */
  leaveZone(): void {
    if (!this.inZone) return;
    this.inZone = false;
    if (this.video) this.video.preload = "none";
    this.lastPreload = "none";
    this.loadWanted = false;
    this.listen(false);
    this.deps.scheduler.unregister(this.id);
    this.hoverEnd();
    this.withElement = false;
    this.publish();
  }

  setPreload = (value: PreloadValue): void => {
    const video = this.video;
    if (!video) {
      this.loadWanted = value === "auto";
      // Made once the frame being prepared is painted, so a new list shows
      // before its clips start loading.
      if (this.loadWanted && !this.withElement)
        this.cancelMake ??= this.deps.afterPaint(() => {
          this.cancelMake = null;
          if (this.loadWanted) this.needElement();
        });
      return;
    }
    if (value === this.lastPreload && !this.aborted) return;
    this.lastPreload = value;
    if (value === "none") {
      video.preload = "none";
      return;
    }
    this.aborted = false;
    if (!video.getAttribute("src")) video.src = this.source;
    video.preload = "auto";
    if (!this.hovering) video.load();
  };

  /** Stops the clip's transfer, unless it already finished. */
  abort = (): void => {
    const video = this.video;
    if (!video || this.aborted || this.deps.scheduler.isFinished(this.id)) return;
    this.aborted = true;
    stopTransfer(video);
  };

  onProgress = (): void => {
    const video = this.video;
    if (!video) return;
    const buffered = video.buffered.length > 0 ? video.buffered.end(0) : 0;
    if (buffered < BUFFERED_ENOUGH_S) return;
    video.preload = "none";
    this.listen(false);
    this.deps.scheduler.finish(this.id);
    if (this.hovering) return;
    // One play shows the first frame instead of the bare thumbnail area.
    video.play().then(
      () => {
        if (this.hovering) return;
        video.pause();
        video.currentTime = 0;
      },
      (error) => {
        if (!isNotAllowed(error)) console.warn("[card] preload play failed:", error);
      },
    );
  };

  hoverStart(): void {
    if (!this.source) return;
    this.hovering = true;
    this.ended = false;
    this.engaged = true;
    this.deps.scheduler.setHovered(this.id, true);
    if (this.video) this.playOnHover(this.video);
    else this.needElement();
    if (this.previewPath) this.deps.downloadPreviewClip(this.id, this.previewPath);
    this.publish();
  }

  private playOnHover(video: HTMLVideoElement): void {
    video.preload = "auto";
    if (!video.getAttribute("src")) video.src = this.source;
    if (
      video.readyState === HTMLMediaElement.HAVE_NOTHING ||
      video.networkState === HTMLMediaElement.NETWORK_EMPTY
    ) {
      video.load();
    }
    this.armWatcher(video);
    video.play().catch((error) => {
      if (!isNotAllowed(error)) console.warn("[card] hover play failed:", error);
    });
  }

  hoverEnd(): void {
    const video = this.video;
    if (!this.hovering) return;
    this.hovering = false;
    this.visible = false;
    this.ended = false;
    this.dropWatcher?.();
    this.dropWatcher = null;
    this.deps.scheduler.setHovered(this.id, false);
    if (video) {
      video.pause();
      video.currentTime = 0;
    }
    this.publish();
  }

  onEnded = (): void => {
    if (!this.hovering) return;
    this.ended = true;
    this.publish();
  };

  dispose(): void {
    this.cancelMake?.();
    this.cancelMake = null;
    this.dropWatcher?.();
    this.listen(false);
    this.deps.scheduler.unregister(this.id);
  }

  private needElement(): void {
    if (this.withElement) return;
    this.withElement = true;
    this.publish();
  }

  private armWatcher(video: HTMLVideoElement): void {
    this.dropWatcher?.();
    this.dropWatcher = null;
    if (!video.paused && video.readyState >= HAVE_FUTURE_DATA) {
      this.visible = true;
      return;
    }
    const onPlaying = () => {
      video.removeEventListener("playing", onPlaying);
      this.dropWatcher = null;
      this.visible = true;
      this.publish();
    };
    video.addEventListener("playing", onPlaying);
    this.dropWatcher = () => video.removeEventListener("playing", onPlaying);
  }

  private listen(on: boolean): void {
    if (on === this.listening || !this.video) return;
    this.listening = on;
    if (on) this.video.addEventListener("progress", this.onProgress);
    else this.video.removeEventListener("progress", this.onProgress);
  }

  /** Tells the card its look, only when it changed. */
  private publish(): void {
    const view: CardView = {
      hovering: this.hovering,
      previewVisible: this.visible,
      previewEnded: this.ended,
      withElement: this.withElement,
      engaged: this.engaged,
    };
    const shown = this.shown;
    if ((Object.keys(view) as (keyof CardView)[]).every((key) => view[key] === shown[key])) return;
    this.shown = view;
    this.deps.onView(view);
  }
}
