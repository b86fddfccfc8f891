// Where a catalog video comes from, decided from what the cache lookup found.
// Kept free of the bridge so every case can be read off one table.
import type { CatalogVideo } from "../../library/catalog/types";

export type WallpaperSourceType = "remote" | "cached" | "preview_cached" | "preview_remote";

export interface WallpaperSource {
  /** Asset URL of a cached file, a remote URL, or null: download first. */
  videoSrc: string | null;
  audioSrc: string | null;
  nativePath: string | null;
  videoSourceType: WallpaperSourceType;
}

/** What the cache lookup gave: a path, nothing, or a failure of the lookup itself. */
export type CacheLookup = { ok: true; path: string | null } | { ok: false };

export type SourcePlan =
  | { kind: "play"; source: WallpaperSource }
  /** Stop the picture, download `url`, then play the file. */
  | { kind: "download"; source: WallpaperSource; url: string }
  | { kind: "unavailable"; source: WallpaperSource };

type VideoUrls = Pick<
  CatalogVideo,
  "wallpaperPath" | "filePath" | "audioWallpaperPath" | "previewPath"
>;

/** The separate sound track: the wallpaper audio, else the preview clip. */
export function wallpaperAudioUrl(video: VideoUrls): string | null {
  return video.audioWallpaperPath || video.previewPath || null;
}

/**
 * What a start does with a video, given what the cache lookup found: play a
 * cached file, stream the remote file (preview), download first, or give up
 * (a preview never downloads, so without any URL there is nothing to show).
 * A failed lookup counts as "remote" with no source.
 */
export function chooseWallpaperSource(
  lookup: CacheLookup,
  video: VideoUrls,
  preview: boolean,
  assetUrl: (path: string) => string,
): SourcePlan {
  const audioSrc = wallpaperAudioUrl(video);
  if (lookup.ok && lookup.path !== null) {
    const source: WallpaperSource = {
      videoSrc: assetUrl(lookup.path),
      audioSrc,
      nativePath: lookup.path,
      videoSourceType: preview ? "preview_cached" : "cached",
    };
    return { kind: "play", source };
  }
  if (preview && lookup.ok) {
    const videoSrc = video.wallpaperPath || video.filePath || audioSrc || "";
    const source: WallpaperSource = {
      videoSrc,
      audioSrc,
      nativePath: null,
      videoSourceType: "preview_remote",
    };
    return videoSrc ? { kind: "play", source } : { kind: "unavailable", source };
  }
  const source: WallpaperSource = {
    videoSrc: null,
    audioSrc,
    nativePath: null,
    videoSourceType: "remote",
  };
  if (preview) return { kind: "unavailable", source };
  return { kind: "download", source, url: video.wallpaperPath || video.filePath };
}
