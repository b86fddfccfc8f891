// Decides what plays without the user asking: each enabled schedule entry at
// its minute (rotated, ended after its duration), the Base whenever no entry
// runs, and nothing at all once the user has taken over (manual override).
// It acts only through the wallpaper and overlay controls it is given.
//
// Evaluations run at every change of the inputs and on a timer aligned to
// the minute's edge, so an entry's minute is never skipped by drift; a wake
// from sleep evaluates at once.
import type { useStore } from "jotai";
import { catalogVideosAtom } from "../library/catalog/state";
import type { CatalogVideo } from "../library/catalog/types";
import type { YouTubeVideoItem } from "../library/youtube/types";
import { overlayActiveAtom } from "../main/sharedState";
import {
  activeYouTubeVideoAtom,
  currentVideoAtom,
  wallpaperActiveAtom,
} from "../main/wallpaper/state";
import { baseTargetKey, resolveBase, type BaseResolution } from "./base";
import type { BaseConfig, PlaylistPlayback, ScheduleEntry } from "./records";
import {
  advanceToSlot,
  baseClock,
  isYouTubeItem,
  jumpPlaylistPlayback,
  reconcilePlaylistPlayback,
  resolvePlaylistItems,
  resolveVideoById,
  rotationSlotAt,
  stepPlaylistPlayback,
  videoAtPlayback,
  type PlayableVideo,
  type PlaybackTarget,
} from "./rotation";
import {
  activeBaseIdAtom,
  activeEntryIdAtom,
  baseConfigAtom,
  manualOverrideAtom,
  pauseOffsetAtom,
  playlistJumpRequestAtom,
  playlistPlaybackAtom,
  playlistsAtom,
  playlistStepRequestAtom,
  recordStore,
  scheduleConfigAtom,
  youtubeItemsAtom,
} from "./state";
import { setLongTimeout, type EngineClock, type LongTimer } from "./timers";
import { circadianCandidates, periodAtTime, type GeoPoint } from "./timeOfDay";

type AtomStore = ReturnType<typeof useStore>;

const TAG = "[playback-engine]";
export const TICK_MS = 60_000;
/** Past the minute's edge, so a timer that fires a little early is not read as the minute before. */
export const TICK_LAG_MS = 50;
export const RECONCILE_AFTER_OVERLAY_MS = 500;

export const Messages = {
  scheduleWallpaperFailed: "スケジュール壁紙の適用に失敗しました",
  scheduleOverlayFailed: "スケジュールのオーバーレイ起動に失敗しました",
  stopOverlayFailed: "Failed to stop overlay",
  stopWallpaperFailed: "Failed to stop wallpaper",
  switchToBaseFailed: "Failed to switch to Base wallpaper",
  applyBaseFailed: "Failed to apply Base wallpaper",
  basePlaylistUnplayable: "Base プレイリストに再生できる動画がありません",
  basePlaylistMissing: "Base のプレイリスト参照が失われました",
  entryPlaylistMissing: (label: string) => `Schedule "${label}" のプレイリストが見つかりません`,
  entryVideoMissing: (label: string) => `Schedule "${label}" の動画が見つかりません`,
  entryUnplayable: (label: string) => `Schedule "${label}" を再生できません`,
};

/** The wallpaper control's operations the engine uses. */
export interface WallpaperPort {
  setWallpaperVideo(video: CatalogVideo, options?: { preserveOverlay?: boolean }): Promise<void>;
  setYouTubeWallpaper(item: YouTubeVideoItem): Promise<void>;
  stopWallpaper(): Promise<void>;
}

/** The overlay control's operations the engine uses. */
export interface OverlayPort {
  startOverlay(
    video?: CatalogVideo,
    source?: "manual" | "schedule",
    item?: YouTubeVideoItem,
  ): Promise<void>;
  stopOverlay(): Promise<void>;
}

export interface EngineDeps {
  store: AtomStore;
  wallpaper: WallpaperPort;
  overlay: OverlayPort;
  clock: EngineClock;
  location: { location(at?: Date): GeoPoint; subscribe(listener: () => void): () => void };
  /** Subscribes to the overlay page's "overlay-will-close". */
  listenOverlayWillClose(handler: () => void): Promise<() => void>;
  /** Calls the handler when the machine may have slept or woken (focus, network, visibility). */
  onWake?(handler: () => void): () => void;
  notifyError(message: string, error?: unknown): void;
  notifyWarning(message: string, error?: unknown): void;
  random?: () => number;
  /** The wallpaper was showing when the program last ended: the Base comes back at start. */
  resumeBaseAtStart?: boolean;
}

type ScheduleResolution =
  | { kind: "playlist"; playlist: PlaylistPlayback; video: PlayableVideo | null }
  | { kind: "clear" | "noop"; video: PlayableVideo | null };

