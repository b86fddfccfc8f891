// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  chooseWallpaperSource,
  wallpaperAudioUrl,
  type CacheLookup,
  type SourcePlan,
  type WallpaperSourceType,
} from "./wallpaperSource";

const asset = (path: string) => `asset:${path}`;
const FILE = "/videos/v1.mp4";
const urls = {
  wallpaperPath: "https://cdn/v1-wall.mp4",
  filePath: "https://cdn/v1.mp4",
  audioWallpaperPath: "https://cdn/v1.m4a",
  previewPath: "https://cdn/v1-preview.mp4",
};
const AUDIO = urls.audioWallpaperPath;
const noWallpaperUrl = { ...urls, wallpaperPath: "" };
const noVideoUrls = { ...urls, wallpaperPath: "", filePath: "" };
const noUrls = { wallpaperPath: "", filePath: "", audioWallpaperPath: "", previewPath: "" };

const found: CacheLookup = { ok: true, path: FILE };
const missing: CacheLookup = { ok: true, path: null };
const failed: CacheLookup = { ok: false };

const play = (
  videoSrc: string,
  nativePath: string | null,
  videoSourceType: WallpaperSourceType,
): SourcePlan => ({
  kind: "play",
  source: { videoSrc, audioSrc: AUDIO, nativePath, videoSourceType },
});
/** No source yet: download first (or, for a preview, nothing to show). */
const remote = {
  videoSrc: null,
  audioSrc: AUDIO,
  nativePath: null,
  videoSourceType: "remote" as const,
};
const download = (url: string): SourcePlan => ({ kind: "download", url, source: remote });

describe("chooseWallpaperSource", () => {
  it.each([
    ["a cached file plays from disk", found, urls, false, play(asset(FILE), FILE, "cached")],
    [
      "a cached file under preview plays from disk too",
      found,
      urls,
      true,
      play(asset(FILE), FILE, "preview_cached"),
    ],
    [
      "an uncached file downloads from the wallpaper URL",
      missing,
      urls,
      false,
      download(urls.wallpaperPath),
    ],
    [
      "without a wallpaper URL the download takes the file URL",
      missing,
      noWallpaperUrl,
      false,
      download(urls.filePath),
    ],
    [
      "a failed lookup downloads like an uncached file",
      failed,
      urls,
      false,
      download(urls.wallpaperPath),
    ],
    [
      "an uncached preview streams the wallpaper URL",
      missing,
      urls,
      true,
      play(urls.wallpaperPath, null, "preview_remote"),
    ],
    [
      "an uncached preview falls back to the file URL",
      missing,
      noWallpaperUrl,
      true,
      play(urls.filePath, null, "preview_remote"),
    ],
    [
      "an uncached preview without video URLs streams the audio",
      missing,
      noVideoUrls,
      true,
      play(AUDIO, null, "preview_remote"),
    ],
    [
      "an uncached preview with no URL at all has nothing to show",
      missing,
      noUrls,
      true,
      {
        kind: "unavailable",
        source: {
          videoSrc: "",
          audioSrc: null,
          nativePath: null,
          videoSourceType: "preview_remote",
        },
      },
    ],
    [
      "a preview never downloads after a failed lookup",
      failed,
      urls,
      true,
      { kind: "unavailable", source: remote },
    ],
  ] as const)("%s", (_name, lookup, video, preview, plan) => {
    expect(chooseWallpaperSource(lookup, video, preview, asset)).toEqual(plan);
  });
});

describe("wallpaperAudioUrl", () => {
  it.each([
    ["the wallpaper audio first", urls, AUDIO],
    ["else the preview clip", { ...urls, audioWallpaperPath: "" }, urls.previewPath],
    ["else none", { ...urls, audioWallpaperPath: "", previewPath: "" }, null],
  ])("%s", (_name, video, expected) => {
    expect(wallpaperAudioUrl(video)).toBe(expected);
  });
});
