// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import {
  formatVariantSize,
  mapCatalogSound,
  mapCatalogVideo,
  selectCatalogVariant,
} from "./mapping";
import type { CatalogApiVideo, CatalogVariant } from "./types";

const v = (over: Partial<CatalogVariant>): CatalogVariant => ({
  type: "video",
  label: "v",
  url: "https://media.nolu.test/v.mp4",
  ...over,
});

const macHevc = v({
  platform: "macos",
  codec: "hevc",
  label: "mac-hevc",
  url: "https://m/mac.mp4",
  sizeBytes: 845_300_000,
  durationSec: 12,
});
const macVp9 = v({
  platform: "macos",
  codec: "vp9",
  label: "mac-vp9",
  url: "https://m/mac-vp9.webm",
});
const winVp9 = v({
  platform: "windows",
  codec: "vp9",
  label: "win-vp9",
  url: "https://m/win.webm",
  sizeBytes: 1_234_000_000,
  durationSec: 9,
});
const legacy = v({ label: "legacy", url: "https://m/legacy.mp4", sizeBytes: null, durationSec: 7 });
const halfTagged = v({ platform: "macos", label: "half", url: "https://m/half.mp4" });
const audio = v({ type: "audio", label: "snd", url: "https://m/a.m4a" });

function item(over: Partial<CatalogApiVideo> = {}): CatalogApiVideo {
  return {
    id: "lake",
    title: "Lake",
    variants: [macHevc],
    place: "water",
    moods: ["calm"],
    timeOfDay: "morning",
    quality: "real",
    popularity: 3,
    trendingScore: 4,
    downloads: 5,
    createdAt: "2025-01-02T03:04:05Z",
    ...over,
  };
}