function isRestrictedError(error: unknown): boolean {
  return (error as { name?: unknown } | null)?.name === "YouTubeRestrictedError";
}

/** A failure whose own control has already told the user. */
export class ReportedFailure extends Error {
  readonly reported = true;
}

function isReported(error: unknown): boolean {
  return isRestrictedError(error) || error instanceof ReportedFailure;
}

const two = (n: number) => String(n).padStart(2, "0");
const hhmm = (date: Date) => `${two(date.getHours())}:${two(date.getMinutes())}`;

export function scheduleDedupKey(date: Date, entryId: string): string {
  return `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}-${hhmm(date)}:${entryId}`;
}

export function scheduleWarningKey(date: Date, entry: ScheduleEntry): string {
  return `${entry.id}:${entry.videoMode}:${date.toDateString()}`;
}

/** Whether an entry starts in the minute of `date`. */
export function isEntryDue(entry: ScheduleEntry, date: Date): boolean {
  return entry.enabled && entry.weekdays.includes(date.getDay()) && entry.time === hhmm(date);
}

/** Milliseconds from `now` to just past the next minute's edge. */
export function untilNextMinute(now: number): number {
  return TICK_MS - (((now % TICK_MS) + TICK_MS) % TICK_MS) + TICK_LAG_MS;
}

export class PlaybackEngine {
  private readonly store: AtomStore;
  private activeEntryId: string | null = null;
  private stopTimer: LongTimer | null = null;
  private rotationTimer: LongTimer | null = null;
  private reconcileTimer: unknown = null;
  /** An overlay entry has ended and its overlay is still closing. */
  private overlayEnding = false;
  private tickTimer: unknown = null;
  private lastFiredKey: string | null = null;
  private readonly warnedScheduleKeys = new Set<string>();
  private warnedBasePlaylistId: string | null = null;
  private lastAppliedBaseTarget: string | null = null;
  private baseRotationRateChanged = false;
  private seenBaseRates: [number, number] | null = null;
  /** Token of the engine's own call in flight; the change it causes is not the user's. */
  private engineOrigin = 0;
  private engineCalls = 0;
  private enginePlaybackTargetOrigin = false;
  private ignoreNextChange = false;
  private firstEvaluation = true;
  private resumeBaseAtStart: boolean;
  /** Overlay entry that was started again by a rotation while the wallpaper hid under it. */
  private overlayEntryRestarted = false;
  private overlayEntryHidWallpaper = false;
  private evaluationQueued = false;
  private disposed = false;
  private readonly cleanups: (() => void)[] = [];
  private lastSeen = {
    wallpaperActive: false,
    overlayActive: false,
    videoId: null as string | null,
  };
  private lastStepNonce: number | null = null;
  private lastJumpNonce: number | null = null;
  /** Evaluations run, for the idle benchmark. */
  evaluations = 0;

  constructor(private readonly deps: EngineDeps) {
    this.store = deps.store;
    this.resumeBaseAtStart = deps.resumeBaseAtStart === true;
  }

  // ---- life

  start(): void {
    const { store } = this;
    this.lastSeen = {
      wallpaperActive: store.get(wallpaperActiveAtom),
      overlayActive: store.get(overlayActiveAtom),
      videoId: this.currentPlaybackVideoId(),
    };
    this.noteBaseRates(store.get(baseConfigAtom));
    const inputs = [
      scheduleConfigAtom,
      playlistsAtom,
      catalogVideosAtom,
      youtubeItemsAtom,
      pauseOffsetAtom,
    ] as const;
    for (const input of inputs) this.cleanups.push(store.sub(input, () => this.queueEvaluation()));
    this.cleanups.push(
      store.sub(baseConfigAtom, () => {
        this.noteBaseRates(store.get(baseConfigAtom));
        this.queueEvaluation();
      }),
      this.deps.location.subscribe(() => this.queueEvaluation()),
      store.sub(wallpaperActiveAtom, () => this.onPlaybackFlags()),
      store.sub(overlayActiveAtom, () => this.onPlaybackFlags()),
      store.sub(currentVideoAtom, () => this.onCurrentVideo()),
      store.sub(activeYouTubeVideoAtom, () => this.onCurrentVideo()),
      store.sub(playlistStepRequestAtom, () => this.handlePlaylistRequests()),
      store.sub(playlistJumpRequestAtom, () => this.handlePlaylistRequests()),
    );
    if (this.deps.onWake) this.cleanups.push(this.deps.onWake(() => this.wake()));
    this.deps
      .listenOverlayWillClose(() => this.onOverlayWillClose())
      .then(
        (unlisten) => (this.disposed ? unlisten() : this.cleanups.push(unlisten)),
        (error) => console.warn(`${TAG} OVERLAY_WILL_CLOSE listen failed:`, error),
      );
    this.evaluate();
  }

