// @vitest-environment node
import { describe, expect, it } from "vitest";
import { chooseWallpaperSource, wallpaperAudioUrl, type CacheLookup } from "./wallpaperSource";

const asset = (path: string) => `asset:${path}`;
const FILE = "/videos/v1.mp4";
const urls = {
  wallpaperPath: "https://cdn/v1-wall.mp4",
  filePath: "https://cdn/v1.mp4",
  audioWallpaperPath: "https://cdn/v1.m4a",
  previewPath: "https://cdn/v1-preview.mp4",
};
const noVideoUrls = { ...urls, wallpaperPath: "", filePath: "" };
const found: CacheLookup = { ok: true, path: FILE };
const missing: CacheLookup = { ok: true, path: null };
const failed: CacheLookup = { ok: false };
const AUDIO = urls.audioWallpaperPath;

describe("chooseWallpaperSource", () => {
  const cases = [
    {
      name: "a cached file plays from disk",
      lookup: found,
      video: urls,
      preview: false,
      plan: { kind: "play", source: { videoSrc: asset(FILE), audioSrc: AUDIO, nativePath: FILE, videoSourceType: "cached" } },
    },
    {
      name: "a cached file under preview plays from disk too",
      lookup: found,
      video: urls,
      preview: true,
      plan: {
        kind: "play",
        source: { videoSrc: asset(FILE), audioSrc: AUDIO, nativePath: FILE, videoSourceType: "preview_cached" },
      },
    },
    {
      name: "an uncached file downloads from the wallpaper URL",
      lookup: missing,
      video: urls,
      preview: false,
      plan: {
        kind: "download",
        url: urls.wallpaperPath,
        source: { videoSrc: null, audioSrc: AUDIO, nativePath: null, videoSourceType: "remote" },
      },
    },
    {
      name: "without a wallpaper URL the download takes the file URL",
      lookup: missing,
      video: { ...urls, wallpaperPath: "" },
      preview: false,
      plan: {
        kind: "download",
        url: urls.filePath,
        source: { videoSrc: null, audioSrc: AUDIO, nativePath: null, videoSourceType: "remote" },
      },
    },
    {
      name: "a failed lookup downloads like an uncached file",
      lookup: failed,
      video: urls,
      preview: false,
      plan: {
        kind: "download",
        url: urls.wallpaperPath,
        source: { videoSrc: null, audioSrc: AUDIO, nativePath: null, videoSourceType: "remote" },
      },
    },
    {
      name: "an uncached preview streams the wallpaper URL",
      lookup: missing,
      video: urls,
      preview: true,
      plan: {
        kind: "play",
        source: { videoSrc: urls.wallpaperPath, audioSrc: AUDIO, nativePath: null, videoSourceType: "preview_remote" },
      },
    },
    {
      name: "an uncached preview falls back to the file URL",
      lookup: missing,
      video: { ...urls, wallpaperPath: "" },
      preview: true,
      plan: {
        kind: "play",
        source: { videoSrc: urls.filePath, audioSrc: AUDIO, nativePath: null, videoSourceType: "preview_remote" },
      },
    },
    {
      name: "an uncached preview without video URLs streams the audio URL",
      lookup: missing,
      video: noVideoUrls,
      preview: true,
      plan: {
        kind: "play",
        source: { videoSrc: AUDIO, audioSrc: AUDIO, nativePath: null, videoSourceType: "preview_remote" },
      },
    },
    {
      name: "an uncached preview with no URL at all has nothing to show",
      lookup: missing,
      video: { wallpaperPath: "", filePath: "", audioWallpaperPath: "", previewPath: "" },
      preview: true,
      plan: {
        kind: "unavailable",
        source: { videoSrc: "", audioSrc: null, nativePath: null, videoSourceType: "preview_remote" },
      },
    },
    {
      name: "a preview never downloads after a failed lookup",
      lookup: failed,
      video: urls,
      preview: true,
      plan: {
        kind: "unavailable",
        source: { videoSrc: null, audioSrc: AUDIO, nativePath: null, videoSourceType: "remote" },
      },
    },
  ];

  it.each(cases)("$name", ({ lookup, video, preview, plan }) => {
    expect(chooseWallpaperSource(lookup, video, preview, asset)).toEqual(plan);
  });
});

describe("wallpaperAudioUrl", () => {
  it.each([
    { name: "the wallpaper audio first", video: urls, expected: AUDIO },
    { name: "else the preview clip", video: { ...urls, audioWallpaperPath: "" }, expected: urls.previewPath },
    { name: "else none", video: { ...urls, audioWallpaperPath: "", previewPath: "" }, expected: null },
  ])("$name", ({ video, expected }) => {
    expect(wallpaperAudioUrl(video)).toBe(expected);
  });
});