beforeEach(() => {
  vi.spyOn(console, "info").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

function consoleLines() {
  return {
    info: vi.mocked(console.info).mock.calls.map((c) => c[0]),
    warn: vi.mocked(console.warn).mock.calls.map((c) => c[0]),
    error: vi.mocked(console.error).mock.calls.map((c) => c[0]),
  };
}

describe("selectCatalogVariant", () => {
  it.each([
    // name, variants, platform, chosen label, console line [kind, text]
    [
      "tagged beats legacy on macOS",
      [legacy, macHevc],
      "macos",
      "mac-hevc",
      ["info", "[catalog] lake: selected mac-hevc (845.3MB)"],
    ],
    [
      "legacy when this OS has no tagged file",
      [macHevc, legacy],
      "windows",
      "legacy",
      ["warn", "[catalog] lake: no windows/vp9 variant — using legacy un-tagged variant legacy"],
    ],
    [
      "the first of two fitting variants",
      [macHevc, { ...macHevc, label: "second" }],
      "macos",
      "mac-hevc",
      ["info", "[catalog] lake: selected mac-hevc (845.3MB)"],
    ],
    [
      "never the other codec or OS",
      [winVp9, macVp9, halfTagged, audio],
      "macos",
      null,
      [
        "error",
        "[catalog] lake: no macos/hevc variant — only windows/vp9, macos/vp9, macos/? available; refusing cross-OS fallback",
      ],
    ],
    ["nothing and no line without video variants", [audio], "macos", null, null],
    [
      "unknown size",
      [{ ...macHevc, sizeBytes: undefined }],
      "macos",
      "mac-hevc",
      ["info", "[catalog] lake: selected mac-hevc (unknown)"],
    ],
  ] as const)("%s", (_name, variants, platform, label, line) => {
    expect(selectCatalogVariant("lake", variants, platform)?.label ?? null).toBe(label);
    const lines = consoleLines();
    const expected = { info: [] as string[], warn: [] as string[], error: [] as string[] };
    if (line) expected[line[0]].push(line[1]);
    expect(lines).toEqual(expected);
  });

  it.each([
    [null, "unknown"],
    [845_300_000, "845.3MB"],
    [999_999_999, "1000.0MB"],
    [1_000_000_000, "1.0GB"],
    [1_234_000_000, "1.2GB"],
    [0, "0.0MB"],
  ])("size %s reads %s", (size, text) => {
    expect(formatVariantSize(size)).toBe(text);
  });
});

describe("mapCatalogVideo", () => {
  it("fills the record from the chosen variant and the item", () => {
    const video = mapCatalogVideo(
      item({
        description: "Still water",
        variants: [audio, winVp9, macHevc],
        audioUrl: "https://m/sound.m4a",
        previewUrl: "https://m/p.mp4",
        thumbnailUrl: "https://m/t.jpg",
      }),
      "macos",
    );
    expect(video).toEqual({
      id: "lake",
      title: "Lake",
      description: "Still water",
      filePath: "https://m/mac.mp4",
      wallpaperPath: "https://m/mac.mp4",
      audioWallpaperPath: "https://m/sound.m4a",
      previewPath: "https://m/p.mp4",
      hoverPreviewPath: "https://m/p.mp4",
      thumbnailPath: "https://m/t.jpg",
      duration: 12,
      hasAudio: true,
      place: "water",
      moods: ["calm"],
      timeOfDay: "morning",
      quality: "real",
      popularity: 3,
      trendingScore: 4,
      downloads: 5,
      createdAt: "2025-01-02T03:04:05Z",
      sizeBytes: 845_300_000,
    });
  });

  it.each([
    // name, item fields, platform, expected subset
    [
      "no fitting variant: videoUrl, zero size and length",
      { variants: [winVp9], videoUrl: "https://m/old.mp4" },
      "macos",
      {
        filePath: "https://m/old.mp4",
        wallpaperPath: "https://m/old.mp4",
        audioWallpaperPath: "https://m/old.mp4",
        duration: 0,
        sizeBytes: 0,
      },
    ],
    [
      "no fitting variant and no videoUrl",
      { variants: [winVp9], videoUrl: null },
      "macos",
      { filePath: "", audioWallpaperPath: "", duration: 0 },
    ],
    [
      "Windows takes its own file",
      { variants: [macHevc, winVp9] },
      "windows",
      { filePath: "https://m/win.webm", duration: 9, sizeBytes: 1_234_000_000 },
    ],
    [
      "null size on the chosen variant",
      { variants: [legacy] },
      "macos",
      { filePath: "https://m/legacy.mp4", sizeBytes: 0, duration: 7 },
    ],
    ["an empty audioUrl stays empty", { audioUrl: "" }, "macos", { audioWallpaperPath: "" }],
    [
      "a null audioUrl falls back to the file",
      { audioUrl: null },
      "macos",
      { audioWallpaperPath: "https://m/mac.mp4" },
    ],
    [
      "hasAudio false wins over an audio variant",
      { hasAudio: false, variants: [macHevc, audio] },
      "macos",
      { hasAudio: false },
    ],
    [
      "hasAudio from the variants when absent",
      { variants: [macHevc, audio] },
      "macos",
      { hasAudio: true },
    ],
    ["no audio variant, no flag", {}, "macos", { hasAudio: false }],
    [
      "hover preview falls back to the preview",
      { previewUrl: "https://m/p.mp4" },
      "macos",
      { hoverPreviewPath: "https://m/p.mp4", previewPath: "https://m/p.mp4" },
    ],
    [
      "hover preview of its own",
      { previewUrl: "https://m/p.mp4", hoverPreviewUrl: "https://m/h.mp4" },
      "macos",
      { hoverPreviewPath: "https://m/h.mp4" },
    ],
    [
      "absent texts are empty",
      { description: null, thumbnailUrl: undefined },
      "macos",
      { description: "", thumbnailPath: "", previewPath: "", hoverPreviewPath: "" },
    ],
  ] as const)("%s", (_name, fields, platform, expected) => {
    expect(mapCatalogVideo(item(fields as Partial<CatalogApiVideo>), platform)).toMatchObject(
      expected,
    );
  });

  it("refuses an item without a variants list", () => {
    const bad = { ...item(), variants: undefined } as unknown as CatalogApiVideo;
    expect(() => mapCatalogVideo(bad, "macos")).toThrow("catalog item lake has no variants list");
  });

  it("maps a sound, an absent audioUrl giving an empty path", () => {
    expect(
      mapCatalogSound({ id: "s", title: "Rain", audioUrl: "https://m/r.m4a", category: "rain" }),
    ).toEqual({
      id: "s",
      title: "Rain",
      filePath: "https://m/r.m4a",
      category: "rain",
    });
    expect(mapCatalogSound({ id: "s", title: "Rain", category: "rain" }).filePath).toBe("");
  });
});