  dispose(): void {
    this.disposed = true;
    this.cancelEntryTimers();
    if (this.reconcileTimer !== null) this.deps.clock.clearTimeout(this.reconcileTimer);
    this.reconcileTimer = null;
    if (this.tickTimer !== null) this.deps.clock.clearTimeout(this.tickTimer);
    this.tickTimer = null;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
  }

  get activeEntry(): string | null {
    return this.activeEntryId;
  }

  resetManualOverride = (): void => {
    this.store.set(manualOverrideAtom, false);
  };

  /** The machine may have slept: look at the clock now and realign the tick. */
  wake(): void {
    if (!this.disposed) this.evaluate();
  }

  // ---- evaluation

  /** Several input changes in one turn make one evaluation. */
  private queueEvaluation(): void {
    if (this.evaluationQueued || this.disposed) return;
    this.evaluationQueued = true;
    queueMicrotask(() => {
      this.evaluationQueued = false;
      if (!this.disposed) this.evaluate();
    });
  }

  private evaluate(): void {
    if (this.firstEvaluation) {
      this.firstEvaluation = false;
      // An entry never resumes after a restart.
      if (recordStore.readActiveEntryMarkers().entryId !== null) this.clearActiveEntry();
    }
    this.reshapeSchedulePlayback();
    this.engineTick();
    this.armTick();
  }

  private armTick(): void {
    const { clock } = this.deps;
    if (this.tickTimer !== null) clock.clearTimeout(this.tickTimer);
    this.tickTimer = clock.setTimeout(() => {
      this.tickTimer = null;
      if (this.disposed) return;
      this.engineTick();
      this.armTick();
    }, untilNextMinute(clock.now()));
  }

  engineTick(): void {
    this.evaluations++;
    if (this.store.get(manualOverrideAtom)) return;
    if (this.activeEntryId === null) {
      const now = new Date(this.deps.clock.now());
      for (const entry of this.store.get(scheduleConfigAtom).entries) {
        if (!isEntryDue(entry, now)) continue;
        const key = scheduleDedupKey(now, entry.id);
        if (key === this.lastFiredKey) continue;
        if (this.fireScheduleEntry(entry, now)) {
          this.lastFiredKey = key;
          return;
        }
      }
    }
    this.reconcileBase();
  }

  // ---- what the engine reads

  private currentPlaybackVideoId(): string | null {
    const { store } = this;
    return store.get(activeYouTubeVideoAtom)?.id ?? store.get(currentVideoAtom)?.id ?? null;
  }

  private catalog(): CatalogVideo[] {
    return this.store.get(catalogVideosAtom);
  }

  private youtube(): YouTubeVideoItem[] {
    return this.store.get(youtubeItemsAtom);
  }

  private noteBaseRates(base: BaseConfig): void {
    const rates: [number, number] = [base.playlistRotationMinutes, base.circadianRotationMinutes];
    if (
      this.seenBaseRates &&
      (this.seenBaseRates[0] !== rates[0] || this.seenBaseRates[1] !== rates[1])
    ) {
      this.baseRotationRateChanged = true;
    }
    this.seenBaseRates = rates;
  }

  private markers() {
    return {
      currentPlaybackVideoId: this.currentPlaybackVideoId(),
      enginePlaybackTargetOrigin: this.enginePlaybackTargetOrigin,
      random: this.deps.random,
    };
  }

  // ---- record and marker operations

  private setPlaylistPlayback(record: PlaylistPlayback | null): void {
    // Every minute's evaluation derives the record again, mostly unchanged:
    // an equal one is not written (each settings write wakes every page).
    if (JSON.stringify(record) === JSON.stringify(this.store.get(playlistPlaybackAtom))) return;
    this.store.set(playlistPlaybackAtom, record);
  }

  private clearActivePlaylist(source?: PlaylistPlayback["source"]): void {
    const record = this.store.get(playlistPlaybackAtom);
    if (record && (source === undefined || record.source === source))
      this.setPlaylistPlayback(null);
  }

  /** The engine puts up a video itself: the change of the playing id that follows is its own. */
  private markEnginePlaybackTargetChange(videoId: string): void {
    // Only when the id will change; otherwise the mark would swallow the user's next choice.
    if (videoId !== this.currentPlaybackVideoId()) this.enginePlaybackTargetOrigin = true;
  }

  private setEntryMarkers(entryId: string | null, startedAt: number | null): void {
    this.activeEntryId = entryId;
    recordStore.writeActiveEntryMarkers(entryId, startedAt);
    this.store.set(activeEntryIdAtom, entryId);
  }

