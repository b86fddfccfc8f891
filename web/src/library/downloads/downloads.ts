// The main window's side of the video cache: which cache keys have a file and
// where ("downloadedVideos" in the settings), downloads that share one native
// download per key, and the small cache of preview clips.
//
// A record can outlive its file (removed outside the app). Before a recorded
// path is handed out, the native side is asked where the file really is: the
// native player refuses anything that is not a real file in the cache.
import type { useStore } from "jotai";
import { convertFileSrc } from "../../shared/assetUrl";
import { videoCache } from "../../shared/commands";
import { notifyError, notifyWarning } from "../../shared/notify";
import { buildCacheKey } from "../../shared/platform";
import { atomWithSettings, isInAppShell } from "../../shared/settings/storage";
import type { CatalogVideo } from "../catalog/types";

type AtomStore = ReturnType<typeof useStore>;

/** Cache key -> absolute path of the cached file. */
export type DownloadedVideos = Record<string, string>;

export const downloadedVideosAtom = atomWithSettings<DownloadedVideos>(
  "downloadedVideos",
  {},
  {
    getOnInit: true,
  },
);

export const DOWNLOAD_FAILED = "Failed to download video";
export const DELETE_CACHE_FAILED = "Failed to delete download cache";

export function previewCacheKey(id: string): string {
  return `${id}__preview`;
}

/** Whether a file is cached for this catalog id, for either operating system. */
export function isVideoDownloaded(downloaded: DownloadedVideos, id: string): boolean {
  return Object.keys(downloaded).some((key) => key === id || key.startsWith(`${id}__`));
}

export interface DownloadsDeps {
  inShell(): boolean;
  cacheKey(id: string): Promise<string>;
}

const shellDeps: DownloadsDeps = { inShell: isInAppShell, cacheKey: (id) => buildCacheKey(id) };

export class Downloads {
  private readonly inFlight = new Map<string, Promise<string | null>>();
  private readonly previewsRunning = new Set<string>();
  private reconcileStarted = false;

  constructor(
    private readonly store: AtomStore,
    private readonly deps: DownloadsDeps = shellDeps,
  ) {}

  get downloaded(): DownloadedVideos {
    return this.store.get(downloadedVideosAtom);
  }

  /** Records where a key's file is (the native side's answer wins over an older record). */
  markDownloaded = (key: string, path: string): void => {
    const current = this.downloaded;
    if (current[key] === path) return;
    this.store.set(downloadedVideosAtom, { ...current, [key]: path });
  };

  forget(key: string): void {
    const current = this.downloaded;
    if (!(key in current)) return;
    const { [key]: _gone, ...rest } = current;
    this.store.set(downloadedVideosAtom, rest);
  }

  /** Path of the cached file, or null; downloads when needed. Never rejects on a failed download. */
  downloadVideo = async (video: CatalogVideo, url?: string): Promise<string | null> => {
    if (!this.deps.inShell()) return this.downloaded[video.id] ?? null;
    return this.downloadKey(await this.deps.cacheKey(video.id), url ?? video.filePath);
  };

  /** downloadVideo for a cache key already known; the native call starts at once. */
  downloadKey(key: string, url: string): Promise<string | null> {
    const pending = this.inFlight.get(key);
    if (pending) return pending;
    const run = this.fetchInto(key, url);
    this.inFlight.set(key, run);
    return run;
  }

  /** Absolute path of the video's cached file, or null. */
  getLocalVideoPath = async (video: CatalogVideo): Promise<string | null> => {
    if (!this.deps.inShell()) return null;
    return this.cachedPath(await this.deps.cacheKey(video.id));
  };

  /** Asset URL of the video's cached file, or null. */
  getLocalVideoSrc = async (video: CatalogVideo): Promise<string | null> => {
    const path = await this.getLocalVideoPath(video);
    return path === null ? null : convertFileSrc(path);
  };

  deleteDownload = async (id: string): Promise<void> => {
    if (!this.deps.inShell()) return;
    const key = await this.deps.cacheKey(id);
    try {
      await videoCache.deleteVideoCache(key);
    } catch (error) {
      notifyWarning(DELETE_CACHE_FAILED, error);
    }
    this.forget(key);
  };

  /**
   * The start-up pass: once per page, the first time there are records,
   * forget those whose file is gone. Returns the function that discards the
   * answers (the records changed meanwhile, or the page root went away).
   */
  reconcileOnce(): (() => void) | undefined {
    if (this.reconcileStarted || !this.deps.inShell()) return undefined;
    const keys = Object.keys(this.downloaded);
    if (keys.length === 0) return undefined;
    this.reconcileStarted = true;
    let live = true;
    Promise.all(keys.map((key) => videoCache.getVideoCachePath(key))).then(
      (answers) => {
        if (!live) return;
        const gone = new Set(keys.filter((_, i) => answers[i] === null));
        if (gone.size === 0) return;
        const kept = Object.entries(this.downloaded).filter(([key]) => !gone.has(key));
        this.store.set(downloadedVideosAtom, Object.fromEntries(kept));
      },
      (error) => console.warn("[useDownload] start-up cache check failed:", error),
    );
    return () => {
      live = false;
    };
  }

  /** Starts a preview clip download; at most one per id at a time. */
  downloadPreviewClip = (id: string, url: string): void => {
    if (!this.deps.inShell() || this.previewsRunning.has(id)) return;
    this.previewsRunning.add(id);
    videoCache
      .downloadVideo(previewCacheKey(id), url)
      .catch((error) => console.debug(`[previewCache:download] ${id}`, error))
      .finally(() => this.previewsRunning.delete(id));
  };

  findCachedPreviewClip = async (id: string): Promise<string | null> => {
    if (!this.deps.inShell()) return null;
    try {
      const path = await videoCache.getVideoCachePath(previewCacheKey(id));
      return path === null ? null : convertFileSrc(path);
    } catch (error) {
      console.debug(`[previewCache:lookup] ${id}`, error);
      return null;
    }
  };

  // The native answer for the key, with the record brought in line with it.
  private async cachedPath(key: string): Promise<string | null> {
    let actual: string | null;
    try {
      actual = await videoCache.getVideoCachePath(key);
    } catch (error) {
      console.error("[useDownload] get_video_cache_path failed:", error);
      return null;
    }
    if (actual === null) {
      if (key in this.downloaded) {
        console.warn("[useDownload] cached file is gone, forgetting its record:", key);
        this.forget(key);
      }
      return null;
    }
    this.markDownloaded(key, actual);
    return actual;
  }

  private async fetchInto(key: string, url: string): Promise<string | null> {
    try {
      if (key in this.downloaded) {
        const path = await this.cachedPath(key);
        if (path !== null) return path;
      }
      try {
        const path = await videoCache.downloadVideo(key, url);
        this.markDownloaded(key, path);
        return path;
      } catch (error) {
        notifyError(DOWNLOAD_FAILED, error);
        return null;
      }
    } finally {
      this.inFlight.delete(key);
    }
  }
}

const perStore = new WeakMap<AtomStore, Downloads>();

/** The one Downloads of the page using this atom store. */
export function downloadsFor(store: AtomStore): Downloads {
  let downloads = perStore.get(store);
  if (!downloads) perStore.set(store, (downloads = new Downloads(store)));
  return downloads;
}