  private cancelEntryTimers(): void {
    this.stopTimer?.cancel();
    this.stopTimer = null;
    this.rotationTimer?.cancel();
    this.rotationTimer = null;
  }

  /**
   * Runs a playback call of the engine's own. The changes of the wallpaper
   * and overlay flags it causes are the engine's; once it has settled, a
   * change is the user's again, whether or not the call changed anything.
   */
  private engineCall(call: () => Promise<void>): Promise<void> {
    const token = ++this.engineCalls;
    this.engineOrigin = token;
    let running: Promise<void>;
    try {
      running = call();
    } catch (error) {
      running = Promise.reject(error);
    }
    return running.finally(() => {
      if (this.engineOrigin === token) this.engineOrigin = 0;
    });
  }

  private selectWithoutPlaying(video: PlayableVideo): void {
    if (isYouTubeItem(video)) {
      this.store.set(activeYouTubeVideoAtom, video);
      this.store.set(currentVideoAtom, null);
    } else {
      this.store.set(currentVideoAtom, video);
      this.store.set(activeYouTubeVideoAtom, null);
    }
  }

  private playOnWallpaper(video: PlayableVideo): Promise<void> {
    if (isYouTubeItem(video))
      return this.engineCall(() => this.deps.wallpaper.setYouTubeWallpaper(video));
    this.store.set(currentVideoAtom, video);
    return this.engineCall(() => this.deps.wallpaper.setWallpaperVideo(video));
  }

  // ---- schedule entries

  private resolveScheduleEntry(entry: ScheduleEntry, now: Date): ScheduleResolution {
    const catalog = this.catalog();
    const youtube = this.youtube();
    const stored = this.store.get(playlistPlaybackAtom);
    const existing = stored?.source === "schedule" && stored.entryId === entry.id ? stored : null;
    const rotate = (
      ids: string[],
      playMode: PlaybackTarget["playMode"],
      minutes: number,
      onlyCatalog: boolean,
    ) => {
      const slot = rotationSlotAt(minutes, now);
      const target = {
        source: "schedule" as const,
        entryId: entry.id,
        playMode,
        videoIds: ids,
        rotationSlot: slot,
      };
      const playlist = advanceToSlot(
        reconcilePlaylistPlayback(existing, target, this.markers()),
        slot,
        true,
      );
      return {
        kind: "playlist" as const,
        playlist,
        video: videoAtPlayback(playlist, catalog, onlyCatalog ? [] : youtube),
      };
    };
    if (entry.videoMode === "circadian") {
      if (catalog.length === 0) return { kind: "clear", video: null };
      const period = periodAtTime(this.deps.location.location(now), entry.time, now);
      const candidates = circadianCandidates(catalog, period);
      if (candidates.length === 0) return { kind: "clear", video: null };
      return rotate(
        candidates.map((v) => v.id),
        "shuffle",
        entry.circadianRotationMinutes,
        true,
      );
    }
    if (entry.videoMode === "playlist") {
      const playlist = this.store.get(playlistsAtom).find((p) => p.id === entry.playlistId);
      const items = playlist ? resolvePlaylistItems(playlist.videoIds, catalog, youtube) : [];
      if (items.length === 0) return { kind: "noop", video: null };
      return rotate(
        items.map((v) => v.id),
        entry.playlistPlayMode,
        entry.playlistRotationMinutes,
        false,
      );
    }
    const video = entry.singleVideoId
      ? resolveVideoById(entry.singleVideoId, catalog, youtube)
      : null;
    return { kind: "clear", video };
  }

  private fireScheduleEntry(entry: ScheduleEntry, now: Date): boolean {
    const resolution = this.resolveScheduleEntry(entry, now);
    if (resolution.kind === "playlist") this.setPlaylistPlayback(resolution.playlist);
    else if (resolution.kind === "clear") this.clearActivePlaylist("schedule");
    const video = resolution.video;
    if (!video) {
      console.warn(`${TAG} schedule fire skipped — no video resolvable`, entry.id, entry.videoMode);
      const key = scheduleWarningKey(now, entry);
      if (!this.warnedScheduleKeys.has(key)) {
        this.warnedScheduleKeys.add(key);
        const label = entry.label || entry.time;
        const message =
          entry.videoMode === "playlist"
            ? Messages.entryPlaylistMissing(label)
            : entry.videoMode === "single"
              ? Messages.entryVideoMissing(label)
              : Messages.entryUnplayable(label);
        this.deps.notifyWarning(message);
      }
      return false;
    }
    this.setEntryMarkers(entry.id, now.getTime());
    this.overlayEntryRestarted = false;
    this.overlayEntryHidWallpaper =
      entry.displayMode === "overlay" && this.store.get(wallpaperActiveAtom);
    this.playForEntry(entry, video);
    if (entry.durationMinutes > 0) {
      this.stopTimer = setLongTimeout(
        this.deps.clock,
        () => this.endScheduleEntry(entry),
        entry.durationMinutes * 60_000,
      );
    }
    if (entry.videoMode === "playlist") {
      const playlist = this.store.get(playlistsAtom).find((p) => p.id === entry.playlistId);
      if ((playlist?.videoIds.length ?? 0) > 1) this.armRotation(entry, "playlist");
    } else if (entry.videoMode === "circadian") {
      const period = periodAtTime(this.deps.location.location(now), entry.time, now);
      if (circadianCandidates(this.catalog(), period).length > 1)
        this.armRotation(entry, "circadian");
    }
    return true;
  }

  private playForEntry(entry: ScheduleEntry, video: PlayableVideo): void {
    this.markEnginePlaybackTargetChange(video.id);
    const overlay = entry.displayMode === "overlay";
    const failed = overlay ? Messages.scheduleOverlayFailed : Messages.scheduleWallpaperFailed;
    let call: Promise<void>;
    if (isYouTubeItem(video)) {
      call = overlay
        ? this.engineCall(() => this.deps.overlay.startOverlay(undefined, "schedule", video))
        : this.engineCall(() => this.deps.wallpaper.setYouTubeWallpaper(video));
    } else {
      this.store.set(currentVideoAtom, video);
      call = overlay
        ? this.engineCall(() => this.deps.overlay.startOverlay(video, "schedule"))
        : this.engineCall(() => this.deps.wallpaper.setWallpaperVideo(video));
    }
    call.catch((error) => this.failScheduleStart(entry, failed, error));
  }

  private failScheduleStart(entry: ScheduleEntry, message: string, error: unknown): void {
    // A late failure of an entry the engine has already let go of changes nothing.
    if (this.activeEntryId !== entry.id) return;
    this.setEntryMarkers(null, null);
    this.clearActivePlaylist("schedule");
    this.cancelEntryTimers();
    if (!isReported(error)) this.deps.notifyError(message, error);
  }

  private armRotation(entry: ScheduleEntry, mode: "playlist" | "circadian"): void {
    this.rotationTimer?.cancel();
    const minutes =
      mode === "playlist" ? entry.playlistRotationMinutes : entry.circadianRotationMinutes;
    this.rotationTimer = setLongTimeout(
      this.deps.clock,
      () => this.rotate(entry, mode),
      Math.max(1, minutes) * 60_000,
    );
  }

  private rotate(entry: ScheduleEntry, mode: "playlist" | "circadian"): void {
    this.rotationTimer = null;
    if (this.activeEntryId !== entry.id) return;
    const current =
      this.store.get(scheduleConfigAtom).entries.find((e) => e.id === entry.id) ?? entry;
    const record = this.store.get(playlistPlaybackAtom);
    if (current.videoMode !== mode) return;
    if (
      !record ||
      record.source !== "schedule" ||
      record.entryId !== entry.id ||
      record.videoIds.length === 0
    )
      return;
    const minutes =
      mode === "playlist" ? current.playlistRotationMinutes : current.circadianRotationMinutes;
    const next = stepPlaylistPlayback(record, 1, rotationSlotAt(minutes, this.deps.clock.now()));
    this.setPlaylistPlayback(next);
    const video = videoAtPlayback(next, this.catalog(), mode === "circadian" ? [] : this.youtube());
    if (video) {
      if (current.displayMode === "overlay") this.overlayEntryRestarted = true;
      this.playForEntry(current, video);
    }
    this.armRotation(current, mode);
  }

  private endScheduleEntry(entry: ScheduleEntry): void {
    this.cancelEntryTimers();
    this.setEntryMarkers(null, null);
    this.clearActivePlaylist("schedule");
    if (entry.displayMode === "overlay") {
      this.restoreWallpaperUnderRestartedOverlay();
      // The close takes seconds (the page fades out): its flag changes are the
      // engine's own, and the Base is reconciled once it is over.
      this.overlayEnding = true;
      if (this.reconcileTimer !== null) this.deps.clock.clearTimeout(this.reconcileTimer);
      this.reconcileTimer = null;
      this.engineCall(() => this.deps.overlay.stopOverlay())
        .catch((error) => this.deps.notifyError(Messages.stopOverlayFailed, error))
        .finally(() => {
          this.overlayEnding = false;
          if (this.disposed) return;
          this.reconcileTimer = this.deps.clock.setTimeout(() => {
            this.reconcileTimer = null;
            if (!this.disposed) this.reconcileBase(true);
          }, RECONCILE_AFTER_OVERLAY_MS);
        });
      return;
    }
    this.switchToBaseAfterEntry();
  }

  /**
   * The overlay control puts the wallpaper back when the overlay closes, but
   * only if the wallpaper was showing when the overlay last started; a
   * rotation starts it again over the hidden wallpaper. Bring back what the
   * entry covered.
   */
  private restoreWallpaperUnderRestartedOverlay(): void {
    const restore = this.overlayEntryRestarted && this.overlayEntryHidWallpaper;
    this.overlayEntryRestarted = false;
    this.overlayEntryHidWallpaper = false;
    if (!restore || this.store.get(wallpaperActiveAtom)) return;
    const item = this.store.get(activeYouTubeVideoAtom);
    const video = this.store.get(currentVideoAtom);
    const restoring = item
      ? this.deps.wallpaper.setYouTubeWallpaper(item)
      : video
        ? this.deps.wallpaper.setWallpaperVideo(video, { preserveOverlay: true })
        : null;
    restoring?.catch((error) =>
      console.warn(`${TAG} wallpaper restore after the overlay failed:`, error),
    );
  }

  /** Plays a Base video; a failure lets go of it, to be tried again at the next evaluation. */
  private playBaseVideo(video: PlayableVideo, failure: string, onFailure?: () => void): void {
    this.playOnWallpaper(video).catch((error) => {
      this.store.set(activeBaseIdAtom, null);
      onFailure?.();
      this.clearActivePlaylist("base");
      if (!isReported(error)) this.deps.notifyError(failure, error);
    });
  }

  private switchToBaseAfterEntry(): void {
    const resolution = this.resolveBaseNow(true, true);
    if (resolution.playlist) this.setPlaylistPlayback(resolution.playlist);
    else this.clearActivePlaylist("base");
    const video = resolution.desired;
    if (video) {
      this.markEnginePlaybackTargetChange(video.id);
      this.store.set(activeBaseIdAtom, video.id);
      this.playBaseVideo(video, Messages.switchToBaseFailed);
      return;
    }
    this.store.set(activeBaseIdAtom, null);
    this.clearActivePlaylist("base");
    this.store.set(currentVideoAtom, null);
    this.engineCall(() => this.deps.wallpaper.stopWallpaper()).catch((error) =>
      this.deps.notifyError(Messages.stopWallpaperFailed, error),
    );
  }

  private clearActiveEntry(): void {
    this.cancelEntryTimers();
    this.setEntryMarkers(null, null);
    this.clearActivePlaylist("schedule");
  }

  private reshapeSchedulePlayback(): void {
    const record = this.store.get(playlistPlaybackAtom);
    if (!record || record.source !== "schedule" || !record.entryId) return;
    const entry = this.store.get(scheduleConfigAtom).entries.find((e) => e.id === record.entryId);
    if (!entry || (entry.videoMode !== "playlist" && entry.videoMode !== "circadian")) {
      this.clearActiveEntry();
      return;
    }
    if (entry.videoMode === "circadian") return;
    const playlist = this.store.get(playlistsAtom).find((p) => p.id === entry.playlistId);
    const items = playlist
      ? resolvePlaylistItems(playlist.videoIds, this.catalog(), this.youtube())
      : [];
    if (items.length === 0) {
      this.clearActiveEntry();
      return;
    }
    const target = {
      source: "schedule" as const,
      entryId: entry.id,
      playMode: entry.playlistPlayMode,
      videoIds: items.map((v) => v.id),
      rotationSlot:
        record.rotationSlot ?? rotationSlotAt(entry.playlistRotationMinutes, this.deps.clock.now()),
    };
    const next = reconcilePlaylistPlayback(record, target, this.markers());
    if (JSON.stringify(next) !== JSON.stringify(record)) this.setPlaylistPlayback(next);
  }

  private onOverlayWillClose(): void {
    if (this.activeEntryId === null) return;
    const entry = this.store
      .get(scheduleConfigAtom)
      .entries.find((e) => e.id === this.activeEntryId);
    if (entry?.displayMode === "overlay") this.endScheduleEntry(entry);
  }

  // ---- the Base

  private resolveBaseNow(catchUp: boolean, continueStored: boolean): BaseResolution {
    const { store } = this;
    const nowMs = this.deps.clock.now();
    const now = new Date(nowMs);
    return resolveBase(
      {
        base: store.get(baseConfigAtom),
        playlists: store.get(playlistsAtom),
        catalog: this.catalog(),
        youtube: this.youtube(),
        location: this.deps.location.location(now),
        now,
        clock: baseClock(store.get(pauseOffsetAtom), nowMs),
        stored: store.get(playlistPlaybackAtom),
        markers: this.markers(),
      },
      catchUp,
      continueStored,
    );
  }

  /** afterOverlay: the overlay an entry ended may have brought back the entry's video, not the Base. */
  reconcileBase(afterOverlay = false): void {
    const { store } = this;
    if (store.get(manualOverrideAtom)) return;
    // An overlay entry's close brings the wallpaper back under the overlay,
    // and that evaluates; the Base waits for its own reconcile after the
    // close, or its start would take the closing overlay down at once.
    if (!afterOverlay && (this.overlayEnding || this.reconcileTimer !== null)) return;
    const base = store.get(baseConfigAtom);
    const key = baseTargetKey(base);
    if (this.activeEntryId !== null) {
      this.lastAppliedBaseTarget = key;
      return;
    }
    const rateChanged = this.baseRotationRateChanged;
    this.baseRotationRateChanged = false;
    const fresh = this.lastAppliedBaseTarget !== null && this.lastAppliedBaseTarget !== key;
    const { desired, playlist } = this.resolveBaseNow(!rateChanged, !fresh);
    if (playlist) this.setPlaylistPlayback(playlist);
    else this.clearActivePlaylist("base");

    if (
      base.mode === "playlist" &&
      desired === null &&
      this.warnedBasePlaylistId !== base.playlistId
    ) {
      this.warnedBasePlaylistId = base.playlistId;
      const exists = store.get(playlistsAtom).some((p) => p.id === base.playlistId);
      this.deps.notifyWarning(
        exists ? Messages.basePlaylistUnplayable : Messages.basePlaylistMissing,
      );
    }
    if (desired !== null) this.warnedBasePlaylistId = null;

    const id = desired?.id ?? null;
    const activeBaseId = store.get(activeBaseIdAtom);
    const wallpaperActive = store.get(wallpaperActiveAtom);
    // The wallpaper was on when the program last ended: the first Base video plays, not just selected.
    const resume =
      this.resumeBaseAtStart &&
      desired !== null &&
      !wallpaperActive &&
      !store.get(overlayActiveAtom);
    if (desired !== null) this.resumeBaseAtStart = false;

    // The wallpaper an overlay entry covered comes back with the selected
    // video, the entry's: the Base is not on screen then, whatever activeBaseId says.
    const baseOnScreen = !afterOverlay || !wallpaperActive || this.currentPlaybackVideoId() === id;
    if (id !== null && id === activeBaseId && !resume && baseOnScreen) {
      this.lastAppliedBaseTarget = key;
      return;
    }
    if (id !== null && id === this.currentPlaybackVideoId() && wallpaperActive) {
      // Already on screen: nothing changes, so nothing is marked as the engine's.
      store.set(activeBaseIdAtom, id);
      this.lastAppliedBaseTarget = key;
      return;
    }
    if (desired !== null) {
      this.markEnginePlaybackTargetChange(desired.id);
      store.set(activeBaseIdAtom, desired.id);
      this.lastAppliedBaseTarget = key;
      if (!wallpaperActive && !resume) {
        this.selectWithoutPlaying(desired);
        return;
      }
      this.playBaseVideo(
        desired,
        Messages.applyBaseFailed,
        () => (this.lastAppliedBaseTarget = null),
      );
      return;
    }
    if (activeBaseId !== null) {
      store.set(activeBaseIdAtom, null);
      this.lastAppliedBaseTarget = key;
      this.clearActivePlaylist("base");
      store.set(currentVideoAtom, null);
      store.set(activeYouTubeVideoAtom, null);
      if (wallpaperActive) {
        this.engineCall(() => this.deps.wallpaper.stopWallpaper()).catch((error) =>
          this.deps.notifyError(Messages.stopWallpaperFailed, error),
        );
      }
    }
  }

  // ---- what the user does

  private onPlaybackFlags(): void {
    const { store } = this;
    const w = store.get(wallpaperActiveAtom);
    const o = store.get(overlayActiveAtom);
    const W = w !== this.lastSeen.wallpaperActive;
    const O = o !== this.lastSeen.overlayActive;
    this.lastSeen.wallpaperActive = w;
    this.lastSeen.overlayActive = o;
    if (!W && !O) return;
    this.watchExternalPlaybackChanges(W, O, w, o);
  }

  watchExternalPlaybackChanges(W: boolean, O: boolean, w: boolean, o: boolean): void {
    const E = this.activeEntryId !== null;
    const B = this.store.get(activeBaseIdAtom) !== null;
    if (!E && !B) return;
    if (this.reconcileTimer !== null || this.overlayEnding) {
      this.engineOrigin = 0;
      return;
    }
    if (this.engineOrigin !== 0) {
      this.engineOrigin = 0;
      return;
    }
    if (O && o && !W && E) return;
    if (O && !o && !W && E) {
      this.clearActiveSchedulePlaybackState();
      this.ignoreNextChange = true;
      return;
    }
    if (((O && !o && !W) || (W && w && !o)) && this.ignoreNextChange) {
      this.ignoreNextChange = false;
      return;
    }
    if (!o) this.ignoreNextChange = false;
    if (W && w && o && E) {
      this.clearActiveSchedulePlaybackState();
      this.ignoreNextChange = true;
      return;
    }
    if (!E && B && W) {
      if (!w) this.pauseBasePlaybackState();
      return;
    }
    this.clearEngineOwnedPlaybackState();
  }

  private clearActiveSchedulePlaybackState(): void {
    // What plays is left alone; only the entry is let go of.
    this.activeEntryId = null;
    recordStore.writeActiveEntryId(null);
    this.store.set(activeEntryIdAtom, null);
    this.setPlaylistPlayback(null);
    this.cancelEntryTimers();
  }

  private pauseBasePlaybackState(): void {
    this.store.set(manualOverrideAtom, true);
    this.rotationTimer?.cancel();
    this.rotationTimer = null;
  }

  private clearEngineOwnedPlaybackState(): void {
    this.store.set(manualOverrideAtom, true);
    this.setEntryMarkers(null, null);
    this.store.set(activeBaseIdAtom, null);
    this.setPlaylistPlayback(null);
    this.cancelEntryTimers();
  }

  private onCurrentVideo(): void {
    const id = this.currentPlaybackVideoId();
    if (id === this.lastSeen.videoId) return;
    this.lastSeen.videoId = id;
    this.followCurrentVideo(id);
  }

  followCurrentVideo(id: string | null): void {
    const { store } = this;
    const record = store.get(playlistPlaybackAtom);
    const activeBaseId = store.get(activeBaseIdAtom);
    if (!record || record.videoIds.length === 0) return;
    if (this.activeEntryId === null && activeBaseId === null) return;
    if (this.enginePlaybackTargetOrigin) {
      this.enginePlaybackTargetOrigin = false;
      return;
    }
    if (id === null) return;
    const at = record.videoIds.indexOf(id);
    if (at >= 0) {
      if (at !== record.currentIndex) this.setPlaylistPlayback({ ...record, currentIndex: at });
      if (record.source === "base" && activeBaseId !== id) store.set(activeBaseIdAtom, id);
      return;
    }
    this.clearEngineOwnedPlaybackState();
  }

  private handlePlaylistRequests(): void {
    const { store } = this;
    const step = store.get(playlistStepRequestAtom);
    const jump = store.get(playlistJumpRequestAtom);
    if (step && step.nonce !== this.lastStepNonce) {
      this.lastStepNonce = step.nonce;
      store.set(playlistStepRequestAtom, null);
      this.applyPlaylistMove((record, slot) => stepPlaylistPlayback(record, step.direction, slot));
    }
    if (jump && jump.nonce !== this.lastJumpNonce) {
      this.lastJumpNonce = jump.nonce;
      store.set(playlistJumpRequestAtom, null);
      this.applyPlaylistMove((record, slot) => jumpPlaylistPlayback(record, jump.index, slot));
    }
  }

  private applyPlaylistMove(
    move: (record: PlaylistPlayback, slot?: number) => PlaylistPlayback,
  ): void {
    const { store } = this;
    const record = store.get(playlistPlaybackAtom);
    if (!record || record.videoIds.length < 2) return;
    let slot: number | undefined;
    if (record.source === "base") {
      const base = store.get(baseConfigAtom);
      const minutes =
        base.mode === "circadian" ? base.circadianRotationMinutes : base.playlistRotationMinutes;
      slot = rotationSlotAt(minutes, baseClock(store.get(pauseOffsetAtom), this.deps.clock.now()));
    } else {
      slot = record.rotationSlot;
    }
    const next = move(record, slot);
    const video = videoAtPlayback(next, this.catalog(), this.youtube());
    if (!video) return;
    this.setPlaylistPlayback(next);
    if (next.source === "base") {
      this.markEnginePlaybackTargetChange(video.id);
      store.set(activeBaseIdAtom, video.id);
      if (!store.get(wallpaperActiveAtom)) {
        this.selectWithoutPlaying(video);
        return;
      }
      this.playBaseVideo(video, Messages.applyBaseFailed);
      return;
    }
    const entry = store.get(scheduleConfigAtom).entries.find((e) => e.id === next.entryId);
    if (!entry || (entry.videoMode !== "playlist" && entry.videoMode !== "circadian")) {
      this.clearActivePlaylist("schedule");
      return;
    }
    if (entry.videoMode === "circadian") return;
    if (entry.displayMode === "wallpaper" && !store.get(wallpaperActiveAtom)) {
      if (!isYouTubeItem(video)) store.set(currentVideoAtom, video);
      return;
    }
    this.playForEntry(entry, video);
  }
}
